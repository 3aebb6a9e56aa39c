/*
 * Counts ticks in scaled time, so that a fractional period stays whole. Each wake-up takes ticks
 * with takeDue, then arms the timer with delayToNext; a stall or resumeAt shifts the start instead
 * of the count.
 */
#include "capture/TickSchedule.h"

#include <algorithm>

namespace vistrel {

TickSchedule::TickSchedule(int64_t startMs, int fps, int intervalSeconds)
    : fps_(intervalSeconds > 0 ? 1 : std::clamp(fps, 1, 1000)),
      period_(intervalSeconds > 0 ? int64_t(intervalSeconds) * 1000 : 1000),
      start_(scaled(startMs)) {}

int32_t TickSchedule::takeDue(int64_t nowMs) {
    const int64_t now = scaled(nowMs);
    // An early wake-up may find nothing new due, hence the minimum of one below.
    const int64_t fallenDue = now >= start_ ? (now - start_) / period_ : 0;
    int64_t due = std::max<int64_t>(1, fallenDue - taken_);
    if (due > 1 && (due - 1) * period_ > kMaxCatchUpMs * fps_) {
        // Too far behind to be a slow write: the gap is left out, and the ticks go on from now.
        skipped_ += due - 1;
        start_ += (due - 1) * period_;
        due = 1;
    }
    taken_ += due;
    return static_cast<int32_t>(due);
}

uint32_t TickSchedule::delayToNext(int64_t nowMs) const {
    // At 30 fps, 34 ms after the start with one tick taken, 2000 - 1020 = 980 units remain; the
    // wait is 33 ms, ending at 67 ms (2010 units).
    const int64_t ahead = dueAt(taken_ + 1) - scaled(nowMs);
    return ahead <= 0 ? 0u : static_cast<uint32_t>((ahead + fps_ - 1) / fps_);
}

void TickSchedule::resumeAt(int64_t nowMs) {
    const int64_t now = scaled(nowMs);
    const int64_t next = dueAt(taken_ + 1);
    if (now > next) start_ += now - next;
}

}  // namespace vistrel
