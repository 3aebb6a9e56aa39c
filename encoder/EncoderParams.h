#pragma once

#include <cstdint>

namespace vistrel {

struct EncoderParams {
    int32_t width;
    int32_t height;
    float frameRate;
    float quality;     // 0.0 fastest .. 1.0 best
    int32_t codec;     // 0: XviD
    int32_t hasAudio;  // 1: audio on
    int32_t audioRate;
    int32_t audioBits;
    int32_t audioChannels;
    int32_t audioFormat;
};

}  // namespace vistrel
