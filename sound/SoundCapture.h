#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vistrel {

// Captures one source of the sound server as 16-bit PCM on a thread of its own, into a ring
// that holds a few seconds; whoever records takes the samples out in order. The server converts
// whatever the source offers (8 channels, 96 kHz, float) into 48,000 or 44,100 Hz, mono or stereo.
// open/close from one thread; take, discard, level and lost from any thread.
class SoundCapture {
public:
    static constexpr int kBitsPerSample = 16;
    static constexpr int kRingSeconds = 4;
    static constexpr int kBlockMs = 10;

    SoundCapture() = default;
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // `source`: a server name or "default". False with the reason in `error`.
    bool open(const std::string& source, std::string& error);
    void close();
    bool isOpen() const { return thread_.joinable(); }

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    const std::string& sourceName() const { return sourceName_; }

    // Moves up to `maxFrames` of the oldest captured frames into `out`; returns how many.
    size_t take(int16_t* out, size_t maxFrames);
    // Forgets what was captured so far: a recording starts with what comes after.
    void discard();
    // Peak of the latest block, 0 to 100.
    int level() const { return level_.load(); }
    // The source went away (unplugged, the server ended): nothing more comes.
    bool lost() const { return lost_.load(); }

private:
    void captureLoop();
    void store(const int16_t* samples, size_t frames);

    void* stream_ = nullptr;  // pa_simple
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> lost_{false};
    std::atomic<int> level_{0};
    int sampleRate_ = 0;
    int channels_ = 0;
    std::string sourceName_;

    std::mutex ringMutex_;
    std::vector<int16_t> ring_;  // frames of channels_ samples
    size_t ringFrames_ = 0;
    size_t readFrame_ = 0;
    size_t filledFrames_ = 0;
};

}  // namespace vistrel
