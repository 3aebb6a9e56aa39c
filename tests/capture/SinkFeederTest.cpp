#include "capture/SinkFeeder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "tests/support/Watchdog.h"

using namespace vistrel;
using namespace std::chrono_literals;

namespace {

constexpr PictureSize kSize{2, 2};

// A taker that takes one frame each time the test lets it (or every frame once opened), and
// that a stuck write can be let go of with interrupt(). It notes the frames it got: each is
// known by its first byte.
class GatedSink : public FrameSink {
public:
    bool begin(PictureSize, int, bool) override { return true; }
    bool wantsCameraJpeg() const override { return false; }
    bool write(const SinkFrame& frame) override {
        std::unique_lock<std::mutex> lock(mutex_);
        inWrite_ = frame.pixels[0];
        changed_.notify_all();
        changed_.wait(lock, [this] { return allowed_ > 0 || open_ || interrupted_; });
        inWrite_ = 0;
        if (interrupted_) return false;
        if (allowed_ > 0) --allowed_;
        got_.push_back(frame.pixels[0]);
        return !failAfterFirst_;
    }
    void interrupt() override {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
        changed_.notify_all();
    }
    void end() override { ++ends_; }

    void waitUntilWriting(uint8_t frame) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return inWrite_ == frame; });
    }
    void openGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<uint8_t> got() {
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }
    bool failAfterFirst_ = false;
    int ends_ = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint8_t inWrite_ = 0;
    int allowed_ = 0;
    bool open_ = false;
    bool interrupted_ = false;
    std::vector<uint8_t> got_;
};

bool offer(SinkFeeder& feeder, uint8_t number) {
    std::vector<uint8_t> pixels(16, number);
    SinkFrame frame;
    frame.pixels = pixels.data();
    return feeder.offer(frame);
}

}  // namespace

// While the taker is busy with frame 1, frames 2 to 10 come: the oldest give way to the newest,
// whose order is kept, and the drop is counted. Offering never waits for the taker.
TEST(SinkFeeder, ASlowTakerGetsTheNewestFramesInOrderAndTheRestAreCounted) {
    test::Watchdog watchdog(std::chrono::seconds(30), "the slow taker");
    GatedSink sink;
    SinkFeeder feeder(sink);
    ASSERT_TRUE(feeder.begin(kSize, 4, false));
    const int queued = SinkFeeder::queuedFrames(16, 4);
    ASSERT_EQ(queued, SinkFeeder::kMinQueued);
    ASSERT_TRUE(offer(feeder, 1));
    sink.waitUntilWriting(1);
    for (uint8_t n = 2; n <= 10; ++n) ASSERT_TRUE(offer(feeder, n));
    EXPECT_EQ(feeder.framesDropped(), 9 - queued);
    sink.openGate();
    feeder.finish();
    EXPECT_EQ(sink.got(), (std::vector<uint8_t>{1, 8, 9, 10}));
    EXPECT_EQ(feeder.framesDropped(), 6);
    EXPECT_EQ(sink.ends_, 1);
}

// A taker that takes nothing at all: the end lets its write go after the drain limit, and every
// frame it never got is counted.
TEST(SinkFeeder, TheEndLetsGoOfATakerThatTakesNothing) {
    test::Watchdog watchdog(std::chrono::seconds(30), "the end of a stuck taker");
    GatedSink sink;
    SinkFeeder feeder(sink);
    ASSERT_TRUE(feeder.begin(kSize, 30, false));
    for (uint8_t n = 1; n <= 20; ++n) ASSERT_TRUE(offer(feeder, n));
    const auto before = std::chrono::steady_clock::now();
    feeder.finish();
    EXPECT_GE(std::chrono::steady_clock::now() - before, SinkFeeder::kDrainLimit);
    EXPECT_TRUE(sink.got().empty());
    EXPECT_EQ(feeder.framesDropped(), 20);
    EXPECT_EQ(sink.ends_, 1);
}

// A taker that went away: the feeder says so, and the next offer asks the recording to end.
TEST(SinkFeeder, ATakerThatFailsEndsTheOffers) {
    test::Watchdog watchdog(std::chrono::seconds(30), "the failed taker");
    GatedSink sink;
    sink.failAfterFirst_ = true;
    sink.openGate();
    SinkFeeder feeder(sink);
    ASSERT_TRUE(feeder.begin(kSize, 30, false));
    ASSERT_TRUE(offer(feeder, 1));
    for (int i = 0; i < 5000 && !feeder.failed(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(feeder.failed());
    EXPECT_FALSE(offer(feeder, 2));
    feeder.finish();
    EXPECT_EQ(sink.got(), std::vector<uint8_t>{1});
}
