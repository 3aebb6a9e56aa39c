/*
 * Fills in and checks bitmap headers by fixed byte positions instead of overlaying a struct, and
 * keeps no state between calls. When the size of a picture is not known beforehand,
 * bitmapClaimedSize gives the sides its header states, and bitmapPixelOffset then holds the whole
 * header and the buffer's length against them.
 */
#include "camera/sdk/BitmapHeader.h"

#include <cstring>

#include "app/ByteOrder.h"

namespace vistrel {

namespace {

constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kSeventyTwoDpi = 2835;  // pixels per metre

// Rows are padded to whole 32-bit words.
uint32_t rowBytes(int width, int bits) {
    // Rounds the row up to full words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    return (static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31) / 32 * 4;
}

}  // namespace

void writeBitmapHeaders(uint8_t* out, int width, int height, int bits, uint32_t imageBytes) {
    using namespace bitmap_field;
    // The reserved and colour-count fields are not written below and must be 0.
    std::memset(out, 0, kBitmapHeaderBytes);
    out[0] = 'B';
    out[1] = 'M';
    writeLe32(out + kFileBytes, kBitmapHeaderBytes + imageBytes);
    writeLe32(out + kPixelOffset, kBitmapHeaderBytes);
    writeLe32(out + kInfoBytes, kInfoHeaderBytes);
    writeLe32(out + kWidth, static_cast<uint32_t>(width));
    writeLe32(out + kHeight, static_cast<uint32_t>(height));
    writeLe16(out + kPlanes, 1);
    writeLe16(out + kBitCount, static_cast<uint16_t>(bits));
    writeLe32(out + kCompression, 0);
    writeLe32(out + kImageBytes, imageBytes);
    writeLe32(out + kXPixelsPerMetre, kSeventyTwoDpi);
    writeLe32(out + kYPixelsPerMetre, kSeventyTwoDpi);
}

uint32_t bitmapPixelOffset(const uint8_t* picture, uint32_t size, int width, int height, int bits) {
    using namespace bitmap_field;
    if (!picture || size < kBitmapHeaderBytes) return 0;
    if (readLe32(picture + kWidth) != static_cast<uint32_t>(width)) return 0;
    // A top-down bitmap stores a negative height, which never matches a positive `height` here.
    if (readLe32(picture + kHeight) != static_cast<uint32_t>(height)) return 0;
    if (readLe16(picture + kBitCount) != bits || readLe32(picture + kCompression) != 0) return 0;
    const uint32_t imageBytes = rowBytes(width, bits) * static_cast<uint32_t>(height);
    if (readLe32(picture + kImageBytes) != imageBytes) return 0;
    const uint32_t offset = readLe32(picture + kPixelOffset);
    // `offset > size` is tested before the subtraction, which would otherwise wrap around.
    if (offset < kBitmapHeaderBytes || offset > size || size - offset < imageBytes) return 0;
    return offset;
}

void bitmapClaimedSize(const uint8_t* picture, uint32_t size, int largestSide, int& width, int& height) {
    width = height = 0;
    if (!picture || size < kBitmapHeaderBytes) return;
    const uint32_t w = readLe32(picture + bitmap_field::kWidth);
    const uint32_t h = readLe32(picture + bitmap_field::kHeight);
    // Compared unsigned, so a stored height of -240 counts as 4294967056 and is refused.
    if (w < 1 || h < 1 || w > static_cast<uint32_t>(largestSide) || h > static_cast<uint32_t>(largestSide)) return;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

}  // namespace vistrel
