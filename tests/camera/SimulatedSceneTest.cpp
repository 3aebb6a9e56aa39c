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
