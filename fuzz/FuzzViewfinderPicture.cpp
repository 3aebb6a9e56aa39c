// A viewfinder picture of any bytes, in a buffer of exactly its size: it is either refused with
// the frame store untouched, or its 320 x 240 pixels land in the preview unchanged and in the
// engine's words as 0x00RRGGBB. In the camera's own-size format any size the header claims is
// taken only when its pixels lie inside the buffer; a pair's 320 x 240 part is taken as it is
// and its own-size part is bare headers or whole. The recording buffer always matches the size
// it is said to have.
#include "app/AppSettings.h"
#include "app/ByteOrder.h"
#include "camera/CameraConnection.h"
#include "camera/FrameStore.h"
#include "camera/sdk/CameraSdk.h"
#include "fuzz/FuzzFile.h"
#include "tests/support/FakeView.h"

#include <cstring>
#include <memory>

using namespace vistrel;

namespace {

constexpr uint8_t kUntouched = 0xA5;

struct Harness {
    test::FakeView view;
    AppSettings settings;
    FrameStore frames;
    CameraConnection connection{view, settings, frames};
};

void markUntouched(FrameStore& frames) {
    std::memset(frames.previewBitmap.get(), kUntouched, FrameStore::kPreviewBytes);
    std::memset(frames.pixels.get(), kUntouched, FrameStore::kPixelBytes);
}

bool untouched(const FrameStore& frames) {
    const uint8_t* preview = frames.previewBitmap.get();
    const auto* pixels = reinterpret_cast<const uint8_t*>(frames.pixels.get());
    for (int i = 0; i < FrameStore::kPreviewBytes; ++i)
        if (preview[i] != kUntouched) return false;
    for (int i = 0; i < FrameStore::kPixelBytes; ++i)
        if (pixels[i] != kUntouched) return false;
    return true;
}

// The accepted picture's pixels, bottom row first, 960 bytes a row: the preview holds them as
// they are, and each word is the same pixel as 0x00RRGGBB in the engine's row order.
void checkAccepted(const FrameStore& frames, const uint8_t* image, bool topRowFirst) {
    fuzz::require(std::memcmp(frames.previewBitmap.get(), image, FrameStore::kPreviewBytes) == 0,
                  "the preview differs from the picture's pixels");
    for (int row = 0; row < FrameStore::kHeight; ++row) {
        const int sourceRow = topRowFirst ? FrameStore::kHeight - 1 - row : row;
        for (int x = 0; x < FrameStore::kWidth; ++x) {
            const uint8_t* bgr = image + sourceRow * FrameStore::kPreviewStride + x * 3;
            const uint32_t expected = static_cast<uint32_t>(bgr[2]) << 16 | bgr[1] << 8 | bgr[0];
            fuzz::require(frames.pixels[row * FrameStore::kWidth + x] == expected, "a converted word is wrong");
        }
    }
}

// The size an accepted own-size header claims lies within the program's limits, and when
// `withPixels` its pixels lie inside the `size` bytes.
void checkClaimed(const uint8_t* header, size_t size, bool withPixels) {
    fuzz::require(size >= 54, "a picture shorter than its header was accepted");
    const uint64_t width = readLe32(header + 18), height = readLe32(header + 22);
    fuzz::require(
        width >= 1 && height >= 1 && width <= PictureSize::kLargestSide && height <= PictureSize::kLargestSide,
        "a picture of an impossible size was accepted");
    if (!withPixels) return;
    const uint64_t offset = readLe32(header + 10);
    const uint64_t pixelBytes = ((width * 3 + 3) & ~uint64_t(3)) * height;
    fuzz::require(offset <= size && size - offset >= pixelBytes,
                  "a picture whose pixels leave the buffer was accepted");
}

void checkRecordingBuffer(const FrameStore& frames) {
    fuzz::require(
        frames.recordingPixels.size() == static_cast<size_t>(frames.recordingSize.width) * frames.recordingSize.height,
        "the recording buffer does not match its size");
}

// An own-size picture: refused, or its claimed pixels lie inside the buffer. Either way the
// recording buffer holds exactly the words its size says.
int checkOwnSize(const FrameStore& frames, const uint8_t* header, size_t size) {
    checkRecordingBuffer(frames);
    if (untouched(frames)) return 0;
    checkClaimed(header, size, true);
    return 0;
}

// A pair: refused, or its 320 x 240 part lands in the preview as it is, and its own-size part
// is either bare headers or headers with their pixels inside the buffer.
int checkPair(const FrameStore& frames, const uint8_t* pair, size_t size, bool topRowFirst) {
    checkRecordingBuffer(frames);
    if (untouched(frames)) return 0;
    constexpr size_t kPreviewPart = 54 + FrameStore::kPreviewBytes;
    fuzz::require(size >= kPreviewPart + 54, "a pair shorter than its two headers was accepted");
    fuzz::require(readLe32(pair + 18) == 320 && readLe32(pair + 22) == 240,
                  "a pair's preview of another size was accepted");
    const uint32_t offset = readLe32(pair + 10);
    fuzz::require(offset <= kPreviewPart && kPreviewPart - offset >= FrameStore::kPreviewBytes,
                  "a pair's preview pixels leave their part");
    checkAccepted(frames, pair + offset, topRowFirst);
    checkClaimed(pair + kPreviewPart, size - kPreviewPart, size - kPreviewPart != 54);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1) return 0;
    // The first byte picks the row order the settings ask for and the picture's format; the
    // rest is the picture.
    harness.settings.codec_type = data[0] & 1;
    const bool pair = (data[0] & 4) != 0;
    const bool ownSize = !pair && (data[0] & 2) != 0;
    harness.settings.picture_size = ownSize ? kPictureSizeCamera : kPictureSizeClassic;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size - 1]);  // exactly the picture's size
    std::memcpy(buffer.get(), data + 1, size - 1);

    if (pair) harness.settings.picture_size = (data[0] & 2) ? kPictureSizeCamera : kPictureSizeClassic;
    const uint32_t format = pair      ? kCdViewfinderFormatBmpPair
                            : ownSize ? kCdViewfinderFormatBmpOwnSize
                                      : kCdViewfinderFormatBmp;

    markUntouched(harness.frames);
    CameraConnection::onViewfinderFrame(buffer.get(), static_cast<uint32_t>(size - 1), format,
                                        reinterpret_cast<CdContext>(&harness.connection));
    if (pair) return checkPair(harness.frames, buffer.get(), size - 1, harness.settings.codec_type == 0);
    if (ownSize) return checkOwnSize(harness.frames, buffer.get(), size - 1);
    if (untouched(harness.frames)) return 0;  // refused

    fuzz::require(size - 1 >= 54, "a picture shorter than its header was accepted");
    const uint8_t* header = buffer.get();
    fuzz::require(readLe32(header + 18) == 320 && readLe32(header + 22) == 240,
                  "a picture of another size was accepted");
    const uint32_t offset = readLe32(header + 10);
    fuzz::require(offset <= size - 1 && size - 1 - offset >= FrameStore::kPreviewBytes,
                  "a picture whose pixels leave the buffer was accepted");
    checkAccepted(harness.frames, header + offset, harness.settings.codec_type == 0);
    return 0;
}
