#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/PictureSize.h"
#include "capture/FrameSink.h"
#include "capture/WebcamSinkConverter.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;
struct spa_source;

namespace vistrel {

// The recording's frames as a PipeWire camera ("Video/Source" with the Camera role) that
// browsers, OBS and GStreamer list without a kernel module. The node lives on a thread loop of
// its own and drives itself: each frame the engine hands over is placed in a mailbox, and the
// loop fits it into the webcam's picture and queues it to the readers. The engine thread only
// copies the pixels and never waits for PipeWire; a frame that the loop has not taken by the
// next one is dropped and counted. While nobody reads, nothing is copied or converted.
//
// publish, withdraw and the setters: the owner's thread. begin, write, end: the engine thread.
// The counters and readers(): any thread.
class WebcamSink : public FrameSink {
public:
    static constexpr PictureSize kDefaultSize{1280, 720};

    struct Options {
        PictureSize size = kDefaultSize;
        int fps = 30;
        std::string cameraName;  // shown after "Vistrel" in the readers' camera lists
    };

    WebcamSink();
    ~WebcamSink() override;
    WebcamSink(const WebcamSink&) = delete;
    WebcamSink& operator=(const WebcamSink&) = delete;

    // Connects to the PipeWire server and publishes the node. False, with one line in `error`,
    // when there is no server or it refuses the node. Publishing again republishes.
    bool publish(const Options& options, std::string& error);
    // Takes the node away; the frames handed over meanwhile are ignored.
    void withdraw();
    bool published() const { return published_.load(); }
    // The server went away (or dropped the node) after publish: the node is gone until the next
    // publish. The recording beside it is not touched.
    bool lost() const { return lost_.load(); }
    // Programs reading the node now.
    int readers() const;

    // A still picture (0x00RRGGBB words, top row first) sent at the webcam's rate while no
    // recording feeds frames: the "no camera" card. An empty picture: black.
    void setCard(std::vector<uint8_t> words, PictureSize size);
    // Sends the card from now until the next begin (the camera went away).
    void showCard();

    // Called on the loop's thread after each queued buffer with the time of the picture it
    // holds (the latency benchmark).
    void setQueuedHook(std::function<void(std::chrono::steady_clock::time_point)> hook);

    // A picture while no recording feeds the node (the window's idle feed, any thread but the
    // engine's): ignored from a recording's begin to its end, so that the two never mix.
    void writeIdle(const uint8_t* words, PictureSize size, bool bottomUp, std::chrono::steady_clock::time_point time);
    bool recordingFeeds() const { return recordingFeeds_.load(); }
    // Whether a feed of its own (WebcamSinkFeeder) takes over when a recording ends: it then
    // decides between the picture and the card, so the end shows no card of its own.
    void setIdleFeed(bool on) { idleFeed_.store(on); }

    bool begin(PictureSize size, int fps, bool bottomUp) override;
    bool wantsCameraJpeg() const override { return false; }
    // Never ends the recording: a webcam without readers or without a server loses only its own
    // frames.
    bool write(const SinkFrame& frame) override;
    void end() override;

    int64_t framesQueued() const { return queued_.load(); }
    int64_t framesDropped() const { return dropped_.load(); }

private:
    struct Picture {
        std::vector<uint8_t> words;
        PictureSize size;
        bool bottomUp = false;
        std::chrono::steady_clock::time_point time;
    };
    struct Hooks;

    // The loop's side. Each runs on the loop thread with its lock held.
    void onFrameReady();
    void onCardTimer();
    void onProcess();
    void onStateChanged(int state);
    void onFormatChanged(const void* format);
    void onServerError(uint32_t id, int result);
    void onGlobal(uint32_t id, const char* type, const void* props);
    void onGlobalRemoved(uint32_t id);
    void fillBuffer(uint8_t* data, uint32_t capacity, uint32_t& size, int& stride);
    bool takeNewest();
    // Into the mailbox and a wake-up for the loop; the caller holds nothing.
    void post(const uint8_t* words, PictureSize size, bool bottomUp, std::chrono::steady_clock::time_point time);

    bool start(const Options& options, std::string& error);
    bool connectStream(const Options& options, std::string& error);
    void teardown();
    void release();  // teardown with the node's mutex held

    std::unique_ptr<Hooks> hooks_;
    // Guards the PipeWire objects against a publish or withdraw while the engine signals a
    // frame; the engine only tries it and drops its frame when it is taken.
    std::mutex nodeMutex_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    pw_registry* registry_ = nullptr;
    spa_source* frameEvent_ = nullptr;
    spa_source* cardTimer_ = nullptr;
    Options options_;

    // The mailbox: the engine fills `incoming_` without a lock, then swaps it with `ready_`;
    // the loop swaps `ready_` with `working_` and converts from there.
    std::mutex mailboxMutex_;
    Picture incoming_;
    Picture ready_;
    bool readyFresh_ = false;
    Picture working_;  // the loop's
    bool workingValid_ = false;
    Picture card_;  // under mailboxMutex_
    bool cardChanged_ = false;
    Picture loopCard_;  // the loop's copy of the card
    std::atomic<bool> cardShown_{true};
    std::atomic<bool> recordingFeeds_{false};
    std::atomic<bool> idleFeed_{false};
    PictureSize inputSize_;  // the engine thread's, from begin
    bool inputBottomUp_ = false;

    WebcamSinkConverter converter_;             // the loop's
    WebcamFormat format_ = WebcamFormat::Yuy2;  // the loop's: what the readers agreed on
    std::atomic<bool> streaming_{false};
    std::atomic<bool> published_{false};
    std::atomic<bool> lost_{false};
    mutable std::mutex readersMutex_;
    // Every link on the server: its id -> its output and input node.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> links_;
    std::atomic<uint32_t> publicNodeId_{0};
    std::function<void(std::chrono::steady_clock::time_point)> queuedHook_;

    std::atomic<int64_t> queued_{0};
    std::atomic<int64_t> dropped_{0};
};

}  // namespace vistrel
