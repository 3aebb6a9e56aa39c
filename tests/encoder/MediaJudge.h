#pragma once

// Encoder test material: synthetic pictures and their raw files. The judges of the files are
// the shared ones in tests/support/MediaProbe.h.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/MediaProbe.h"

namespace vistrel::testing {

// Synthetic 32-bit BGRA pictures: fine moving luma texture over slowly varying colour, so that
// motion search has work to do and a wrong channel order shows up in the decoded colours.
inline std::vector<uint8_t> makeBgraFrame(int width, int height, int t) {
    std::vector<uint8_t> p(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double texture = 28 * std::sin((x + 3 * t) / 5.0) * std::cos((y - 2 * t) / 7.0);
            const bool inBox = std::abs(x - (40 + 6 * t) % width) < 24 && std::abs(y - 120) < 24;
            double r = 40 + 170.0 * x / width + texture;
            double g = 60 + 140.0 * y / height + texture;
            double b = 200 - 150.0 * x / width + texture;
            if (inBox) r = 230, g = 40 + texture, b = 50;
            uint8_t* px = &p[(size_t(y) * width + x) * 4];
            auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
            px[0] = clamp(b);
            px[1] = clamp(g);
            px[2] = clamp(r);
            px[3] = 0xFF;
        }
    }
    return p;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace vistrel::testing
