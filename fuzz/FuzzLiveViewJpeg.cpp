// A live-view picture of any bytes from a real camera: it is either refused, or becomes exactly
// one 320 x 240, 24-bit bitmap picture with the JPEG placed inside the frame and black around it,
// and as a pair that picture followed by the JPEG's own-size headers and, when asked, its pixels.
#include "app/ByteOrder.h"
#include "camera/sdk/gphoto/LiveViewPicture.h"
#include "fuzz/FuzzFile.h"

#include <cstring>
#include <memory>

using namespace vistrel;

namespace {

void checkBitmap(const LiveViewPicture& picture) {
    const uint8_t* bitmap = picture.bitmap();
    fuzz::require(picture.bitmapSize() == LiveViewPicture::kBytes, "a picture is not 320 x 240 x 3 bytes");
    fuzz::require(bitmap[0] == 'B' && bitmap[1] == 'M', "a picture lacks its bitmap header");
    fuzz::require(readLe32(bitmap + 18) == 320 && readLe32(bitmap + 22) == 240 && bitmap[28] == 24,
                  "a picture's header gives another size or depth");
    fuzz::require(readLe32(bitmap + 10) == 54, "a picture's pixels are not where its header says");

    const LiveViewPicture::Placement p = picture.placement();
    fuzz::require(p.width > 0 && p.height > 0 && p.x >= 0 && p.y >= 0 && p.x + p.width <= 320 && p.y + p.height <= 240,
                  "a picture is placed outside the frame");
    fuzz::require(p.width == 320 || p.height == 240, "a picture fills neither the width nor the height");
    // Outside the placement the frame is black (rows are stored bottom first).
    const uint8_t* pixels = bitmap + 54;
    for (int row = 0; row < 240; ++row) {
        const int top = 239 - row;
        const bool rowInside = top >= p.y && top < p.y + p.height;
        for (int x = 0; x < 320; ++x) {
            if (rowInside && x >= p.x && x < p.x + p.width) continue;
            const uint8_t* bgr = pixels + row * 960 + x * 3;
            fuzz::require(bgr[0] == 0 && bgr[1] == 0 && bgr[2] == 0, "a bar around the picture is not black");
        }
    }
}

// A pair: the preview part is the 320 x 240 picture decode() made, byte for byte, then the
// headers of the JPEG's own size, then its pixels when they were asked for.
void checkPair(const LiveViewPicture& picture, bool whole) {
    const uint8_t* pair = picture.pair();
    fuzz::require(std::memcmp(pair, picture.bitmap(), LiveViewPicture::kBytes) == 0,
                  "a pair's preview differs from the 320 x 240 picture");
    const uint8_t* own = pair + LiveViewPicture::kBytes;
    const uint64_t width = readLe32(own + 18), height = readLe32(own + 22);
    fuzz::require(width >= 1 && height >= 1 && width <= 8192 && height <= 8192 && own[28] == 24,
                  "a pair's own size is impossible");
    const uint64_t imageBytes = ((width * 3 + 3) & ~uint64_t(3)) * height;
    fuzz::require(readLe32(own + 34) == imageBytes && readLe32(own + 10) == 54,
                  "a pair's own-size header does not describe its pixels");
    fuzz::require(picture.pairSize() == LiveViewPicture::kBytes + 54 + (whole ? imageBytes : 0),
                  "a pair's length does not match what was asked for");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LiveViewPicture picture;
    std::unique_ptr<uint8_t[]> jpeg(new uint8_t[size]);  // exactly the picture's size
    if (size != 0) std::memcpy(jpeg.get(), data, size);
    if (picture.decode(jpeg.get(), size)) checkBitmap(picture);
    // The same JPEG as a pair, with the preview alone and then decoded whole.
    for (const bool whole : {false, true})
        if (picture.decodePair(jpeg.get(), size, whole)) checkPair(picture, whole);
    return 0;
}
