#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/FrameSink.h"

namespace vistrel {

// Feeds a FrameSink from the recording's ticks on a writer thread of its own, so that a taker
// that reads slowly or not at all never holds up the ticks, the file, or the recording's end.
// Each frame is copied into a small queue; when the queue is full, the oldest frame still
// waiting is dropped (a live picture is worth more than an old one) and counted. At the end the
// frames still queued go out while the taker takes them, for kDrainLimit at most; then the
// sink is interrupted, so that a write that waits for the taker returns.
// begin/offer/finish on one thread (the engine's); the counts from any thread.
class SinkFeeder {
public:
    // Frames waiting beside the one being written: a quarter second of them (a reader that is
    // still starting, a short hiccup), at least kMinQueued, at most kMaxQueued and kMaxQueueBytes.
    static constexpr int kMinQueued = 3;
    static constexpr int kMaxQueued = 8;
    static constexpr size_t kMaxQueueBytes = size_t{32} << 20;
    static constexpr std::chrono::milliseconds kDrainLimit{1000};

    // How many frames of `frameBytes` wait at most at `fps`.
    static int queuedFrames(size_t frameBytes, int fps);

    explicit SinkFeeder(FrameSink& sink) : sink_(sink) {}
    ~SinkFeeder() { finish(); }

    SinkFeeder(const SinkFeeder&) = delete;
    SinkFeeder& operator=(const SinkFeeder&) = delete;

    // Before the first frame: the sink's begin, then the writer thread. False when the sink
    // refuses the frames (nothing runs then).
    bool begin(PictureSize size, int fps, bool bottomUp);
    // One frame, copied; never waits for the taker. False once the sink has failed (the taker
    // went away): the recording should end.
    bool offer(const SinkFrame& frame);
    // After the last frame: drains, interrupts the sink if the taker is stuck, ends the writer
    // thread, then the sink's end. Nothing happens when begin did not succeed.
    void finish();

    bool failed() const { return failed_.load(); }
    // Frames the taker was too slow for: dropped from a full queue, or not taken by the end.
    int64_t framesDropped() const { return dropped_.load(); }

private:
    struct Slot {
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> cameraJpeg;
        bool hasCameraJpeg = false;
        std::chrono::steady_clock::time_point pictureTime;
    };
    void writeFrames();
    // Under the mutex: the slot the next frame goes into, dropping the oldest waiting one when
    // every free slot is taken.
    int takeFreeSlot();

    FrameSink& sink_;
    size_t frameBytes_ = 0;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> queue_;  // slot numbers waiting, oldest first, from queueHead_ on (a ring)
    int queueHead_ = 0;
    int queued_ = 0;
    int writing_ = -1;  // the slot the writer thread has
    bool finishing_ = false;
    bool writerDone_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<int64_t> dropped_{0};
    std::thread writer_;
};

}  // namespace vistrel
