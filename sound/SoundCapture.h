#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vistrel {

// Captures one source of the sound server as 16-bit PCM, into a ring that holds a few seconds;
// whoever records takes the samples out in order. The server converts whatever the source
// offers (8 channels, 96 kHz, float) into 48,000 or 44,100 Hz, mono or stereo.
//
// Everything that talks to the server runs on the thread of libpulse's own main loop, so that
// opening never blocks the caller: open() starts it, and waitUntilOpen() (on a thread that may
// wait) or problem() tell how it went. The stream stays on its source: when the source goes
// away (a microphone unplugged) the capture is lost, and the server does not move it to
// another source behind the user's back.
// open/close/waitUntilOpen from one owner thread at a time; the rest from any thread.
class SoundCapture {
public:
    static constexpr int kBitsPerSample = 16;
    static constexpr int kRingSeconds = 4;
    static constexpr int kBlockMs = 10;

    SoundCapture() = default;
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // `source`: a server name or "default". Starts opening it and returns at once; false (with
    // the reason's language key in `error`) only when nothing could be started.
    bool open(const std::string& source, std::string& error);
    void close();
    // Until the source delivers or opening failed (then false with the reason's key), at most
    // `timeout`. Blocks: never on a window's thread.
    bool waitUntilOpen(std::chrono::milliseconds timeout, std::string& error);
    // The language key of why opening failed, or nullptr (still opening, or open).
    const char* problem() const { return problem_.load(); }

    // Valid once open.
    int sampleRate() const { return sampleRate_.load(); }
    int channels() const { return channels_.load(); }
    const std::string& sourceName() const { return requested_; }

    // Moves up to `maxFrames` of the oldest captured frames into `out`; returns how many.
    size_t take(int16_t* out, size_t maxFrames);
    // Forgets what was captured so far: a recording starts with what comes after.
    void discard();
    // Peak of the latest block, 0 to 100; -1 until the source delivers or when it failed to open.
    int level() const { return level_.load(); }
    // The source went away (unplugged, the server ended): nothing more comes.
    bool lost() const { return lost_.load(); }

private:
    struct Server;
    friend struct Server;

    void fail(const char* key);
    void started(int rate, int channels);
    void store(const int16_t* samples, size_t frames);
    void storeSilence(size_t frames);

    Server* server_ = nullptr;
    std::string requested_;
    std::atomic<const char*> problem_{nullptr};
    std::atomic<bool> lost_{false};
    std::atomic<int> level_{-1};
    std::atomic<int> sampleRate_{0};
    std::atomic<int> channels_{0};

    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool settled_ = false;  // open or failed

    std::mutex ringMutex_;
    std::vector<int16_t> ring_;  // frames of channels_ samples
    size_t ringFrames_ = 0;
    size_t readFrame_ = 0;
    size_t filledFrames_ = 0;
};

}  // namespace vistrel
