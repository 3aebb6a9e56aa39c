#pragma once

#include <cstdint>

namespace vistrel {

// One picture; rows follow each other without gaps, top row first.
struct VideoFrame {
    int32_t width;
    int32_t height;
    uint8_t bytesPerPixel;
    int32_t pixelFormat;  // PixelFormat
    const uint8_t* pixels;
};

}  // namespace vistrel
