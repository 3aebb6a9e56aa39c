#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/ByteOrder.h"
#include "camera/PixelConversion.h"
#include "camera/ViewfinderDisplay.h"
#include "camera/sdk/BitmapHeader.h"
#include "camera/sdk/SimulatedCamera.h"
#include "tests/camera/CameraFixture.h"
#include "tests/support/Watchdog.h"

namespace vistrel {
namespace {

using Ctl = SimulatedCameraControl;
using namespace std::chrono_literals;

// The word a test picture carries at column x of bitmap row i (row 0 is the bottom row).
uint32_t wordAt(int x, int i) { return static_cast<uint32_t>((x & 0xFF) | i << 8 | ((x >> 8) + 0x10) << 16); }

// A bitmap file image whose pixels start at `offset`, in a buffer of exactly its size.
std::vector<uint8_t> testPicture(uint32_t offset = 54) {
    std::vector<uint8_t> picture(offset + FrameStore::kPreviewBytes, 0xEE);
    writeBitmapHeaders(picture.data(), 320, 240, 24, FrameStore::kPreviewBytes);
    writeLe32(&picture[10], offset);
    for (int i = 0; i < 240; ++i)
        for (int x = 0; x < 320; ++x) {
            uint32_t w = wordAt(x, i);
            uint8_t* p = &picture[offset + i * 960 + x * 3];
            p[0] = static_cast<uint8_t>(w), p[1] = static_cast<uint8_t>(w >> 8), p[2] = static_cast<uint8_t>(w >> 16);
        }
    return picture;
}

using test::Watchdog;

class ViewfinderTest : public test::CameraConnectionFixture {
protected:
    void SetUp() override {
        CameraConnectionFixture::SetUp();
        makeConnection();
    }
    CdResult feed(const std::vector<uint8_t>& picture, uint32_t format = 1) {
        return CameraConnection::onViewfinderFrame(picture.data(), static_cast<uint32_t>(picture.size()), format,
                                                   connection->context());
    }
};

TEST_F(ViewfinderTest, RowOrderFollowsTheCodecTypeOfEachPicture) {
    for (uint32_t offset : {54u, 1078u}) {  // a header followed by a palette-sized gap too
        std::vector<uint8_t> picture = testPicture(offset);
        // Only 1 is the external codec: any other stored value records through the internal
        // encoder, and the picture must lie as that encoder expects it.
        for (int codecType : {0, 1, 2, -1}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " codec_type " << codecType);
            settings.codec_type = codecType;
            const bool topFirst = codecType != 1;
            std::fill_n(frames.pixels.get(), FrameStore::kPixelCount, 0xFFFFFFFFu);
            EXPECT_EQ(feed(picture), 0u);
            const uint32_t* px = frames.pixels.get();
            // Top row first for the internal encoder, the bitmap's bottom row first otherwise.
            for (int r : {0, 1, 119, 238, 239})
                for (int x : {0, 1, 2, 3, 4, 255, 256, 318, 319}) {
                    int bitmapRow = topFirst ? 239 - r : r;
                    ASSERT_EQ(px[r * 320 + x], wordAt(x, bitmapRow)) << "row " << r << " x " << x;
                }
            int wrong = 0;
            for (int r = 0; r < 240; ++r)
                for (int x = 0; x < 320; ++x) wrong += px[r * 320 + x] != wordAt(x, topFirst ? 239 - r : r);
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(std::memcmp(frames.previewBitmap.get(), picture.data() + offset, FrameStore::kPreviewBytes), 0)
                << "the preview keeps the camera's bytes unchanged";
        }
    }
}

// The vector path and the portable path agree on every pixel of a noisy picture, in both row
// orders; the row-order test above checks the path this processor takes.
TEST(PixelConversionTest, PortableAndVectorPathsAgree) {
    std::vector<uint8_t> bgr(FrameStore::kPreviewBytes);
    uint32_t seed = 12345;
    for (uint8_t& b : bgr) b = static_cast<uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
    std::vector<uint32_t> fast(FrameStore::kPixelCount), portable(FrameStore::kPixelCount);
    std::vector<uint8_t> preview(FrameStore::kPreviewBytes);
    for (bool topRowFirst : {true, false}) {
        copyAndConvertPreview(bgr.data(), preview.data(), fast.data(), topRowFirst);
        convertPreviewToPixelsPortable(bgr.data(), portable.data(), topRowFirst);
        EXPECT_EQ(fast, portable);
        EXPECT_EQ(preview, bgr);
        int row = topRowFirst ? 239 : 0;  // bitmap row 0 lands here
        const uint8_t* p = &bgr[317 * 3];
        EXPECT_EQ(portable[row * 320 + 317], p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16);
    }
}

// Nothing of a picture that does not fit its buffer, or is not 320 x 240 x 24, reaches the
// frame store; each buffer is exactly as long as stated, so an over-read is caught as well.
TEST_F(ViewfinderTest, MalformedPicturesAreDroppedWithoutTouchingTheFrameStore) {
    const std::vector<uint8_t> good = testPicture();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        uint32_t format = 1;
    } cases[] = {
        {"fewer bytes than the headers", [](auto& p) { p.resize(40); }},
        {"only the headers", [](auto& p) { p.resize(54); }},
        {"pixels cut short by one byte", [](auto& p) { p.resize(p.size() - 1); }},
        {"offset past the end", [](auto& p) { writeLe32(&p[10], static_cast<uint32_t>(p.size())); }},
        {"offset one byte too far", [](auto& p) { writeLe32(&p[10], 55); }},
        {"offset that wraps around", [](auto& p) { writeLe32(&p[10], 0xFFFFFFF0u); }},
        {"offset inside the headers", [](auto& p) { writeLe32(&p[10], 0); }},
        {"byte count too big", [](auto& p) { writeLe32(&p[34], 230400 * 2); }},
        {"byte count too small", [](auto& p) { writeLe32(&p[34], 230400 - 960); }},
        {"width 321", [](auto& p) { writeLe32(&p[18], 321); }},
        {"top-down rows", [](auto& p) { writeLe32(&p[22], static_cast<uint32_t>(-240)); }},
        {"32 bits per pixel", [](auto& p) { p[28] = 32; }},
        {"compressed", [](auto& p) { writeLe32(&p[30], 1); }},
        {"format 2", [](auto&) {}, 2},
    };
    std::fill_n(frames.pixels.get(), FrameStore::kPixelCount, 0xDEADBEEFu);
    std::fill_n(frames.previewBitmap.get(), FrameStore::kPreviewBytes, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        bad.shrink_to_fit();
        auto exact = std::make_unique<uint8_t[]>(bad.size());
        std::memcpy(exact.get(), bad.data(), bad.size());
        EXPECT_EQ(CameraConnection::onViewfinderFrame(exact.get(), static_cast<uint32_t>(bad.size()), c.format,
                                                      connection->context()),
                  0u);
        EXPECT_TRUE(std::all_of(frames.pixels.get(), frames.pixels.get() + FrameStore::kPixelCount,
                                [](uint32_t p) { return p == 0xDEADBEEFu; }));
        EXPECT_TRUE(std::all_of(frames.previewBitmap.get(), frames.previewBitmap.get() + FrameStore::kPreviewBytes,
                                [](uint8_t b) { return b == 0x5A; }));
    }
    EXPECT_EQ(CameraConnection::onViewfinderFrame(nullptr, 230454, 1, connection->context()), 0u);
    // The same store takes a good picture right after.
    feed(good);
    EXPECT_EQ(frames.pixels[0], wordAt(0, 239));
}

TEST_F(ViewfinderTest, PicturesFromTheCameraReachTheStoreAndThePreview) {
    Ctl::setPictureRate(0);  // only the pictures this test hands over
    connection->connect();
    ASSERT_TRUE(connection->viewfinderRunning());
    std::vector<uint8_t> picture = testPicture();
    ASSERT_TRUE(Ctl::deliverPicture(picture.data(), picture.size()));
    ASSERT_TRUE(
        view.waitFor([&] { return view.repaints == 1 && view.status[StatusPart::Viewfinder] == "VF: ~0.0 fps"; }));
    EXPECT_EQ(frames.pixels[0], wordAt(0, 239));

    // The simulated camera's own malformed pictures are ignored as well.
    Ctl::setPictureFault(PictureFault::Truncated);
    Ctl::setPictureRate(100);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(view.locked([&] { return view.repaints; }), 1);
    Ctl::setPictureFault(PictureFault::None);
    ASSERT_TRUE(view.waitFor([&] { return view.repaints > 3; }));
    {
        std::lock_guard lock(frames.mutex);  // pictures keep coming in on the camera's thread
        EXPECT_NE(frames.pixels[0], wordAt(0, 239));
    }

    connection->disconnect();
    EXPECT_TRUE(view.messages.empty());
}

class RateMeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        display.setClock([this] { return now; });
        running = true;
        now = 1'000'000'000;
        display.start();
    }
    void TearDown() override {
        running = false;
        display.join();
    }
    // Paints one picture `step` (100 ns units) after the previous clock reading.
    std::string paintAfter(int64_t step) {
        now += step;
        display.paintPicture();
        return view.status[StatusPart::Viewfinder];
    }

    test::FakeView view;
    FrameStore frames;
    std::atomic<bool> running{false};
    int arms = 0;
    ViewfinderDisplay display{frames, view, running, {[this] { ++arms; }, nullptr}};
    int64_t now = 0;
};

TEST_F(RateMeterTest, AveragesSinceStartThenOverTheLastFiftyToNinetyNinePictures) {
    const int64_t tenPerSecond = 1'000'000, fivePerSecond = 2'000'000;
    EXPECT_EQ(paintAfter(tenPerSecond), "VF: ~0.0 fps") << "the first picture";
    EXPECT_EQ(paintAfter(tenPerSecond), "VF: ~5.0 fps");  // 1 picture over 0.2 s
    for (int i = 3; i < 100; ++i) paintAfter(tenPerSecond);
    EXPECT_EQ(frames.frameCounter, 99u);
    EXPECT_EQ(paintAfter(tenPerSecond), "VF: ~9.9 fps");  // 99 pictures over 10 s
    EXPECT_EQ(frames.frameCounter, 50u) << "the window moved at the 100th picture";
    EXPECT_EQ(paintAfter(tenPerSecond), "VF: ~9.8 fps");  // 50 pictures since the 50th, 5.1 s ago

    // The camera slows to 5 per second: the window shows it long before an average since start would.
    for (int i = 102; i < 150; ++i) paintAfter(fivePerSecond);
    EXPECT_EQ(paintAfter(fivePerSecond), "VF: ~6.6 fps");  // 99 pictures over 14.9 s
    EXPECT_EQ(frames.frameCounter, 50u);
    EXPECT_EQ(paintAfter(fivePerSecond), "VF: ~5.0 fps");  // 50 pictures over 10.1 s
    EXPECT_EQ(arms, 151) << "every painted picture may arm the AE/AF timer";
    EXPECT_EQ(display.paintedPictures(), 151u);
}

TEST_F(RateMeterTest, ASecondStartBeginsAFreshWindow) {
    for (int i = 0; i < 30; ++i) paintAfter(1'000'000);
    running = false;
    display.join();
    running = true;
    now += 500'000'000;
    display.start();
    EXPECT_EQ(frames.frameCounter, 0u);
    EXPECT_EQ(paintAfter(0), "VF: ~0.0 fps");
    EXPECT_EQ(paintAfter(2'000'000), "VF: ~5.0 fps");
}

TEST(ViewfinderDisplayTest, StopIsNeverLostWhileWakeUpsKeepComing) {
    test::FakeView view;
    FrameStore frames;
    std::atomic<bool> running{false};
    std::atomic<int> cancels{0};
    ViewfinderDisplay display(frames, view, running, {nullptr, [&] { ++cancels; }});
    std::atomic<bool> quit{false};
    std::thread pictures([&] {
        while (!quit) display.wake();
    });
    {
        Watchdog watchdog(std::chrono::seconds(60), "the viewfinder stop");
        for (int i = 0; i < 2000; ++i) {
            running = true;
            display.start();
            if (i % 3 == 0) std::this_thread::yield();
            running = false;
            display.join();
            ASSERT_FALSE(display.threadAlive());
        }
    }
    quit = true;
    pictures.join();
    EXPECT_EQ(cancels.load(), 2000) << "each ending thread cancels the pending AE/AF timer";
    EXPECT_GT(view.repaints, 0);
}

TEST_F(ViewfinderTest, StoppingAndStartingWhilePicturesPourInNeverHangs) {
    Ctl::setPictureRate(1000);
    connection->connect();
    ASSERT_TRUE(view.waitFor([&] { return view.repaints > 0; }));
    {
        Watchdog watchdog(std::chrono::seconds(120), "the viewfinder stop");
        for (int i = 0; i < 60; ++i) {
            connection->toggleViewfinder();  // stop
            ASSERT_FALSE(connection->viewfinderRunning());
            ASSERT_FALSE(connection->display().threadAlive());
            connection->toggleViewfinder();  // start
            ASSERT_TRUE(connection->viewfinderRunning());
        }
        connection->disconnect();
    }
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.clears, 61) << "every stop blacks the preview";
    EXPECT_EQ(Ctl::uiLockDepth(), 0);
}

}  // namespace
}  // namespace vistrel
