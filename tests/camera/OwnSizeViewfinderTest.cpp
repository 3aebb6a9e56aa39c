// Pictures at the camera's own size: the preview still gets its 320 x 240 picture, a recording
// at another size gets its own, and no header, however it lies, makes the viewfinder read or
// write outside the buffers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/ByteOrder.h"
#include "camera/PictureScaler.h"
#include "camera/sdk/BitmapHeader.h"
#include "tests/camera/CameraFixture.h"

namespace vistrel {
namespace {

// A bitmap file image of `width` x `height` whose upper half is white and lower half black.
std::vector<uint8_t> halfWhite(int width, int height) {
    const int stride = bitmapRowBytes(width);
    std::vector<uint8_t> picture(54 + static_cast<size_t>(stride) * height, 0);
    writeBitmapHeaders(picture.data(), width, height, 24, static_cast<uint32_t>(stride * height));
    for (int row = height - height / 2; row < height; ++row)  // bottom-up: the upper rows come last
        std::memset(&picture[54 + static_cast<size_t>(row) * stride], 0xFF, static_cast<size_t>(width) * 3);
    return picture;
}

class OwnSizeViewfinderTest : public test::CameraConnectionFixture {
protected:
    void SetUp() override {
        CameraConnectionFixture::SetUp();
        settings.picture_size = kPictureSizeCamera;
        makeConnection();
    }
    CdResult feed(const std::vector<uint8_t>& picture, uint32_t format = kCdViewfinderFormatBmpOwnSize) {
        // A buffer of exactly the picture's size, so that a read past it is a read past the buffer.
        auto exact = std::make_unique<uint8_t[]>(picture.size());
        std::memcpy(exact.get(), picture.data(), picture.size());
        return CameraConnection::onViewfinderFrame(exact.get(), static_cast<uint32_t>(picture.size()), format,
                                                   connection->context());
    }
    // What a real camera's driver sends: its 320 x 240 picture, then the own-size picture's
    // headers and, when `whole`, its pixels.
    static std::vector<uint8_t> pair(const std::vector<uint8_t>& preview, const std::vector<uint8_t>& own, bool whole) {
        std::vector<uint8_t> bytes = preview;
        bytes.insert(bytes.end(), own.begin(), whole ? own.end() : own.begin() + 54);
        return bytes;
    }
    // What a recording's Start does to the store at the camera's size.
    void holdRecordingSize(PictureSize size) {
        frames.recordingSizeHeld = true;
        frames.recordingSize = size;
        frames.recordingPixels.assign(static_cast<size_t>(size.width) * size.height, 0x123456);
    }
    // The grey level of the preview's pixel at column x, row y from the top.
    int previewAt(int x, int y) const {
        return frames.previewBitmap[static_cast<size_t>(239 - y) * FrameStore::kPreviewStride + x * 3];
    }
};

TEST_F(OwnSizeViewfinderTest, PreviewFitsThePictureAndTheRecordingGetsItWhole) {
    ASSERT_EQ(feed(halfWhite(1024, 680)), 0u);
    EXPECT_EQ(frames.cameraSize, (PictureSize{1024, 680}));
    // 1024 x 680 shows as 320 x 213 from row 13: black bars above and below, no stretching.
    EXPECT_EQ(previewAt(160, 5), 0);
    EXPECT_EQ(previewAt(160, 20), 255);
    EXPECT_EQ(previewAt(160, 200), 0);
    EXPECT_EQ(previewAt(160, 236), 0);
    // The engine's 320 x 240 words follow the preview (top row first for the internal encoder).
    EXPECT_EQ(frames.pixels[20 * 320 + 160], 0xFFFFFFu);
    EXPECT_EQ(frames.pixels[5 * 320 + 160], 0u);
    // The recording's buffer holds the picture at its own size.
    ASSERT_EQ(frames.recordingSize, (PictureSize{1024, 680}));
    ASSERT_EQ(frames.recordingPixels.size(), 1024u * 680u);
    EXPECT_EQ(frames.recordingPixels[0], 0xFFFFFFu);
    EXPECT_EQ(frames.recordingPixels[339 * 1024 + 1023], 0xFFFFFFu);
    EXPECT_EQ(frames.recordingPixels[340 * 1024], 0u);
}

TEST_F(OwnSizeViewfinderTest, AHeldRecordingSizeTakesOtherSizesScaledIn) {
    feed(halfWhite(1024, 680));
    frames.recordingSizeHeld = true;  // what a running recording does
    // The mode dial turned: 4:3 pictures come in, narrower than the recording's shape.
    ASSERT_EQ(feed(halfWhite(640, 480)), 0u);
    EXPECT_EQ(frames.cameraSize, (PictureSize{640, 480}));
    ASSERT_EQ(frames.recordingSize, (PictureSize{1024, 680}));
    ASSERT_EQ(frames.recordingPixels.size(), 1024u * 680u);
    // Placed as 907 x 680 from column 58: black at the sides, the picture's halves inside.
    EXPECT_EQ(frames.recordingPixels[10 * 1024 + 20], 0u);
    EXPECT_EQ(frames.recordingPixels[10 * 1024 + 512], 0xFFFFFFu);
    EXPECT_EQ(frames.recordingPixels[600 * 1024 + 512], 0u);
    // Once the recording has ended, the buffer follows the camera's size again.
    frames.recordingSizeHeld = false;
    feed(halfWhite(640, 480));
    EXPECT_EQ(frames.recordingSize, (PictureSize{640, 480}));
    EXPECT_EQ(frames.recordingPixels.size(), 640u * 480u);
}

TEST_F(OwnSizeViewfinderTest, AClassicChoiceKeepsNoRecordingBuffer) {
    settings.picture_size = kPictureSizeClassic;
    feed(halfWhite(1024, 680));
    EXPECT_TRUE(frames.recordingPixels.empty());
    EXPECT_EQ(previewAt(160, 20), 255);  // the preview still shows the picture
}

TEST_F(OwnSizeViewfinderTest, LyingOrImpossibleHeadersAreDroppedWithoutTouchingTheStore) {
    const std::vector<uint8_t> good = halfWhite(1024, 680);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"claims more rows than it holds", [](auto& p) { writeLe32(&p[22], 681); }},
        {"claims a wider picture", [](auto& p) { writeLe32(&p[18], 1100); }},
        {"claims more rows, byte count to match",
         [](auto& p) {
             writeLe32(&p[22], 2000);
             writeLe32(&p[34], 3072 * 2000);
         }},
        {"zero width", [](auto& p) { writeLe32(&p[18], 0); }},
        {"zero height", [](auto& p) { writeLe32(&p[22], 0); }},
        {"huge width", [](auto& p) { writeLe32(&p[18], 100000); }},
        {"width that wraps the row size", [](auto& p) { writeLe32(&p[18], 0x55555556u); }},
        {"top-down rows", [](auto& p) { writeLe32(&p[22], static_cast<uint32_t>(-680)); }},
        {"cut short by a byte", [](auto& p) { p.resize(p.size() - 1); }},
        {"only the headers", [](auto& p) { p.resize(54); }},
        {"fewer bytes than the headers", [](auto& p) { p.resize(30); }},
        {"offset past the end", [](auto& p) { writeLe32(&p[10], static_cast<uint32_t>(p.size())); }},
        {"32 bits per pixel", [](auto& p) { p[28] = 32; }},
    };
    feed(halfWhite(640, 424));  // the store holds a picture of another size
    const std::vector<uint8_t> preview(frames.previewBitmap.get(),
                                       frames.previewBitmap.get() + FrameStore::kPreviewBytes);
    const std::vector<uint32_t> recording = frames.recordingPixels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        EXPECT_EQ(feed(bad), 0u);
        EXPECT_EQ(frames.cameraSize, (PictureSize{640, 424}));
        EXPECT_TRUE(std::equal(preview.begin(), preview.end(), frames.previewBitmap.get()));
        EXPECT_EQ(frames.recordingPixels, recording);
    }
}

TEST_F(OwnSizeViewfinderTest, ASizeChangingWithEveryPictureStaysInsideTheBuffers) {
    const PictureSize sizes[] = {{1024, 680}, {2, 2}, {1, 1}, {8192, 1}, {1, 4000}, {641, 427}, {320, 240}, {322, 241}};
    for (int round = 0; round < 2; ++round) {
        frames.recordingSizeHeld = round == 1;
        for (const PictureSize& s : sizes) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " held " << round);
            ASSERT_EQ(feed(halfWhite(s.width, s.height)), 0u);
            EXPECT_EQ(frames.cameraSize, s);
            // Whatever came, the buffer and its size agree.
            EXPECT_EQ(frames.recordingPixels.size(),
                      static_cast<size_t>(frames.recordingSize.width) * frames.recordingSize.height);
        }
    }
}

// A 320 x 240 bitmap file image of one grey level.
std::vector<uint8_t> grey(uint8_t level) {
    std::vector<uint8_t> picture = halfWhite(320, 240);
    std::fill(picture.begin() + 54, picture.end(), level);
    return picture;
}

// Pairs: the preview is the driver's own 320 x 240 picture, byte for byte; the whole picture
// is asked for only while a recording at the camera's size runs, and until it comes the
// recording gets the preview scaled up.
TEST_F(OwnSizeViewfinderTest, PairsGiveThePreviewAsSentAndAskForTheWholePictureOnlyWhileRecording) {
    const std::vector<uint8_t> preview = grey(0x80), own = halfWhite(1024, 680);
    const auto previewIsSent = [&] {
        return std::equal(preview.begin() + 54, preview.end(), frames.previewBitmap.get());
    };
    // Connected, no recording: the size is known, nothing is asked for, no recording buffer.
    EXPECT_EQ(feed(pair(preview, own, false), kCdViewfinderFormatBmpPair), 0u);
    EXPECT_EQ(frames.cameraSize, (PictureSize{1024, 680}));
    EXPECT_TRUE(previewIsSent());
    EXPECT_EQ(frames.pixels[120 * 320 + 160], 0x808080u);
    EXPECT_TRUE(frames.recordingPixels.empty());

    // A recording starts: the next answer asks; the picture in between is the preview scaled up.
    holdRecordingSize({1024, 680});
    EXPECT_EQ(feed(pair(preview, own, false), kCdViewfinderFormatBmpPair), kCdViewfinderAskOwnSize);
    // (the 4:3 preview fits 907 x 680 from column 58, between black bars)
    EXPECT_EQ(frames.recordingPixels[340 * 1024 + 512], 0x808080u);
    EXPECT_EQ(frames.recordingPixels[340 * 1024 + 20], 0u);

    // The whole picture comes: the recording gets it, the preview stays the driver's.
    EXPECT_EQ(feed(pair(preview, own, true), kCdViewfinderFormatBmpPair), kCdViewfinderAskOwnSize);
    EXPECT_TRUE(previewIsSent());
    EXPECT_EQ(frames.recordingPixels[0], 0xFFFFFFu);
    EXPECT_EQ(frames.recordingPixels[600 * 1024 + 512], 0u);

    // The recording ended: no more asking, and the buffer goes with the next picture.
    frames.recordingSizeHeld = false;
    EXPECT_EQ(feed(pair(preview, own, true), kCdViewfinderFormatBmpPair), 0u);
    EXPECT_EQ(feed(pair(preview, own, false), kCdViewfinderFormatBmpPair), 0u);
    EXPECT_TRUE(frames.recordingPixels.empty());

    // At 320 x 240 a held recording size never exists, so nothing is ever asked for.
    settings.picture_size = kPictureSizeClassic;
    EXPECT_EQ(feed(pair(preview, own, true), kCdViewfinderFormatBmpPair), 0u);
    EXPECT_TRUE(frames.recordingPixels.empty());
}

TEST_F(OwnSizeViewfinderTest, AtTheClassicSizeTheViewfinderAloneAsksForTheWholePictureWhileItWantsIt) {
    settings.picture_size = kPictureSizeClassic;
    const std::vector<uint8_t> preview = grey(0x80), own = halfWhite(1024, 680);
    frames.viewfinderPictureWanted = true;
    EXPECT_EQ(feed(pair(preview, own, false), kCdViewfinderFormatBmpPair), kCdViewfinderAskOwnSize);
    EXPECT_TRUE(frames.viewfinderPicture.empty());
    EXPECT_EQ(feed(pair(preview, own, true), kCdViewfinderFormatBmpPair), kCdViewfinderAskOwnSize);
    // The viewfinder has the camera's bytes; the recording's pictures stay the 320 x 240 preview.
    EXPECT_EQ(frames.viewfinderPictureSize, (PictureSize{1024, 680}));
    EXPECT_TRUE(std::equal(own.begin() + 54, own.end(), frames.viewfinderPicture.begin()));
    EXPECT_TRUE(frames.recordingPixels.empty());
    EXPECT_EQ(frames.pixels[120 * 320 + 160], 0x808080u);
    // No longer wanted: nothing asked for, nothing more kept.
    frames.viewfinderPictureWanted = false;
    const uint64_t kept = frames.viewfinderPictureCount;
    EXPECT_EQ(feed(pair(preview, own, true), kCdViewfinderFormatBmpPair), 0u);
    EXPECT_EQ(frames.viewfinderPictureCount, kept);
}

TEST_F(OwnSizeViewfinderTest, MalformedPairsAreDroppedWithoutTouchingTheStore) {
    const std::vector<uint8_t> preview = grey(0x40), own = halfWhite(1024, 680);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"the preview alone", [](auto& p) { p.resize(54 + 320 * 240 * 3); }},
        {"the preview cut short", [](auto& p) { p.resize(1000); }},
        {"a preview of another size", [](auto& p) { writeLe32(&p[18], 321); }},
        {"own-size headers cut short", [](auto& p) { p.resize(54 + 320 * 240 * 3 + 30); }},
        {"whole picture short by a byte", [](auto& p) { p.resize(p.size() - 1); }},
        {"own size zero", [](auto& p) { writeLe32(&p[54 + 320 * 240 * 3 + 18], 0); }},
        {"own size huge", [](auto& p) { writeLe32(&p[54 + 320 * 240 * 3 + 22], 100000); }},
        {"own size lies about the pixels that follow", [](auto& p) { writeLe32(&p[54 + 320 * 240 * 3 + 22], 679); }},
    };
    holdRecordingSize({1024, 680});
    feed(pair(grey(0x80), halfWhite(640, 424), true), kCdViewfinderFormatBmpPair);
    const std::vector<uint8_t> before(frames.previewBitmap.get(),
                                      frames.previewBitmap.get() + FrameStore::kPreviewBytes);
    const std::vector<uint32_t> recording = frames.recordingPixels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = pair(preview, own, true);
        c.spoil(bad);
        EXPECT_EQ(feed(bad, kCdViewfinderFormatBmpPair), 0u);
        EXPECT_EQ(frames.cameraSize, (PictureSize{640, 424}));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), frames.previewBitmap.get()));
        EXPECT_EQ(frames.recordingPixels, recording);
    }
}

}  // namespace
}  // namespace vistrel
