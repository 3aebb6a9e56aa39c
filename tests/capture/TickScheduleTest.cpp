#include "capture/TickSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace vistrel;

namespace {

constexpr int kFps = 30;  // a period of 33 1/3 ms

// A one-shot timer on a fake clock that wakes `lateMs` after each armed time, and an engine
// that re-arms at every wake-up: what a recording of `lengthMs` gets. Extra work after the
// given wake-ups (a flush on the engine thread) delays the re-arming.
struct TimedRun {
    int64_t lengthMs = 60000;
    int64_t setUpMs = 0;
    int64_t lateMs = 0;
    std::vector<std::pair<int, int64_t>> workAfterWake;  // wake-up number, milliseconds
    int fps = kFps;
};

int64_t ticksOf(const TimedRun& run) {
    TickSchedule schedule(0, run.fps);
    int64_t now = run.setUpMs;
    int64_t wakeAt = now + schedule.delayToNext(now) + run.lateMs;
    int64_t ticks = 0;
    for (int wake = 1; wakeAt <= run.lengthMs; ++wake) {
        now = wakeAt;
        ticks += schedule.takeDue(now);
        wakeAt = now + schedule.delayToNext(now) + run.lateMs;
        for (const auto& [at, ms] : run.workAfterWake)
            if (at == wake) wakeAt = std::max(wakeAt, now + ms);
    }
    return ticks;
}

}  // namespace

// A minute holds exactly 60 * fps ticks at every rate, fractions of a millisecond kept: a
// period of whole milliseconds gave 62.5 ticks a second at 60 fps, 30.3 at 30 fps.
TEST(TickSchedule, AMinuteHoldsSixtyTimesTheRateInTicks) {
    for (const int fps : {1, 7, 24, 30, 60, 144, 999, 1000}) {
        SCOPED_TRACE(fps);
        TimedRun run;
        run.fps = fps;
        EXPECT_EQ(ticksOf(run), 60 * fps);
    }
}

// However late the timer wakes, however long the set-up took and whatever the engine thread
// spent on a write, the ticks of a minute are all taken.
TEST(TickSchedule, EveryTickTheRecordingsLengthAllowsIsTaken) {
    const struct {
        const char* what;
        TimedRun run;
    } cases[] = {
        {"timer 1 ms late", {60005, 0, 1, {}}},  // re-armed from each wake-up, it lost 1 tick in 34
        {"timer 5 ms late", {60005, 0, 5, {}}},
        {"set-up of 100 ms before the first tick", {60005, 100, 0, {}}},
        {"flushes of 150 ms every second", {60005, 0, 1, {{30, 150}, {60, 150}, {90, 150}, {120, 150}}}},
        {"a write of 4.9 s", {60005, 0, 0, {{10, 4900}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ticksOf(c.run), 1800);
    }
}

TEST(TickSchedule, ALateWakeUpTakesTheMissedTicksAndTheNextComesOnTime) {
    TickSchedule schedule(1000, kFps);
    EXPECT_EQ(schedule.delayToNext(1000), 34u);  // tick 1 at 1033.3: the first whole millisecond after
    EXPECT_EQ(schedule.takeDue(1034), 1);
    EXPECT_EQ(schedule.delayToNext(1034), 33u);  // tick 2 at 1066.7
    EXPECT_EQ(schedule.takeDue(1180), 4);        // ticks 2 to 5 (1066.7, 1100, 1133.3, 1166.7)
    EXPECT_EQ(schedule.delayToNext(1180), 20u);  // tick 6 at 1200
    EXPECT_EQ(schedule.ticksTaken(), 5);
    EXPECT_EQ(schedule.ticksSkipped(), 0);
}

// The timer works in whole milliseconds on a finer clock: it may wake within the millisecond
// before the tick's time. That wake-up still is the tick's, and the one after stays on time.
TEST(TickSchedule, AWakeUpJustBeforeTheTickTakesItAndKeepsTheRhythm) {
    TickSchedule schedule(0, kFps);
    EXPECT_EQ(schedule.takeDue(33), 1);
    EXPECT_EQ(schedule.delayToNext(33), 34u);  // tick 2 at 66.7
    EXPECT_EQ(schedule.takeDue(67), 1);
    EXPECT_EQ(schedule.delayToNext(67), 33u);  // tick 3 at 100
}

// Paused or held time is not recorded: the tick that fell due in it comes at the resume, the
// ones after it a period apart from there, and none is caught up.
TEST(TickSchedule, PausedTimeIsNotCaughtUp) {
    TickSchedule schedule(0, kFps);
    EXPECT_EQ(schedule.takeDue(34), 1);
    schedule.resumeAt(2040);  // paused from 35 to 2040
    EXPECT_EQ(schedule.delayToNext(2040), 0u);
    EXPECT_EQ(schedule.takeDue(2040), 1);
    EXPECT_EQ(schedule.delayToNext(2040), 34u);  // 2073.3
    // A pause that ends before the next tick leaves the rhythm as it was.
    schedule.resumeAt(2050);
    EXPECT_EQ(schedule.delayToNext(2050), 24u);
    EXPECT_EQ(schedule.takeDue(2074), 1);
    EXPECT_EQ(schedule.ticksTaken(), 3);
}

// A wake-up more than kMaxCatchUpMs late (a stopped process) takes its own tick only; the
// ticks after it keep their rhythm, and the gap is counted.
TEST(TickSchedule, AStallBeyondTheCatchUpIsLeftOut) {
    constexpr int64_t kPeriod3 = 100;  // three periods, in milliseconds
    TickSchedule schedule(0, kFps);
    EXPECT_EQ(schedule.takeDue(34), 1);
    const int64_t stalledTo = 100 + TickSchedule::kMaxCatchUpMs + 2 * kPeriod3;  // tick 159's time
    EXPECT_EQ(schedule.takeDue(stalledTo), 1);
    EXPECT_EQ(schedule.ticksSkipped(), stalledTo * kFps / 1000 - 2);
    const int64_t next = stalledTo + schedule.delayToNext(stalledTo);  // on the period's grid again
    EXPECT_EQ(next - stalledTo, 34);
    EXPECT_EQ(schedule.takeDue(next), 1);
    // Just within the catch-up: every tick is taken.
    TickSchedule near(0, kFps);
    const int64_t lastCaughtUp = TickSchedule::kMaxCatchUpMs + 40;  // tick 151: 150 caught up
    EXPECT_EQ(near.takeDue(lastCaughtUp), lastCaughtUp * kFps / 1000);
    EXPECT_EQ(near.ticksSkipped(), 0);
}

// The sound is placed by where the clock stands, in periods: time that records nothing and a
// stall the clock left out do not count, a late wake-up's burst and a slow turn do.
TEST(TickSchedule, ThePositionCountsTheRecordedTimeInPeriods) {
    TickSchedule schedule(1000, kFps);
    EXPECT_DOUBLE_EQ(schedule.position(1177), 5.31);  // before any wake-up
    EXPECT_EQ(schedule.takeDue(1167), 5);
    schedule.resumeAt(9000);  // paused or held until 9000: tick 6 falls due now
    EXPECT_DOUBLE_EQ(schedule.position(9000), 6.0);
    EXPECT_EQ(schedule.takeDue(9000), 1);
    const int64_t stalledTo = 9000 + TickSchedule::kMaxCatchUpMs + 700;
    EXPECT_GT(schedule.position(stalledTo), 6.0 + TickSchedule::kMaxCatchUpMs * kFps / 1000);  // not yet left out
    EXPECT_EQ(schedule.takeDue(stalledTo), 1);
    // The stall is left out: this wake-up is tick 7's, within its period as the grid goes on.
    EXPECT_GE(schedule.position(stalledTo), 7.0);
    EXPECT_LT(schedule.position(stalledTo), 8.0);
}

// A time-lapse takes a tick every interval, whatever the file's rate; a stall of more than one
// interval leaves the missed ticks out instead of writing the same picture again and again.
TEST(TickSchedule, ATimeLapseTakesOneTickAnIntervalAndSkipsAStall) {
    TickSchedule schedule(1000, kFps, 10);
    EXPECT_EQ(schedule.delayToNext(1000), 10000u);
    EXPECT_EQ(schedule.delayToNext(5000), 6000u);
    EXPECT_EQ(schedule.takeDue(11000), 1);
    EXPECT_EQ(schedule.delayToNext(11000), 10000u);
    EXPECT_DOUBLE_EQ(schedule.position(16000), 1.5);
    EXPECT_EQ(schedule.takeDue(51000), 1);  // ticks 2 to 5 fell due: the three before the last are left out
    EXPECT_EQ(schedule.ticksSkipped(), 3);
    EXPECT_EQ(schedule.delayToNext(51000), 10000u);
}
