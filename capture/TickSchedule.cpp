#include "capture/TickSchedule.h"

#include <algorithm>

namespace vistrel {

TickSchedule::TickSchedule(int64_t startMs, uint32_t periodMs)
    : start_(startMs), period_(std::max<int64_t>(1, periodMs)) {}

int32_t TickSchedule::takeDue(int64_t nowMs) {
    const int64_t fallenDue = nowMs >= start_ ? (nowMs - start_) / period_ : 0;
    int64_t due = std::max<int64_t>(1, fallenDue - taken_);
    if (due > 1 && (due - 1) * period_ > kMaxCatchUpMs) {
        // Too far behind to be a slow write: the gap is left out, and the ticks go on from now.
        skipped_ += due - 1;
        start_ += (due - 1) * period_;
        due = 1;
    }
    taken_ += due;
    return static_cast<int32_t>(due);
}

uint32_t TickSchedule::delayToNext(int64_t nowMs) const {
    const int64_t next = start_ + (taken_ + 1) * period_;
    return static_cast<uint32_t>(std::max<int64_t>(0, next - nowMs));
}

void TickSchedule::resumeAt(int64_t nowMs) {
    const int64_t next = start_ + (taken_ + 1) * period_;
    if (nowMs > next) start_ += nowMs - next;
}

}  // namespace vistrel
