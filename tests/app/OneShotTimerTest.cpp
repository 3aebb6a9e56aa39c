#include "app/OneShotTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <semaphore>

using namespace vistrel;
using namespace std::chrono_literals;

namespace {

// Waits until `done` holds, at most for a generous time, so that a slow machine cannot
// fail a test that is about order and not about speed.
template <typename Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(OneShotTimer, FiresOnceNotBeforeItsDelay) {
    std::atomic<int> fired{0};
    std::chrono::steady_clock::time_point firedAt;
    OneShotTimer timer([&] {
        firedAt = std::chrono::steady_clock::now();
        ++fired;
    });
    const auto armedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.arm(30));
    EXPECT_TRUE(timer.pending());
    ASSERT_TRUE(eventually([&] { return fired == 1; }));
    EXPECT_GE(firedAt - armedAt, 30ms);
    EXPECT_FALSE(timer.pending());
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(fired, 1);
}

TEST(OneShotTimer, ReArmingFromTheCallbackGivesATickPerPeriod) {
    std::atomic<int> ticks{0};
    OneShotTimer* self = nullptr;
    OneShotTimer timer([&] {
        if (++ticks < 5) self->arm(2);
    });
    self = &timer;
    timer.arm(2);
    ASSERT_TRUE(eventually([&] { return ticks == 5; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks, 5);
}

TEST(OneShotTimer, ArmReplacesThePendingExpiryAndCancelStopsIt) {
    std::atomic<int> fired{0};
    OneShotTimer timer([&] { ++fired; });
    timer.arm(50);
    timer.arm(OneShotTimer::kMaxDelayMs);  // moves the expiry far away
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer.pending());
    timer.cancel();
    EXPECT_FALSE(timer.pending());

    EXPECT_FALSE(timer.arm(OneShotTimer::kMaxDelayMs + 1));
    EXPECT_FALSE(timer.pending());

    timer.arm(20);
    timer.cancel();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(fired, 0);
    timer.arm(0);
    ASSERT_TRUE(eventually([&] { return fired == 1; }));
}

// The callback may block on something that the cancelling thread holds (a message box
// waiting for the GUI thread, say): cancel must return without waiting for it.
TEST(OneShotTimer, CancelDoesNotWaitForARunningCallback) {
    std::binary_semaphore entered(0);
    std::binary_semaphore release(0);
    OneShotTimer timer([&] {
        entered.release();
        release.acquire();
    });
    timer.arm(0);
    entered.acquire();
    auto cancelled = std::async(std::launch::async, [&] {
        timer.cancel();
        timer.arm(10);  // arming while the callback still runs is fine too
        timer.cancel();
    });
    EXPECT_EQ(cancelled.wait_for(5s), std::future_status::ready);
    release.release();
    cancelled.get();
}

TEST(OneShotTimer, DestroyingAnArmedTimerNeverFires) {
    std::atomic<int> fired{0};
    {
        OneShotTimer timer([&] { ++fired; });
        timer.arm(30);
    }
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(fired, 0);
}
