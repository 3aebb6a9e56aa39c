#include "ui/AboutDialog.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <utility>
#include <vector>

using vistrel::AboutDialog;

namespace {

constexpr int N = AboutDialog::kSpotSize;

int at(const std::vector<int>& kernel, int x, int y) { return kernel[size_t(x + N * y)]; }

}  // namespace

TEST(AboutLight, KernelCentreAndOverwrittenRings) {
    const std::vector<int> k = AboutDialog::makeKernel();
    ASSERT_EQ(k.size(), size_t(N * N));
    // Radius 0 alone would give trunc(30 * log10(150)) = 65; the radius-1 ring passes through
    // the centre too and leaves trunc(29 * log10(145)) = 62.
    EXPECT_EQ(at(k, 30, 30), 62);
    // Radius 10 writes 20 * log10(100) = 40 at (20, 30); radius 11 (angles 1..5 degrees)
    // truncates onto the same point and leaves trunc(19 * log10(95)) = 37.
    EXPECT_EQ(at(k, 20, 30), 37);
    // Radius 28 (value 2) reaches (2, 30) only to be overwritten by radius 29 at 1 degree.
    EXPECT_EQ(at(k, 2, 30), 0);
    int maximum = 0;
    for (int v : k) maximum = std::max(maximum, v);
    EXPECT_EQ(maximum, 62);
}

TEST(AboutLight, KernelEdgesAndOuterRingAreDark) {
    const std::vector<int> k = AboutDialog::makeKernel();
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(at(k, i, 0), 0) << "row 0, x " << i;
        EXPECT_EQ(at(k, 0, i), 0) << "column 0, y " << i;
    }
    // Every point the radius-29 ring touches is trunc(1 * log10(5)) = 0.
    for (int a = 0; a <= 360; a += 7) {
        const double rad = a * M_PI / 180.0;
        const int x = 30 - int(29 * std::cos(rad));
        const int y = 30 - int(29 * std::sin(rad));
        EXPECT_EQ(at(k, x, y), 0) << "angle " << a;
    }
    // Inside the ring the spot is lit all round.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{30, 10}, {30, 50}, {10, 30}, {50, 30}, {40, 40}})
        EXPECT_GT(at(k, x, y), 0) << x << "," << y;
}

TEST(AboutLight, SpotFallsLikeABallFromTheTopLeft) {
    AboutDialog::Spot s;
    const std::vector<std::pair<int, int>> expected{{0, 0}, {3, 1}, {6, 3}, {9, 6}, {12, 10}, {15, 15}};
    for (auto [x, y] : expected) {
        EXPECT_EQ(s.x0, x);
        EXPECT_EQ(s.y0, y);
        s.move(400, 400);
    }
}

TEST(AboutLight, SpotReboundsOffTheFloorAndTheSides) {
    // h = 100: the rebound line is y0 > 34. The ball climbs back to the top and falls again.
    AboutDialog::Spot s;
    const std::vector<int> ys{0, 1, 3, 6, 10, 15, 21, 28, 36, 28, 21, 15, 10, 6, 3, 1, 0, 0, 1, 3, 6};
    for (size_t t = 0; t < ys.size(); ++t) {
        EXPECT_EQ(s.y0, ys[t]) << "tick " << t;
        s.move(1000, 100);
    }

    // w = 100: the turn comes once x0 has passed 40, and again once it drops below 0.
    AboutDialog::Spot h;
    std::vector<int> xs;
    for (int t = 0; t < 34; ++t) {
        xs.push_back(h.x0);
        h.move(100, 1000);
    }
    EXPECT_EQ(xs[14], 42);
    EXPECT_EQ(xs[15], 39);
    EXPECT_EQ(xs[28], 0);
    EXPECT_EQ(xs[29], -3);
    EXPECT_EQ(xs[30], 0);
    EXPECT_EQ(xs[31], 3);
}

TEST(AboutLight, CoefficientsTurnAtBothEndsAfterOvershootingByOneStep) {
    AboutDialog::Tint tint;
    // Red (0.03 per tick) reaches 2 after 50 ticks, turns, and after 67 more has gone just
    // below 0 before it turns again.
    for (int t = 0; t < 50; ++t) tint.advance();
    EXPECT_GE(tint.coefficient[2], 2.0);
    EXPECT_LT(tint.step[2], 0.0);
    for (int t = 0; t < 67; ++t) tint.advance();
    EXPECT_LT(tint.coefficient[2], 0.0);
    EXPECT_GT(tint.coefficient[2], -0.03);
    EXPECT_GT(tint.step[2], 0.0);
    tint.advance();
    EXPECT_GT(tint.coefficient[2], 0.0);

    // Over a long run every channel stays within one step of 0..2 and visits both ends.
    AboutDialog::Tint run;
    for (int c = 0; c < 3; ++c) {
        double low = 1, high = 1;
        AboutDialog::Tint t = run;
        for (int i = 0; i < 2000; ++i) {
            t.advance();
            low = std::min(low, t.coefficient[c]);
            high = std::max(high, t.coefficient[c]);
        }
        const double step = std::abs(run.step[c]);
        EXPECT_GE(low, -step) << "channel " << c;
        EXPECT_LT(low, step) << "channel " << c;
        EXPECT_LE(high, 2 + step) << "channel " << c;
        EXPECT_GT(high, 2 - step) << "channel " << c;
    }
}

TEST(AboutLight, LitChannelsAreTruncatedAndLimited) {
    const std::vector<int> kernel = AboutDialog::makeKernel();
    struct Case {
        double gain;
        int old;
        int expected;  // at the centre, where the kernel is 62
    } cases[] = {
        {0.5, 100, 131},  // 100 + 31
        {0.5, 0, 31},     // black lights up
        {-0.01, 0, 0},    // a coefficient just below 0 keeps black black,
        {-0.06, 0, 0},    // even where trunc(-3.72) would go below 0
        {-0.06, 10, 6},   // trunc(6.28)
        {2.0, 200, 255},  // light pixels saturate
        {1.2, 250, 255},
    };
    for (const Case& c : cases) {
        QImage background(80, 80, QImage::Format_RGB32);
        background.fill(qRgb(c.old, c.old, c.old));
        QImage working(80, 80, QImage::Format_RGB32);
        working.fill(qRgb(1, 2, 3));
        AboutDialog::Spot spot;
        AboutDialog::Tint tint;
        tint.coefficient = {c.gain, c.gain, c.gain};
        AboutDialog::lightSpot(background, working, kernel, spot, tint);
        const QRgb centre = working.pixel(30, 30);
        EXPECT_EQ(qRed(centre), c.expected) << c.gain << " on " << c.old;
        EXPECT_EQ(qGreen(centre), c.expected);
        EXPECT_EQ(qBlue(centre), c.expected);
        // Where the kernel is 0, and outside the square, nothing is written.
        EXPECT_EQ(working.pixel(0, 0), qRgb(1, 2, 3));
        EXPECT_EQ(working.pixel(1, 30), qRgb(1, 2, 3));
        EXPECT_EQ(working.pixel(65, 30), qRgb(1, 2, 3));
    }
}

TEST(AboutLight, ChannelsFollowTheirOwnCoefficients) {
    const std::vector<int> kernel = AboutDialog::makeKernel();
    QImage background(60, 60, QImage::Format_RGB32);
    background.fill(qRgb(10, 20, 30));
    QImage working = background.copy();
    AboutDialog::Tint tint;
    tint.coefficient = {1.0, 0.5, 0.25};  // blue, green, red
    AboutDialog::lightSpot(background, working, kernel, AboutDialog::Spot{}, tint);
    EXPECT_EQ(working.pixel(30, 30), qRgb(10 + 15, 20 + 31, 30 + 62));
}

TEST(AboutLight, SquareHangingOverTheEdgesLightsOnlyTheInside) {
    const std::vector<int> kernel = AboutDialog::makeKernel();
    QImage background(50, 40, QImage::Format_RGB32);
    background.fill(qRgb(0, 0, 0));
    for (auto [x0, y0] : std::vector<std::pair<int, int>>{{-3, -20}, {20, 15}, {-40, 30}}) {
        QImage working = background.copy();
        AboutDialog::Spot spot;
        spot.x0 = x0;
        spot.y0 = y0;
        AboutDialog::lightSpot(background, working, kernel, spot, AboutDialog::Tint{});
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                const int kx = x - x0, ky = y - y0;
                const bool inSquare = kx >= 0 && kx < N && ky >= 0 && ky < N;
                const int expected = inSquare ? int(kernel[size_t(kx + N * ky)] * 0.5) : 0;
                ASSERT_EQ(qRed(working.pixel(x, y)), expected) << x0 << "," << y0 << " at " << x << "," << y;
            }
    }
}
