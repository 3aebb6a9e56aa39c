#pragma once

// Shared pieces of the recording tests: a clock that ticks on demand, a viewfinder driven by
// hand through the frame store, and the judges of what was written. The main window they
// report to is the shared FakeView.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "camera/FrameStore.h"
#include "capture/CaptureEngine.h"
#include "tests/support/FakeView.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TempFolder.h"

namespace vistrel::test {

// Ticks as fast as the engine takes them. Arm number k (k >= 1) starts tick k: the script
// runs first, so it can show a new picture or ask for a stop for exactly that tick.
struct TickScript {
    std::function<void(int tick)> beforeTick;
    int64_t msPerTick = 0;  // 0: each wake-up when it was armed for
    int maxTicks = 5000;    // a runaway engine ends here instead of spinning forever
    std::vector<uint32_t> delays;
    std::atomic<int> arms{0};
    std::function<void()> stop;

    void reset(std::function<void(int tick)> script) {
        beforeTick = std::move(script);
        msPerTick = 0;
        delays.clear();
        arms = 0;
    }
};

class ScriptedClock : public TickClock {
public:
    ScriptedClock(TickScript& script, std::function<void()> onExpiry) : script_(script), fire_(std::move(onExpiry)) {}
    bool arm(uint32_t delayMs) override {
        const int tick = script_.arms++;
        script_.delays.push_back(delayMs);
        if (tick >= 1 && script_.beforeTick) script_.beforeTick(tick);
        if (tick >= script_.maxTicks && script_.stop) script_.stop();
        fire_();
        return true;
    }
    void cancel() override {}
    // With msPerTick, tick k is handled at (k - 1) * msPerTick. Otherwise each expiry comes
    // exactly when it was armed for: the clock stands at the latest armed expiry.
    int64_t nowMs() override {
        if (script_.msPerTick) return script_.arms > 0 ? (script_.arms - 1) * script_.msPerTick : 0;
        int64_t now = 0;
        for (const uint32_t delay : script_.delays) now += delay;
        return now;
    }

private:
    TickScript& script_;
    std::function<void()> fire_;
};

// Picture p of the hand-driven viewfinder: bytes that differ from picture to picture and
// from pixel to pixel, the fourth byte of each word zero as the viewfinder leaves it.
inline std::vector<uint8_t> picture(int p) {
    std::vector<uint8_t> bytes(FrameStore::kPixelBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>((i / 4) * 3 + (i % 4) * 17 + p * 53);
    return bytes;
}

inline std::vector<uint8_t> blend(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = static_cast<uint8_t>((a[i] + b[i]) / 2);
    return out;
}

inline void showPicture(FrameStore& store, int p) {
    const std::vector<uint8_t> bytes = picture(p);
    std::lock_guard<std::mutex> lock(store.mutex);
    std::memcpy(store.pixels.get(), bytes.data(), bytes.size());
    ++store.frameCounter;
}

// Every frame the engine hands to a writer, in order.
struct FrameTap {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> frames;
    void add(const uint8_t* pixels) {
        std::lock_guard<std::mutex> lock(mutex);
        frames.emplace_back(pixels, pixels + FrameStore::kPixelBytes);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
};

// An external codec that takes every frame: sizes 1000 + index.
class TapWriter : public ExternalCodecWriter {
public:
    TapWriter(FrameTap& tap, int failAtFrame, bool openFails)
        : tap_(tap), failAt_(failAtFrame), openFails_(openFails) {}
    bool ready() const override { return true; }
    bool open(const std::string& name, int rate, const CompressorOptions*, int width, int height) override {
        openedRate = rate;
        width_ = width;
        height_ = height;
        if (openFails_) {
            usable_ = false;
            return false;
        }
        fileName_ = name;
        return true;
    }
    bool writeFrame(const uint8_t* pixels, int* samples, int* bytes) override {
        if (fileName_.empty() || !usable_) return false;
        if (frameCount_ + 1 == failAt_) {
            usable_ = false;
            return false;
        }
        tap_.add(pixels);
        *samples = 1;
        *bytes = 1000 + frameCount_;
        ++frameCount_;
        return true;
    }
    int openedRate = 0;

private:
    FrameTap& tap_;
    int failAt_;
    bool openFails_;
};

using testing::probe;
using testing::ProbeResult;

// Every frame of a recording at the viewfinder's size, decoded by ffmpeg.
inline std::vector<std::vector<uint8_t>> decodeFrames(const std::string& file, std::string* errors = nullptr) {
    return testing::decodeFrames(file, FrameStore::kWidth, FrameStore::kHeight, errors);
}

}  // namespace vistrel::test
