#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel {

struct FrameStore;
class WebcamSink;

// Feeds the webcam from the frame store while the camera is connected and no recording feeds
// it, at the webcam's rate, so that the window's webcam runs whether a recording runs or not.
// A recording's begin takes over at once (the sink ignores this feed meanwhile) and its end
// hands back at the next tick: no gap, no restart of the node. While the camera is not
// connected the sink shows its card. Owner's thread: start, stop; the feed has its own thread.
class WebcamSinkFeeder {
public:
    struct Source {
        std::function<bool()> connected;
        std::function<bool()> bottomUp;  // the row order of the store's pictures
    };

    WebcamSinkFeeder(FrameStore& store, WebcamSink& sink, Source source);
    ~WebcamSinkFeeder();
    WebcamSinkFeeder(const WebcamSinkFeeder&) = delete;
    WebcamSinkFeeder& operator=(const WebcamSinkFeeder&) = delete;

    void start(int fps);
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    void run(int fps);
    // Under the store's mutex: the latest picture at the recording's size, else the classic one.
    bool copyLatest();
    void feedIdle();

    FrameStore& store_;
    WebcamSink& sink_;
    Source source_;
    std::thread thread_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // The feed thread's.
    std::vector<uint8_t> picture_;
    PictureSize pictureSize_;
    std::chrono::steady_clock::time_point pictureTime_;
};

}  // namespace vistrel
