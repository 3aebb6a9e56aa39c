#include "capture/TickClock.h"

#include <chrono>

#include "app/OneShotTimer.h"

namespace vistrel {

namespace {

class SteadyTickClock final : public TickClock {
public:
    explicit SteadyTickClock(std::function<void()> onExpiry) : timer_(std::move(onExpiry)) {}

    bool arm(uint32_t delayMs) override { return timer_.arm(delayMs); }
    void cancel() override { timer_.cancel(); }
    int64_t nowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

private:
    OneShotTimer timer_;
};

}  // namespace

std::unique_ptr<TickClock> makeSteadyTickClock(std::function<void()> onExpiry) {
    return std::make_unique<SteadyTickClock>(std::move(onExpiry));
}

}  // namespace vistrel
