#include "capture/WebcamSinkFeeder.h"

#include <chrono>
#include <cstring>

#include "camera/FrameStore.h"
#include "capture/WebcamSink.h"

namespace vistrel {

WebcamSinkFeeder::WebcamSinkFeeder(FrameStore& store, WebcamSink& sink, Source source)
    : store_(store), sink_(sink), source_(std::move(source)) {}

WebcamSinkFeeder::~WebcamSinkFeeder() { stop(); }

void WebcamSinkFeeder::start(int fps) {
    stop();
    stopping_ = false;
    sink_.setIdleFeed(true);
    thread_ = std::thread(&WebcamSinkFeeder::run, this, fps > 0 ? fps : 30);
}

void WebcamSinkFeeder::stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    sink_.setIdleFeed(false);
}

bool WebcamSinkFeeder::copyLatest() {
    std::lock_guard<std::mutex> lock(store_.mutex);
    if (store_.frameCounter == 0) return false;
    const bool sized = !store_.recordingPixels.empty();
    const PictureSize size = sized ? store_.recordingSize : PictureSize::classic();
    const void* words = sized ? static_cast<const void*>(store_.recordingPixels.data()) : store_.pixels.get();
    picture_.resize(static_cast<size_t>(size.width) * size.height * 4);
    std::memcpy(picture_.data(), words, picture_.size());
    pictureSize_ = size;
    pictureTime_ = store_.pictureTime;
    return true;
}

// While connected the node gets the latest picture, or the one before while the store holds none
// (a recording's set-up waits for the camera's next picture): only a camera that is gone shows
// the card.
void WebcamSinkFeeder::feedIdle() {
    if (!source_.connected()) {
        picture_.clear();
        sink_.showCard();
        return;
    }
    if (copyLatest() || !picture_.empty())
        sink_.writeIdle(picture_.data(), pictureSize_, source_.bottomUp(), pictureTime_);
    else
        sink_.showCard();
}

// The ticks fall at start + n periods; a late wake-up takes only the latest picture.
void WebcamSinkFeeder::run(int fps) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / fps);
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(wakeMutex_);
    while (!stopping_) {
        next += period;
        if (next < Clock::now()) next = Clock::now() + period;
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) break;
        lock.unlock();
        if (!sink_.recordingFeeds()) feedIdle();
        lock.lock();
    }
}

}  // namespace vistrel
