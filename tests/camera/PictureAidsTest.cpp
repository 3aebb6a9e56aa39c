// The viewfinder's aids on small pictures whose answers can be worked out by hand: a sharp
// edge against a blurred one, patches either side of the zebra level, a known histogram.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "camera/PictureAids.h"
#include "camera/PictureScaler.h"

using namespace vistrel;

namespace {

constexpr PictureSize kSize{40, 30};

// A bottom-up picture with rows padded to four bytes, as the camera sends it; colour(x, y)
// gives {red, green, blue} of the pixel in column x, row y from the top.
template <typename F>
std::vector<uint8_t> bitmap(PictureSize size, F colour) {
    const int stride = bitmapRowBytes(size.width);
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * size.height, 0xEE);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const std::array<uint8_t, 3> rgb = colour(x, y);
            uint8_t* p = &bytes[static_cast<size_t>(size.height - 1 - y) * stride + x * 3];
            p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
        }
    return bytes;
}

std::array<uint8_t, 3> grey(int level) {
    const auto v = static_cast<uint8_t>(level);
    return {v, v, v};
}

// Dark left of column 20, bright right of it; over `ramp` columns in between when blurred.
std::vector<uint8_t> edge(int ramp) {
    return bitmap(kSize, [ramp](int x, int) {
        if (ramp == 0) return grey(x < 20 ? 30 : 220);
        const double t = std::clamp((x - 20 + ramp / 2.0) / ramp, 0.0, 1.0);
        return grey(static_cast<int>(30 + t * 190));
    });
}

int marked(const std::vector<uint8_t>& mask, PictureSize size, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) count += mask[static_cast<size_t>(y) * size.width + x] != 0;
    return count;
}

PictureAids analysed(const std::vector<uint8_t>& bytes, PictureAids::Settings settings = {}) {
    PictureAids aids;
    aids.analyse(BgrPicture::bottomUp(bytes.data(), kSize), settings);
    return aids;
}

}  // namespace

TEST(PictureAids, PeakingMarksASharpEdgeAndNotABlurredOne) {
    for (int sensitivity = 0; sensitivity < PictureAids::kSensitivities; ++sensitivity) {
        SCOPED_TRACE(sensitivity);
        const PictureAids sharp = analysed(edge(0), {sensitivity, 95});
        const PictureAids blurred = analysed(edge(12), {sensitivity, 95});
        // The sharp edge's two columns, on every inner row; nothing away from the edge.
        EXPECT_EQ(marked(sharp.peaking(), kSize, 19, 1, 21, 29), 2 * 28);
        EXPECT_EQ(marked(sharp.peaking(), kSize, 0, 0, 40, 30), 2 * 28);
        EXPECT_EQ(marked(blurred.peaking(), kSize, 0, 0, 40, 30), 0);
        EXPECT_GT(sharp.focusScore(), 3 * blurred.focusScore());
        EXPECT_GT(blurred.focusScore(), 0);
    }
}

TEST(PictureAids, HigherSensitivityMarksSofterEdges) {
    // A step of 80 levels over two columns: 80 across the pixels between them.
    const auto soft = bitmap(kSize, [](int x, int) { return grey(x < 20 ? 100 : x == 20 ? 140 : 180); });
    EXPECT_EQ(marked(analysed(soft, {0, 95}).peaking(), kSize, 0, 0, 40, 30), 0);
    EXPECT_EQ(marked(analysed(soft, {2, 95}).peaking(), kSize, 0, 0, 40, 30), 28);
}

TEST(PictureAids, ZebrasMarkWhatReachesTheLevelOnly) {
    // Left half at 96% of full brightness, right half at 94%.
    const auto patches = bitmap(kSize, [](int x, int) { return grey(x < 20 ? 245 : 240); });
    const PictureAids at95 = analysed(patches, {1, 95});
    EXPECT_EQ(marked(at95.zebra(), kSize, 0, 0, 20, 30), 20 * 30);
    EXPECT_EQ(marked(at95.zebra(), kSize, 20, 0, 40, 30), 0);
    // The level's ends: everything reaches 70%, only full white reaches 100%.
    EXPECT_EQ(marked(analysed(patches, {1, 70}).zebra(), kSize, 0, 0, 40, 30), 40 * 30);
    EXPECT_EQ(marked(analysed(patches, {1, 100}).zebra(), kSize, 0, 0, 40, 30), 0);
    const auto white = bitmap(kSize, [](int, int) { return grey(255); });
    EXPECT_EQ(marked(analysed(white, {1, 100}).zebra(), kSize, 0, 0, 40, 30), 40 * 30);
}

TEST(PictureAids, HistogramCountsEachChannel) {
    // Top third pure red, the rest a blue-grey whose brightness is worked out by hand.
    const auto picture = bitmap(kSize, [](int, int y) -> std::array<uint8_t, 3> {
        if (y < 10) return {255, 0, 0};
        return {10, 100, 200};
    });
    const PictureAids aids = analysed(picture);
    const auto& h = aids.histogram();
    EXPECT_EQ(h[PictureAids::Red][255], 400u);
    EXPECT_EQ(h[PictureAids::Red][10], 800u);
    EXPECT_EQ(h[PictureAids::Green][0], 400u);
    EXPECT_EQ(h[PictureAids::Green][100], 800u);
    EXPECT_EQ(h[PictureAids::Blue][200], 800u);
    EXPECT_EQ(h[PictureAids::Luma][(77 * 255 + 128) >> 8], 400u);                        // 77
    EXPECT_EQ(h[PictureAids::Luma][(77 * 10 + 150 * 100 + 29 * 200 + 128) >> 8], 800u);  // 84
    for (const auto& channel : h) {
        uint32_t total = 0;
        for (uint32_t n : channel) total += n;
        EXPECT_EQ(total, 1200u);
    }
}

TEST(PictureAids, MasksLieTopRowFirst) {
    // Only the top five rows are white: their zebras are the mask's first rows.
    const auto picture = bitmap(kSize, [](int, int y) { return grey(y < 5 ? 255 : 0); });
    const PictureAids aids = analysed(picture);
    EXPECT_EQ(marked(aids.zebra(), kSize, 0, 0, 40, 5), 200);
    EXPECT_EQ(marked(aids.zebra(), kSize, 0, 5, 40, 30), 0);
}
