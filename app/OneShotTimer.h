#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace vistrel {

// A one-shot timer on the steady clock with millisecond resolution, re-armed by its user
// for every period (so the period runs from wake-up to wake-up). The callback runs on the
// timer's own thread.
class OneShotTimer {
public:
    static constexpr uint32_t kMaxDelayMs = 1000000;  // longer delays are refused, as the platform's timers do

    explicit OneShotTimer(std::function<void()> callback);
    ~OneShotTimer();  // cancels and ends the timer thread; never destroy it from its own callback

    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Fires the callback once, delayMs from now; replaces an expiry still pending.
    // False (nothing armed) when delayMs exceeds kMaxDelayMs.
    bool arm(uint32_t delayMs);
    // The same for any delay, however long (the periodic AE/AF runs up to 2^31 - 1 seconds apart).
    void armAfter(std::chrono::milliseconds delay);
    // A pending expiry does not fire. A callback already running is not waited for.
    void cancel();
    bool pending();

private:
    void run();

    std::function<void()> callback_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool quit_ = false;
    std::chrono::steady_clock::time_point due_;
    std::thread thread_;
};

}  // namespace vistrel
