#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "camera/sdk/SimulatedScene.h"

namespace vistrel::bench {

// The frames a recording at the camera's own size holds, as raw 0x00RRGGBB words: the simulated
// scene at 1024 x 680 from a 15 pictures/s camera recorded at 30 fps with compensation.
constexpr int kWidth = 1024;
constexpr int kHeight = 680;
constexpr int kFps = 30;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

// Camera picture k: the scene k / 15 s in, as 0x00RRGGBB words, top row first.
inline std::vector<uint8_t> picture(SimulatedScene& scene, int k) {
    std::vector<uint8_t> bitmap(size_t(scene.outputStride()) * kHeight);
    scene.render(k / 15.0, {}, "12:00:00.0", bitmap.data());
    std::vector<uint8_t> words(kFrameBytes);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* bgr = &bitmap[size_t(kHeight - 1 - y) * scene.outputStride() + size_t(x) * 3];
            uint8_t* out = &words[(size_t(y) * kWidth + x) * 4];
            out[0] = bgr[0], out[1] = bgr[1], out[2] = bgr[2], out[3] = 0;
        }
    return words;
}

// The frames the engine writes from that camera: picture, blend with the next, picture, ...
inline void writeFrames(const std::string& raw, int frames) {
    SimulatedScene scene(kWidth, kHeight);
    std::ofstream out(raw, std::ios::binary);
    std::vector<uint8_t> current = picture(scene, 0);
    for (int f = 0, k = 0; f < frames; ++f) {
        if (f % 2 == 0) {
            out.write(reinterpret_cast<const char*>(current.data()), std::streamsize(current.size()));
            continue;
        }
        std::vector<uint8_t> next = picture(scene, ++k);
        std::vector<uint8_t> blend(kFrameBytes);
        for (size_t i = 0; i < kFrameBytes; ++i) blend[i] = uint8_t((current[i] + next[i]) >> 1);
        out.write(reinterpret_cast<const char*>(blend.data()), std::streamsize(blend.size()));
        current.swap(next);
    }
}

}  // namespace vistrel::bench
