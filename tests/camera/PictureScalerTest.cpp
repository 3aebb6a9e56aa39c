// Scaling a camera picture to fit another size: the area filter's means, the black bars and
// the row order, judged on small pictures whose right answers can be worked out by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "camera/PictureScaler.h"

using namespace vistrel;

namespace {

// A bottom-up blue-green-red picture with rows padded to four bytes; value(x, y) gives the
// grey level of the pixel in column x, row y from the top.
template <typename F>
std::vector<uint8_t> greyPicture(int width, int height, F value) {
    const int stride = bitmapRowBytes(width);
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * height, 0xEE);  // padding never read
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bytes[static_cast<size_t>(height - 1 - y) * stride + x * 3];
            p[0] = p[1] = p[2] = static_cast<uint8_t>(value(x, y));
        }
    return bytes;
}

}  // namespace

TEST(PictureScaler, AreaMeansOfWholeBlocks) {
    // 6 x 4 down to 3 x 2 (the same shape): each output pixel is its 2 x 2 block's mean.
    const auto source = greyPicture(6, 4, [](int x, int y) { return x * 10 + y * 50; });
    std::vector<uint32_t> words(3 * 2, 0xDEADBEEF);
    PictureScaler scaler;
    scaler.toWords(source.data(), {6, 4}, bitmapRowBytes(6), words.data(), {3, 2}, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint32_t mean = (2 * x * 10 + 5 + 2 * y * 50 + 25);  // (a + a + 10 + ...) / 4, rounded
            const uint32_t expected = mean | (mean << 8) | (mean << 16);
            EXPECT_EQ(words[y * 3 + x], expected) << x << "," << y;
        }
}

TEST(PictureScaler, WiderPictureGetsBlackBarsAboveAndBelowInEitherRowOrder) {
    // 8 x 2, all white, into 4 x 4: placed as 4 x 1 at row 1 from the top.
    const auto source = greyPicture(8, 2, [](int, int) { return 255; });
    for (bool topRowFirst : {true, false}) {
        SCOPED_TRACE(topRowFirst);
        std::vector<uint32_t> words(16, 0x12345678);
        PictureScaler scaler;
        scaler.toWords(source.data(), {8, 2}, bitmapRowBytes(8), words.data(), {4, 4}, topRowFirst);
        for (int y = 0; y < 4; ++y) {
            const int memoryRow = topRowFirst ? y : 3 - y;
            const uint32_t expected = y == 1 ? 0xFFFFFF : 0;
            for (int x = 0; x < 4; ++x) EXPECT_EQ(words[memoryRow * 4 + x], expected) << x << "," << y;
        }
    }
}

TEST(PictureScaler, PreviewBytesAreBottomUpAndScalingUpRepeatsPixels) {
    // 2 x 1 (black, white) into a 4 x 2 preview: two columns each, no bars.
    const auto source = greyPicture(2, 1, [](int x, int) { return x * 255; });
    std::vector<uint8_t> preview(4 * 3 * 2, 0x77);
    PictureScaler scaler;
    scaler.toBgr(source.data(), {2, 1}, bitmapRowBytes(2), preview.data(), {4, 2}, 12);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(preview[row * 12 + x * 3], x < 2 ? 0 : 255) << x << "," << row;
}

TEST(PictureScaler, SameSizeIsAPlainConversionOfEachColour) {
    // One red, one green, one blue pixel in a row whose padding must not leak in.
    std::vector<uint8_t> source = {0, 0, 200, 0, 150, 0, 100, 0, 0, 0xEE, 0xEE, 0xEE};
    std::vector<uint32_t> words(3);
    PictureScaler scaler;
    scaler.toWords(source.data(), {3, 1}, 12, words.data(), {3, 1}, true);
    EXPECT_EQ(words, (std::vector<uint32_t>{0xC80000, 0x009600, 0x000064}));
}
