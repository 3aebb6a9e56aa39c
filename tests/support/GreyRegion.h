#pragma once

#include <algorithm>
#include <cmath>
#include <string>

namespace vistrel::test {

// Mean and spread of one rectangle of a grey (luma) picture, rows of `width` bytes.
struct GreyRegion {
    double mean = 0;
    double spread = 0;
};

inline GreyRegion measureGrey(const std::string& grey, int width, int x0, int y0, int x1, int y1) {
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double v = static_cast<unsigned char>(grey[static_cast<size_t>(y) * width + x]);
            sum += v;
            squares += v * v;
            ++count;
        }
    GreyRegion r;
    r.mean = count ? sum / count : 0;
    r.spread = count ? std::sqrt(std::max(0.0, squares / count - r.mean * r.mean)) : 0;
    return r;
}

}  // namespace vistrel::test
