// The simulated camera keeps its still background between pictures; what it sends must be
// exactly what drawing every pixel afresh gives, while things move and while the zoom runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "camera/sdk/SimulatedScene.h"

using namespace vistrel;

namespace {

// Differing bytes between two pictures.
int differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

}  // namespace

TEST(SimulatedScene, KeptBackgroundGivesTheSamePicturesAsDrawingEverything) {
    SimulatedScene kept;
    SimulatedScene fresh;
    fresh.setBackgroundCache(false);
    std::vector<uint8_t> a(SimulatedScene::kStride * SimulatedScene::kHeight);
    std::vector<uint8_t> b(a.size());
    std::vector<uint8_t> previous(a.size());

    // Still optics for a while (the background is kept), then a zoom motor run and a defocus.
    int moved = 0;
    for (int i = 0; i < 160; ++i) {
        SimulatedScene::Optics optics;
        if (i >= 100) optics.magnification = 1.0 + 2.0 * (1.0 - 1.0 / (i - 98));  // the motor closing in on 3x
        if (i >= 130) optics.defocus = 2.0;
        optics.exposure = 1.0 + 0.01 * (i % 7);
        const double seconds = i / 15.0 + 0.003;
        kept.render(seconds, optics, "12:34:56.7", a.data());
        fresh.render(seconds, optics, "12:34:56.7", b.data());
        ASSERT_EQ(differences(a, b), 0) << "picture " << i;
        if (i > 0 && differences(a, previous) > 1000) ++moved;
        previous = a;
    }
    EXPECT_GT(moved, 150);  // the scene does move from picture to picture
}

// At the camera's own size the scene is drawn at that size, with the kept background as
// exact as at 320 x 240, rows padded as a bitmap file's and the padding written too.
TEST(SimulatedScene, OtherSizesDrawTheSameSceneLarger) {
    for (auto [width, height] : {std::pair{1024, 680}, std::pair{642, 425}, std::pair{161, 121}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        SimulatedScene kept(width, height);
        SimulatedScene fresh(width, height);
        fresh.setBackgroundCache(false);
        ASSERT_EQ(kept.outputStride(), (width * 3 + 3) / 4 * 4);
        std::vector<uint8_t> a(static_cast<size_t>(kept.outputStride()) * height, 0xEE);
        std::vector<uint8_t> b(a.size(), 0x11);
        for (int i = 0; i < 20; ++i) {
            SimulatedScene::Optics optics;
            if (i >= 10) optics.magnification = 1.5, optics.defocus = 1.0;
            kept.render(i / 15.0, optics, "12:34:56.7", a.data());
            fresh.render(i / 15.0, optics, "12:34:56.7", b.data());
            ASSERT_EQ(differences(a, b), 0) << "picture " << i;
        }
        // The scene is the 320 x 240 one drawn larger: the sky at the top is blue, the grass
        // at the bottom green, at every size.
        kept.render(1.0, SimulatedScene::Optics{}, "12:34:56.7", a.data());
        auto pixel = [&](int x, int yFromTop) {
            return &a[static_cast<size_t>(height - 1 - yFromTop) * kept.outputStride() + x * 3];
        };
        const uint8_t* sky = pixel(width * 3 / 4, height / 20);
        EXPECT_GT(sky[0], sky[2]);  // blue above red
        const uint8_t* grass = pixel(width - 5, height * 5 / 6);
        EXPECT_GT(grass[1], grass[0]);
        EXPECT_GT(grass[1], grass[2]);
    }
}

// The clock reads every part from one instant: across a second's turn it never steps back.
TEST(SimulatedScene, ClockTextNeverStepsBackAcrossASecond) {
    setenv("TZ", "UTC", 1);
    tzset();
    using namespace std::chrono;
    const system_clock::time_point base = system_clock::from_time_t(12 * 3600 + 34 * 60 + 56);
    const struct {
        milliseconds offset;
        const char* text;
    } cases[] = {{milliseconds(0), "12:34:56.0"},
                 {milliseconds(950), "12:34:56.9"},
                 {milliseconds(1000), "12:34:57.0"},
                 {milliseconds(1049), "12:34:57.0"},
                 {milliseconds(3599 * 1000 + 999), "13:34:55.9"}};
    char text[16];
    for (const auto& c : cases) {
        SimulatedScene::clockText(base + c.offset, text);
        EXPECT_STREQ(text, c.text);
    }
    std::string previous;
    for (int ms = 0; ms < 3000; ms += 7) {
        SimulatedScene::clockText(base + milliseconds(ms), text);
        EXPECT_GE(std::string(text), previous) << ms;
        previous = text;
    }
}
