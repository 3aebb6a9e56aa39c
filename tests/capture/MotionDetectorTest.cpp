// The motion detector on the simulated camera's own scene, rendered picture by picture: a still
// scene under a drifting light with its clock running is no move; the ball moving is, from its
// second picture until it rests again.

#include "capture/MotionDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "camera/sdk/SimulatedScene.h"

using namespace vistrel;

namespace {

constexpr int kPicturesPerSecond = 10;

// The still scene at `seconds`, its ball `ballSeconds` into its motion, as the engine's words.
struct StillScene {
    SimulatedScene scene;
    std::vector<uint8_t> bgr = std::vector<uint8_t>(size_t(scene.outputStride()) * scene.height());
    std::vector<uint8_t> words = std::vector<uint8_t>(size_t(scene.width()) * scene.height() * 4);

    const uint8_t* at(double seconds, double ballSeconds, double light) {
        scene.setStill(true, ballSeconds);
        SimulatedScene::Optics optics;
        optics.exposure = light;
        char clock[16];
        const auto start = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
        SimulatedScene::clockText(start + std::chrono::milliseconds(int64_t(seconds * 1000)), clock);
        scene.render(seconds, optics, clock, bgr.data());
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x) {
                const uint8_t* from = &bgr[size_t(scene.height() - 1 - y) * scene.outputStride() + x * 3];
                uint8_t* to = &words[(size_t(y) * scene.width() + x) * 4];
                to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 0;
            }
        return words.data();
    }
    PictureSize size() const { return {scene.width(), scene.height()}; }
};

}  // namespace

TEST(MotionDetector, AStillSceneUnderDriftingLightWithItsClockRunningNeverMoves) {
    for (const int sensitivity : {1, 50, 100}) {
        SCOPED_TRACE(sensitivity);
        StillScene still;
        MotionDetector detector(sensitivity, 2 * kPicturesPerSecond);
        int moving = 0;
        // Two minutes; the light falls to half and comes back (a cloud, a dimming room).
        for (int p = 0; p < 120 * kPicturesPerSecond; ++p) {
            const double t = double(p) / kPicturesPerSecond;
            const double light = 0.75 + 0.25 * std::cos(t * 2 * 3.14159265 / 60.0);
            moving += detector.feed(still.at(t, 0.0, light), still.size()) ? 1 : 0;
        }
        EXPECT_EQ(moving, 0);
    }
}

TEST(MotionDetector, TheBallMovingIsAMoveFromItsSecondPictureUntilItRests) {
    StillScene still;
    MotionDetector detector(50, 2 * kPicturesPerSecond);
    std::vector<bool> moving;
    // Ten and a half seconds still (away from the clock's step at 10 s), the ball moving for two
    // seconds, then resting.
    for (int p = 0; p < 20 * kPicturesPerSecond; ++p) {
        const double t = double(p) / kPicturesPerSecond;
        const double ball = std::clamp(t - 10.5, 0.0, 2.0);
        moving.push_back(detector.feed(still.at(t, ball, 1.0), still.size()));
        // A repeated picture (a tick without a new one) keeps the answer.
        EXPECT_EQ(detector.feed(still.words.data(), still.size()), moving.back()) << p;
    }
    const int first = 106;  // the ball's first step shows in this picture
    const int last = 125;   // its last step
    for (int p = 0; p < int(moving.size()); ++p) {
        const bool expected = p >= first + 1 && p <= last;
        EXPECT_EQ(moving[p], expected) << "picture " << p;
    }
}
