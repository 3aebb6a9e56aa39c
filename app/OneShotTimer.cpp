#include "app/OneShotTimer.h"

#include <algorithm>

namespace vistrel {

OneShotTimer::OneShotTimer(std::function<void()> callback)
    : callback_(std::move(callback)), thread_([this] { run(); }) {}

OneShotTimer::~OneShotTimer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        armed_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool OneShotTimer::arm(uint32_t delayMs) {
    if (delayMs > kMaxDelayMs) return false;
    armAfter(std::chrono::milliseconds(delayMs));
    return true;
}

void OneShotTimer::armAfter(std::chrono::milliseconds delay) {
    // Kept within the clock's range: a delay of decades is as good as never.
    const auto now = std::chrono::steady_clock::now();
    const auto room =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::time_point::max() - now);
    {
        std::lock_guard lock(mutex_);
        due_ = now + std::min(std::max(delay, std::chrono::milliseconds(0)), room);
        armed_ = true;
    }
    wake_.notify_all();
}

void OneShotTimer::cancel() {
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }
    wake_.notify_all();
}

bool OneShotTimer::pending() {
    std::lock_guard lock(mutex_);
    return armed_;
}

void OneShotTimer::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        // due_ is read afresh after every wake-up, so a re-arm moves the expiry.
        const auto due = due_;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        armed_ = false;
        // The lock is free while the callback runs: it may re-arm, and cancel never waits for it.
        lock.unlock();
        if (callback_) callback_();
        lock.lock();
    }
}

}  // namespace vistrel
