#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vistrel {

// The recording's clock: a one-shot timer that the engine re-arms at the start of every
// tick, and the millisecond time used for the elapsed-time display.
class TickClock {
public:
    virtual ~TickClock() = default;

    // The expiry calls the function given to the factory once; false when nothing was armed.
    virtual bool arm(uint32_t delayMs) = 0;
    virtual void cancel() = 0;
    virtual int64_t nowMs() = 0;
};

using TickClockFactory = std::function<std::unique_ptr<TickClock>(std::function<void()> onExpiry)>;

// The real clock: a steady-clock one-shot timer with millisecond resolution.
std::unique_ptr<TickClock> makeSteadyTickClock(std::function<void()> onExpiry);

}  // namespace vistrel
