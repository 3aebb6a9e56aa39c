#pragma once

#include <cstdint>

namespace vistrel {

// When a recording's ticks fall due: tick n at start + n periods of the recording's clock.
// Each wake-up of the one-shot timer takes the ticks that have fallen due by then, so that
// neither the timer's lateness (which re-arming from each wake-up added up: about 13 ticks a
// minute at 30 fps), nor a slow set-up, nor a long write on the engine thread (the once-a-second
// flush) costs a tick: a late wake-up takes the missed ones with it, and the engine handles
// them at once, one loop turn each, with the picture it finds then (so, with compensation,
// they are held back and blended like any tick without a new picture).
// Time that records nothing (paused, held for AE/AF) moves every later tick on. A wake-up
// later than kMaxCatchUpMs (a stopped process, a machine that stalled) takes its own tick only:
// that gap is left out of the recording, as every late tick was before.
// Engine thread only.
class TickSchedule {
public:
    static constexpr int64_t kMaxCatchUpMs = 5000;

    TickSchedule(int64_t startMs, uint32_t periodMs);

    // At a wake-up of the tick timer: the ticks due now, at least one (the timer fired for one,
    // even when it woke within the millisecond before that tick's time).
    int32_t takeDue(int64_t nowMs);
    // Milliseconds until the tick after the ones taken falls due; 0 when it already has.
    uint32_t delayToNext(int64_t nowMs) const;
    // Time that recorded nothing (paused, held) ended now: a tick that fell due meanwhile falls
    // due now, and the ticks after it follow from there; none of that time is caught up. The
    // timer's expiry for that tick has fired meanwhile, so the engine wakes for it at once.
    void resumeAt(int64_t nowMs);

    // Where the clock stands at `nowMs`, in periods: tick n falls due at n. Time that records
    // nothing is not counted, nor, once a wake-up has left it out, a stall beyond the catch-up.
    double position(int64_t nowMs) const { return double(nowMs - start_) / double(period_); }

    int64_t ticksTaken() const { return taken_; }
    // Ticks left out because a wake-up came later than the catch-up allows.
    int64_t ticksSkipped() const { return skipped_; }

private:
    int64_t start_;
    int64_t period_;
    int64_t taken_ = 0;
    int64_t skipped_ = 0;
};

}  // namespace vistrel
