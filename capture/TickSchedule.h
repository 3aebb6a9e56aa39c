#pragma once

#include <cstdint>

namespace vistrel {

// When a recording's ticks fall due: tick n at start + n * 1000 / fps milliseconds, the fraction
// kept, so that a file of N frames spans N / fps seconds of wall time whatever the rate (the
// timer only wakes in whole milliseconds: each wake-up is armed for the first whole millisecond
// at or after its tick). Each wake-up of the one-shot timer takes the ticks that have fallen due
// by then, so that neither the timer's lateness, nor a slow set-up, nor a long write on the
// engine thread (the once-a-second flush) costs a tick: a late wake-up takes the missed ones
// with it, and the engine handles them at once, one loop turn each, with the picture it finds
// then (so, with compensation, they are held back and blended like any tick without a new
// picture).
// Time that records nothing (paused, held for AE/AF) moves every later tick on. A wake-up
// later than kMaxCatchUpMs (a stopped process, a machine that stalled) takes its own tick only:
// that gap is left out of the recording, as every late tick was before.
// A time-lapse takes one tick every so many seconds instead, whatever the file's rate.
// Engine thread only.
class TickSchedule {
public:
    static constexpr int64_t kMaxCatchUpMs = 5000;

    // `fps` is kept within 1 to 1000. With `intervalSeconds` above 0, a tick falls due every
    // that many seconds (a time-lapse) and `fps` is not used.
    TickSchedule(int64_t startMs, int fps, int intervalSeconds = 0);

    // At a wake-up of the tick timer: the ticks due now, at least one (the timer fired for one,
    // even when it woke within the millisecond before that tick's time).
    int32_t takeDue(int64_t nowMs);
    // Milliseconds until the tick after the ones taken falls due, rounded up; 0 when it already has.
    uint32_t delayToNext(int64_t nowMs) const;
    // Time that recorded nothing (paused, held) ended now: a tick that fell due meanwhile falls
    // due now, and the ticks after it follow from there; none of that time is caught up. The
    // timer's expiry for that tick has fired meanwhile, so the engine wakes for it at once.
    void resumeAt(int64_t nowMs);

    // Where the clock stands at `nowMs`, in periods: tick n falls due at n. Time that records
    // nothing is not counted, nor, once a wake-up has left it out, a stall beyond the catch-up.
    double position(int64_t nowMs) const { return double(scaled(nowMs) - start_) / double(period_); }

    int64_t ticksTaken() const { return taken_; }
    // Ticks left out because a wake-up came later than the catch-up allows.
    int64_t ticksSkipped() const { return skipped_; }

private:
    // Times are kept in units of 1 / fps milliseconds, in which a period is exactly 1000 (a
    // time-lapse: in milliseconds, a period being its interval).
    int64_t scaled(int64_t ms) const { return ms * fps_; }
    // When tick n falls due, in scaled units.
    int64_t dueAt(int64_t n) const { return start_ + n * period_; }

    int64_t fps_;
    int64_t period_;  // scaled
    int64_t start_;   // scaled
    int64_t taken_ = 0;
    int64_t skipped_ = 0;
};

}  // namespace vistrel
