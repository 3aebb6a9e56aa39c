#pragma once

#include <cstdint>

namespace vistrel {

// The 14-byte file header and 40-byte info header in front of the uncompressed bitmap
// pictures that the camera drivers send and the viewfinder callback takes in.
inline constexpr int kBitmapHeaderBytes = 54;

// Byte positions of the fields that are written or checked.
namespace bitmap_field {
inline constexpr int kFileBytes = 2;
inline constexpr int kPixelOffset = 10;
inline constexpr int kInfoBytes = 14;
inline constexpr int kWidth = 18;
inline constexpr int kHeight = 22;  // positive: bottom row first
inline constexpr int kPlanes = 26;
inline constexpr int kBitCount = 28;
inline constexpr int kCompression = 30;  // 0: uncompressed
inline constexpr int kImageBytes = 34;
inline constexpr int kXPixelsPerMetre = 38;
inline constexpr int kYPixelsPerMetre = 42;
}  // namespace bitmap_field

// Writes both headers for `width` x `height` x `bits` pixels whose `imageBytes` bytes follow
// them, bottom row first, into the first 54 bytes of `out`.
void writeBitmapHeaders(uint8_t* out, int width, int height, int bits, uint32_t imageBytes);

// Where the pixels start in a picture of `size` bytes when it is an uncompressed, bottom-up
// `width` x `height` x `bits` bitmap whose rows (padded to 4 bytes) lie wholly inside it;
// 0 for anything else, a short or hostile header among them.
uint32_t bitmapPixelOffset(const uint8_t* picture, uint32_t size, int width, int height, int bits);

// The width and height a header of `size` bytes claims, both 0 when it is shorter than a
// header or a side is below 1 or above `largestSide`. Only the header is read: what it
// claims must still pass bitmapPixelOffset.
void bitmapClaimedSize(const uint8_t* picture, uint32_t size, int largestSide, int& width, int& height);

}  // namespace vistrel
