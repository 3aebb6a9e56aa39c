#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vistrel::test {

// A JPEG of `width` x `height` in four quadrants: red top left, green top right, blue bottom
// left, white bottom right, so that row order, side and placement all show.
inline std::vector<uint8_t> quadrantJpeg(int width, int height, int quality = 90) {
    static const uint8_t kQuadrants[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* colour = kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), width, width * 3, height, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

struct Rgb {
    int r, g, b;
};

// The colour of frame pixel (x, y), y from the top, of a 320 x 240 bottom-up 24-bit bitmap.
inline Rgb framePixel(const uint8_t* bitmap, int x, int y) {
    const uint8_t* p = bitmap + 54 + (239 - y) * 960 + x * 3;
    return {p[2], p[1], p[0]};
}

inline bool near(Rgb a, Rgb b, int tolerance = 40) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace vistrel::test
