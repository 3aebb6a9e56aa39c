#include "capture/TickClock.h"

#include <chrono>

#include "app/ClockSpeed.h"
#include "app/OneShotTimer.h"

namespace vistrel {

namespace {

class SteadyTickClock final : public TickClock {
public:
    explicit SteadyTickClock(std::function<void()> onExpiry) : timer_(std::move(onExpiry)) {}

    // At a test's clock speed, a delay of the recording's time passes that many times sooner.
    bool arm(uint32_t delayMs) override { return timer_.arm((delayMs + speed_ - 1) / speed_); }
    void cancel() override { timer_.cancel(); }
    int64_t nowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * speed_;
    }

private:
    OneShotTimer timer_;
    const uint32_t speed_ = static_cast<uint32_t>(testClockSpeed());
};

}  // namespace

std::unique_ptr<TickClock> makeSteadyTickClock(std::function<void()> onExpiry) {
    return std::make_unique<SteadyTickClock>(std::move(onExpiry));
}

}  // namespace vistrel
