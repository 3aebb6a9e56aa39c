#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel {

// One frame of a recording as the engine hands it on, valid during the call.
struct SinkFrame {
    const uint8_t* pixels = nullptr;  // 0x00RRGGBB words at the recording's size and row order
    // The camera's JPEG of exactly this picture (its size is the frame's, and the frame is no
    // blended repeat): a sink may pass it on in place of the pixels. Null otherwise.
    const std::vector<uint8_t>* cameraJpeg = nullptr;
    // When the picture came from the camera; a blended repeat carries its newer picture's time.
    std::chrono::steady_clock::time_point pictureTime;
};

// A second taker of the frames a recording writes (a stream on standard output): fed on the
// engine thread from the same ticks as the file, frame for frame, repeats and blends included.
class FrameSink {
public:
    virtual ~FrameSink() = default;

    // Before the first tick: the frames' size, rate and row order. False ends the recording
    // before it writes anything.
    virtual bool begin(PictureSize size, int fps, bool bottomUp) = 0;
    // Whether frames should carry the camera's JPEG where there is one.
    virtual bool wantsCameraJpeg() const = 0;
    // One frame. False ends the recording at this tick (the taker went away or failed; the
    // sink knows which); the file keeps what it has and is closed whole.
    virtual bool write(const SinkFrame& frame) = 0;
    // After the last frame, on the engine thread.
    virtual void end() = 0;
};

}  // namespace vistrel
