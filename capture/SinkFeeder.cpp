/*
 * Passes frames from the recording's thread to the sink's writer thread through a fixed set of
 * slots. offer() copies a frame into a free slot and queues the slot's number; writeFrames() takes
 * the oldest number, marks it in `writing_` and calls the sink without holding the mutex. The
 * mutex guards the queue and its flags, and both threads wait on and signal the one condition
 * variable. finish() drains, joins and only then ends the sink.
 */
#include "capture/SinkFeeder.h"

#include <algorithm>
#include <cstring>

namespace vistrel {

int SinkFeeder::queuedFrames(size_t frameBytes, int fps) {
    // A 1920 x 1080 frame takes 8294400 bytes, so four fit the byte limit; at 30 frames per second
    // min(7, 8, 4) gives 4. At 3840 x 2160 only one would fit, and kMinQueued raises that to 3.
    const int byBytes = static_cast<int>(kMaxQueueBytes / std::max<size_t>(frameBytes, 1));
    return std::max(kMinQueued, std::min({fps / 4, kMaxQueued, byBytes}));
}

bool SinkFeeder::begin(PictureSize size, int fps, bool bottomUp) {
    finish();
    if (!sink_.begin(size, fps, bottomUp)) return false;
    frameBytes_ = static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4;
    // The extra slot is for the frame being written, which is no longer in the queue but still in
    // use.
    const size_t slots = static_cast<size_t>(queuedFrames(frameBytes_, fps)) + 1;
    slots_.resize(slots);
    queue_.assign(slots, 0);
    for (Slot& slot : slots_) slot.pixels.resize(frameBytes_);
    queueHead_ = queued_ = 0;
    writing_ = -1;
    finishing_ = writerDone_ = false;
    failed_.store(false);
    writer_ = std::thread(&SinkFeeder::writeFrames, this);
    return true;
}

int SinkFeeder::takeFreeSlot() {
    const int slots = static_cast<int>(slots_.size());
    for (int slot = 0; slot < slots; ++slot) {
        // The writer reads this slot without the mutex, so it must not be refilled until
        // `writing_` is reset.
        if (slot == writing_) continue;
        bool waiting = false;
        for (int i = 0; i < queued_ && !waiting; ++i) waiting = queue_[(queueHead_ + i) % slots] == slot;
        if (!waiting) return slot;
    }
    // Every slot but the one being written waits: the oldest gives way.
    const int oldest = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % slots;
    --queued_;
    dropped_.fetch_add(1);
    return oldest;
}

bool SinkFeeder::offer(const SinkFrame& frame) {
    if (!writer_.joinable() || failed_.load()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int at = takeFreeSlot();
        Slot& slot = slots_[at];
        std::memcpy(slot.pixels.data(), frame.pixels, frameBytes_);
        slot.hasCameraJpeg = frame.cameraJpeg != nullptr;
        if (slot.hasCameraJpeg) slot.cameraJpeg.assign(frame.cameraJpeg->begin(), frame.cameraJpeg->end());
        slot.pictureTime = frame.pictureTime;
        queue_[static_cast<size_t>(queueHead_ + queued_) % slots_.size()] = at;
        ++queued_;
    }
    wake_.notify_all();
    return true;
}

void SinkFeeder::writeFrames() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return queued_ > 0 || finishing_; });
        // A finish request alone does not end the loop: frames still queued are written first.
        if (queued_ == 0) break;
        writing_ = queue_[queueHead_];
        queueHead_ = (queueHead_ + 1) % static_cast<int>(slots_.size());
        --queued_;
        const Slot& slot = slots_[writing_];
        SinkFrame frame;
        frame.pixels = slot.pixels.data();
        frame.cameraJpeg = slot.hasCameraJpeg ? &slot.cameraJpeg : nullptr;
        frame.pictureTime = slot.pictureTime;
        lock.unlock();
        const bool written = sink_.write(frame);
        lock.lock();
        writing_ = -1;
        if (!written) {
            failed_.store(true);
            break;
        }
    }
    // A taker that went away gets nothing more: that is no slowness to count.
    queued_ = 0;
    writerDone_ = true;
    wake_.notify_all();
}

void SinkFeeder::finish() {
    if (!writer_.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finishing_ = true;
        wake_.notify_all();
        if (!wake_.wait_for(lock, kDrainLimit, [this] { return writerDone_; })) {
            // The taker is stuck: what waits is dropped, and the write in progress is cut short.
            dropped_.fetch_add(queued_ + (writing_ >= 0 ? 1 : 0));
            queued_ = 0;
            // The writer needs the mutex again once its write returns; held here, it would keep
            // the join below from ever completing.
            lock.unlock();
            sink_.interrupt();
        }
    }
    writer_.join();
    sink_.end();
}

}  // namespace vistrel
