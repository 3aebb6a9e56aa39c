#pragma once

#include <cstdint>

namespace vistrel {

struct EncoderParams {
    int32_t width;
    int32_t height;
    float frameRate;
    float quality;  // 0.0 fastest .. 1.0 best
    int32_t codec;  // 0: XviD
};

}  // namespace vistrel
