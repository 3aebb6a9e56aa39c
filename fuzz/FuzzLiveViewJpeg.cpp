// A live-view picture of any bytes from a real camera: it is either refused, or becomes exactly
// one 320 x 240, 24-bit bitmap picture with the JPEG placed inside the frame and black around it.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LiveViewPicture picture;
    std::unique_ptr<uint8_t[]> jpeg(new uint8_t[size]);  // exactly the picture's size
    if (size != 0) std::memcpy(jpeg.get(), data, size);
    if (picture.decode(jpeg.get(), size)) checkBitmap(picture);
    return 0;
}
