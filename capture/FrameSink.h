#pragma once

#include <chrono>
#include <cstdint>
#include <string>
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

// A second taker of the frames a recording writes (a stream on standard output): fed from the
// same ticks as the file, frame for frame, repeats and blends included, through a SinkFeeder:
// the engine thread hands each frame to the feeder's queue, and the feeder's writer thread calls
// write(). A taker that is slow loses frames there, never the file's ticks.
class FrameSink {
public:
    virtual ~FrameSink() = default;

    // Engine thread, before the recording opens its file: whether the sink takes frames of this
    // size, rate and row order. It must not wait for the taker (nothing is written yet). False
    // ends the recording before it writes anything, without a file.
    virtual bool begin(PictureSize size, int fps, bool bottomUp) = 0;
    // Engine thread: whether frames should carry the camera's JPEG where there is one.
    virtual bool wantsCameraJpeg() const = 0;
    // The feeder's writer thread, one frame at a time, valid during the call. It may wait for
    // the taker. False ends the recording at its next tick (the taker went away or failed; the
    // sink knows which); the file keeps what it has and is closed whole.
    virtual bool write(const SinkFrame& frame) = 0;
    // Any thread, at the recording's end when the taker has not taken the last frames in time:
    // a write() that waits for the taker, and every later one, returns false at once. A sink
    // whose write() never waits needs nothing here.
    virtual void interrupt() {}
    // Engine thread, after the last write() has returned.
    virtual void end() = 0;
    // Any thread: what the sink adds to the recording's status text ("" for nothing).
    virtual std::string statusNote() const { return {}; }
};

}  // namespace vistrel
