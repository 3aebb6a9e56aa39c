// Live-view pictures through the libgphoto2 driver: JPEG to viewfinder picture, calls queued
// between pictures, malformed pictures dropped, and an unplugged camera in each state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/ByteOrder.h"
#include "camera/sdk/gphoto/GphotoResult.h"
#include "camera/sdk/gphoto/LiveViewPicture.h"
#include "tests/camera/gphoto/GphotoFixture.h"
#include "tests/camera/gphoto/JpegFixture.h"

namespace vistrel::test {
namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(LiveViewPicture, FitsEachShapeIntoTheFrameWithoutStretching) {
    struct Case {
        int width, height;
        LiveViewPicture::Placement expected;
    };
    const Case cases[] = {
        {640, 424, {0, 14, 320, 212}},                                  // decoded at 1/2 straight into the frame
        {960, 640, {0, 13, 320, 213}},                                  // 3/8, then resampled
        {1024, 680, {0, 13, 320, 213}},                                 // 3/8, then resampled
        {640, 480, {0, 0, 320, 240}},   {480, 640, {70, 0, 180, 240}},  // upright: bars at the sides
        {160, 120, {0, 0, 320, 240}},                                   // smaller than the frame: scaled up
    };
    LiveViewPicture picture;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint8_t> jpeg = quadrantJpeg(c.width, c.height);
        ASSERT_TRUE(picture.decode(jpeg.data(), jpeg.size()));
        LiveViewPicture::Placement p = picture.placement();
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);

        const uint8_t* bmp = picture.bitmap();
        ASSERT_EQ(picture.bitmapSize(), 54u + 320 * 240 * 3);
        EXPECT_EQ(bmp[0], 'B');
        uint32_t width, height, offset, bytes;
        std::memcpy(&offset, bmp + 10, 4);
        std::memcpy(&width, bmp + 18, 4);
        std::memcpy(&height, bmp + 22, 4);
        std::memcpy(&bytes, bmp + 34, 4);
        EXPECT_EQ(offset, 54u);
        EXPECT_EQ(width, 320u);
        EXPECT_EQ(height, 240u);
        EXPECT_EQ(bytes, 230400u);

        // Quadrants in their places, a few pixels in from every edge; black bars around.
        int left = p.x + 4, right = p.x + p.width - 5, top = p.y + 4, bottom = p.y + p.height - 5;
        EXPECT_TRUE(near(framePixel(bmp, left, top), kRed));
        EXPECT_TRUE(near(framePixel(bmp, right, top), kGreen));
        EXPECT_TRUE(near(framePixel(bmp, left, bottom), kBlue));
        EXPECT_TRUE(near(framePixel(bmp, right, bottom), kWhite));
        if (p.y > 0) {
            EXPECT_TRUE(near(framePixel(bmp, 160, 0), kBlack, 0));
            EXPECT_TRUE(near(framePixel(bmp, 160, 239), kBlack, 0));
        }
        if (p.x > 0) {
            EXPECT_TRUE(near(framePixel(bmp, 0, 120), kBlack, 0));
            EXPECT_TRUE(near(framePixel(bmp, 319, 120), kBlack, 0));
        }
    }
}

TEST(LiveViewPicture, RefusesMalformedPicturesAndReadsOnlyTheirBytes) {
    std::vector<uint8_t> good = quadrantJpeg(640, 424);
    std::vector<uint8_t> bmpFile(54 + 16 * 16 * 3, 0);
    bmpFile[0] = 'B';
    bmpFile[1] = 'M';
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"start marker only", {0xFF, 0xD8}},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 600)},
        {"not a JPEG", bmpFile},
    };
    LiveViewPicture picture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each in a buffer of exactly its size, so the sanitizer build catches any read past it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() + 0]);
        if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(picture.decode(c.bytes.empty() ? nullptr : exact.get(), c.bytes.size()));
    }
    EXPECT_FALSE(picture.decode(nullptr, 100));
    ASSERT_TRUE(picture.decode(good.data(), good.size()));  // a good one after them decodes whole
    EXPECT_TRUE(near(framePixel(picture.bitmap(), 4, 18), kRed));
    EXPECT_TRUE(near(framePixel(picture.bitmap(), 160, 0), kBlack, 0));
}

using Viewfinder = GphotoFixture;

struct Collected {
    std::mutex mutex;
    std::vector<uint8_t> last;
    std::atomic<int> count{0};
};

CdResult collect(const uint8_t* buffer, uint32_t size, uint32_t format, CdContext context) {
    auto* c = reinterpret_cast<Collected*>(context);
    EXPECT_EQ(format, kCdViewfinderFormatBmp);
    std::lock_guard lock(c->mutex);
    c->last.assign(buffer, buffer + size);
    ++c->count;
    return 0;
}

TEST_F(Viewfinder, DeliversDecodedPicturesAndRunsOtherCallsBetweenThem) {
    fake->setPreview(quadrantJpeg(1024, 680));
    fake->setWidget("zoom", range(0, 7, 1));
    ASSERT_EQ(open(), kCdOk);
    ASSERT_EQ(source->enterReleaseControl(nullptr, 0), kCdOk);
    Collected pictures;
    EXPECT_EQ(source->startViewfinder(2, collect, 0), kCdNotSupported);
    ASSERT_EQ(source->startViewfinder(kCdViewfinderFormatBmp, collect, reinterpret_cast<CdContext>(&pictures)), kCdOk);
    EXPECT_EQ(source->startViewfinder(kCdViewfinderFormatBmp, collect, 0), kCdBusy);
    ASSERT_TRUE(eventually([&] { return pictures.count >= 3; }));

    ASSERT_EQ(source->setZoom(5), kCdOk);
    ASSERT_TRUE(eventually([&] { return fake->previews >= 10; }));
    auto calls = fake->calls();
    auto zoom = std::find(calls.begin(), calls.end(), "write zoom=5");
    ASSERT_NE(zoom, calls.end());
    EXPECT_NE(std::find(calls.begin(), zoom, "preview"), zoom);       // pictures before ...
    EXPECT_NE(std::find(zoom, calls.end(), "preview"), calls.end());  // ... and after the call

    ASSERT_EQ(source->termViewfinder(), kCdOk);
    int seen = pictures.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pictures.count, seen);  // none after the stop has returned
    {
        std::lock_guard lock(pictures.mutex);
        ASSERT_EQ(pictures.last.size(), LiveViewPicture::kBytes);
        EXPECT_TRUE(near(framePixel(pictures.last.data(), 10, 20), kRed));
        EXPECT_TRUE(near(framePixel(pictures.last.data(), 310, 220), kWhite));
    }
    EXPECT_EQ(source->picturesDropped(), 0u);
}

TEST_F(Viewfinder, DropsMalformedPicturesAndGoesOn) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string mime;
    };
    std::vector<uint8_t> good = quadrantJpeg(640, 424);
    const Case cases[] = {
        {"empty after a busy spell", {}, "image/jpeg"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 900), "image/jpeg"},
        {"not a JPEG", std::vector<uint8_t>(300, 0x42), "image/jpeg"},
        {"other type", good, "image/x-portable-pixmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake->setPreview(c.bytes, c.mime);
        ASSERT_EQ(open(), kCdOk);
        Collected pictures;
        ASSERT_EQ(source->startViewfinder(kCdViewfinderFormatBmp, collect, reinterpret_cast<CdContext>(&pictures)),
                  kCdOk);
        ASSERT_TRUE(eventually([&] { return source->picturesDropped() >= 3; }));
        EXPECT_EQ(pictures.count, 0);
        fake->setPreview(good);
        EXPECT_TRUE(eventually([&] { return pictures.count >= 1; }));
        source->close();
        source.reset();
    }
}

// The camera leaves the bus: in each state the event comes once, from the camera's thread,
// the camera is no longer called, and the program can wind down.
TEST_F(Viewfinder, UnplugInEachStateRaisesTheEventOnceAndLetsTheProgramDisconnect) {
    enum class State { Idle, Viewfinder, Autofocus, Zoom, IoErrorNodeGone };
    for (State state : {State::Idle, State::Viewfinder, State::Autofocus, State::Zoom, State::IoErrorNodeGone}) {
        SCOPED_TRACE(static_cast<int>(state));
        SetUp();
        removedEvents = 0;
        fake->setPreview(quadrantJpeg(640, 424));
        fake->setWidget("autofocusdrive", toggle());
        fake->setWidget("zoom", range(0, 7, 1));
        fake->setWidget("viewfinder", toggle());
        ASSERT_EQ(open(), kCdOk);
        watchEvents();
        ASSERT_EQ(source->enterReleaseControl(nullptr, 0), kCdOk);
        Collected pictures;
        auto context = reinterpret_cast<CdContext>(&pictures);

        switch (state) {
            case State::Idle:
                fake->setNodePresent(false);  // noticed without any call
                break;
            case State::Viewfinder:
                ASSERT_EQ(source->startViewfinder(kCdViewfinderFormatBmp, collect, context), kCdOk);
                ASSERT_TRUE(eventually([&] { return pictures.count >= 2; }));
                fake->failPreviews(GP_ERROR_IO_USB_FIND, 1000);
                break;
            case State::Autofocus:
                fake->writeResults["autofocusdrive"] = {GP_ERROR_IO_USB_FIND};
                EXPECT_EQ(source->autoFunctions(kCdAutoExposureFocus),
                          test::withDetail(-GP_ERROR_IO_USB_FIND, kCdDeviceLost));
                break;
            case State::Zoom:
                fake->writeResults["zoom"] = {GP_ERROR_IO_USB_FIND};
                EXPECT_EQ(source->setZoom(3), test::withDetail(-GP_ERROR_IO_USB_FIND, kCdDeviceLost));
                break;
            case State::IoErrorNodeGone:
                ASSERT_EQ(source->startViewfinder(kCdViewfinderFormatBmp, collect, context), kCdOk);
                ASSERT_TRUE(eventually([&] { return pictures.count >= 2; }));
                fake->failPreviews(GP_ERROR_IO, 1000);
                fake->setNodePresent(false);
                break;
        }
        ASSERT_TRUE(eventually([&] { return removedEvents >= 1; }));
        int previews = fake->previews;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(fake->previews, previews);  // the camera is no longer asked for pictures
        EXPECT_EQ(removedEvents, 1);
        EXPECT_TRUE(source->lost());

        // Camera calls answer "lost"; the disconnect sequence goes through.
        uint32_t optical, maxPosition;
        EXPECT_EQ(source->maximumZoom(optical, maxPosition), kCdDeviceLost);
        EXPECT_EQ(source->autoFunctions(kCdAutoExposureFocus), kCdDeviceLost);
        EXPECT_EQ(source->startViewfinder(kCdViewfinderFormatBmp, collect, context), kCdDeviceLost);
        EXPECT_EQ(source->lockUI(), kCdDeviceLost);
        EXPECT_EQ(source->termViewfinder(), kCdOk);
        EXPECT_EQ(source->exitReleaseControl(), kCdOk);
        EXPECT_EQ(source->setEventCallback(nullptr, 0), kCdOk);
        EXPECT_EQ(source->close(), kCdOk);
        auto calls = fake->calls();
        EXPECT_EQ(calls.back(), "close lost");  // released without a session end on a missing device
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "write viewfinder=0"), 0);
        EXPECT_EQ(removedEvents, 1);
        source.reset();
    }
}

TEST_F(Viewfinder, IoErrorWithTheDeviceStillThereIsNotAnUnplug) {
    fake->setPreview(quadrantJpeg(640, 424));
    ASSERT_EQ(open(), kCdOk);
    watchEvents();
    Collected pictures;
    fake->failPreviews(GP_ERROR_IO, 3);
    ASSERT_EQ(source->startViewfinder(kCdViewfinderFormatBmp, collect, reinterpret_cast<CdContext>(&pictures)), kCdOk);
    ASSERT_TRUE(eventually([&] { return pictures.count >= 2; }));
    EXPECT_EQ(removedEvents, 0);
    EXPECT_FALSE(source->lost());
    EXPECT_EQ(source->picturesDropped(), 3u);
    source->close();  // before `pictures` goes
}

// Pairs, answered as a viewfinder whose recording wants the whole picture while `ask` is set.
struct CollectedPairs : Collected {
    std::atomic<bool> ask{false};
};

CdResult collectPair(const uint8_t* buffer, uint32_t size, uint32_t format, CdContext context) {
    auto* c = reinterpret_cast<CollectedPairs*>(context);
    EXPECT_EQ(format, kCdViewfinderFormatBmpPair);
    std::lock_guard lock(c->mutex);
    c->last.assign(buffer, buffer + size);
    ++c->count;
    return c->ask ? kCdViewfinderAskOwnSize : 0;
}

// The width, height and a pixel (x, y from the top) of a collected bottom-up 24-bit bitmap.
struct Bitmap {
    int width, height;
    const uint8_t* bytes;
    Rgb at(int x, int y) const {
        const uint8_t* p = bytes + 54 + static_cast<size_t>(height - 1 - y) * ((width * 3 + 3) & ~3) + x * 3;
        return {p[2], p[1], p[0]};
    }
};
Bitmap bitmapOf(const std::vector<uint8_t>& bytes) {
    return {static_cast<int>(readLe32(&bytes[18])), static_cast<int>(readLe32(&bytes[22])), bytes.data()};
}

WidgetInfo choices(const std::string& current, std::vector<std::string> all) {
    WidgetInfo w;
    w.kind = WidgetKind::Radio;
    w.text = current;
    w.choices = std::move(all);
    return w;
}

// The 320 x 240 picture the classic path makes of `jpeg`: the fast scaled decode.
std::vector<uint8_t> classicPicture(const std::vector<uint8_t>& jpeg) {
    LiveViewPicture picture;
    EXPECT_TRUE(picture.decode(jpeg.data(), jpeg.size()));
    return {picture.bitmap(), picture.bitmap() + picture.bitmapSize()};
}

// At the camera's own size the live view is set to its largest choice and the pictures come
// as pairs: the preview is always the fast scaled decode, byte for byte what 320 x 240 gives,
// and the JPEG is decoded whole only while the viewfinder asks for it (a recording at the
// camera's size), at whatever size the camera sends it now.
TEST_F(Viewfinder, OwnSizeTakesTheLargestLiveViewAndDecodesWholeOnlyWhenAsked) {
    struct Case {
        WidgetInfo sizes;
        const char* written;  // nullptr: nothing written
    };
    const Case cases[] = {
        {choices("Small", {"Small", "Large", "Medium"}), "Large"},
        {choices("640x424", {"640x424", "1024x680", "960x640"}), "1024x680"},
        {choices("QVGA", {"QVGA", "1024x768", "640x480"}), "1024x768"},  // display-mode names and sizes
        {choices("VGA", {"QVGA", "XGA", "VGA"}), "XGA"},
        {choices("Large", {"Small", "Large"}), nullptr},  // already the largest
        {choices("A", {"A", "B"}), nullptr},              // words this does not know
    };
    constexpr size_t kPreview = LiveViewPicture::kBytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes.text);
        SetUp();
        fake->setWidget("liveviewsize", c.sizes);
        const std::vector<uint8_t> large = quadrantJpeg(1024, 680), dial = quadrantJpeg(642, 481);
        fake->setPreview(large);
        ASSERT_EQ(open(), kCdOk);
        CollectedPairs pictures;
        ASSERT_EQ(
            source->startViewfinder(kCdViewfinderFormatBmpOwnSize, collectPair, reinterpret_cast<CdContext>(&pictures)),
            kCdOk);
        ASSERT_TRUE(eventually([&] { return pictures.count >= 2; }));
        const auto writes = fake->writes();
        const auto written = std::find_if(writes.begin(), writes.end(),
                                          [](const std::string& w) { return w.rfind("liveviewsize=", 0) == 0; });
        if (c.written)
            EXPECT_TRUE(written != writes.end() && *written == std::string("liveviewsize=") + c.written);
        else
            EXPECT_TRUE(written == writes.end());
        const auto lastSize = [&] {
            std::lock_guard lock(pictures.mutex);
            return pictures.last.size();
        };
        const auto checkPair = [&](const std::vector<uint8_t>& jpeg, int width, int height, bool whole) {
            std::lock_guard lock(pictures.mutex);
            const std::vector<uint8_t>& pair = pictures.last;
            const size_t rowBytes = (width * 3 + 3) & ~3;
            ASSERT_EQ(pair.size(), kPreview + 54 + (whole ? rowBytes * height : 0));
            EXPECT_TRUE(std::equal(pair.begin(), pair.begin() + kPreview, classicPicture(jpeg).begin()));
            const std::vector<uint8_t> second(pair.begin() + kPreview, pair.end());
            const Bitmap b = bitmapOf(second);
            EXPECT_EQ(b.width, width);
            EXPECT_EQ(b.height, height);
            EXPECT_EQ(readLe32(&second[34]), rowBytes * height);  // the image bytes, whether sent or not
            if (!whole) return;
            EXPECT_TRUE(near(b.at(width / 10, height / 7), kRed));
            EXPECT_TRUE(near(b.at(width - 20, 20), kGreen));
            EXPECT_TRUE(near(b.at(20, height - 10), kBlue));
            EXPECT_TRUE(near(b.at(width - 100, height - 60), kWhite));
        };
        // No recording: the preview and the camera's size, nothing decoded whole.
        checkPair(large, 1024, 680, false);
        // A recording asks: the pairs after that answer carry the whole picture.
        pictures.ask = true;
        ASSERT_TRUE(eventually([&] { return lastSize() > kPreview + 54; }));
        checkPair(large, 1024, 680, true);
        // The mode dial turns: smaller pictures of another shape come, each whole.
        fake->setPreview(dial);
        ASSERT_TRUE(eventually([&] { return lastSize() == kPreview + 54 + 1928u * 481u; }));
        checkPair(dial, 642, 481, true);
        // The recording ends: back to the fast decode alone.
        pictures.ask = false;
        ASSERT_TRUE(eventually([&] { return lastSize() == kPreview + 54; }));
        checkPair(dial, 642, 481, false);
        EXPECT_EQ(source->picturesDropped(), 0u);
        source->close();
        source.reset();
        // What was changed is set back at close, to the camera's own choice.
        const auto closing = fake->writes();
        const auto setBack = std::find_if(closing.rbegin(), closing.rend(),
                                          [](const std::string& w) { return w.rfind("liveviewsize=", 0) == 0; });
        if (c.written) {
            EXPECT_TRUE(setBack != closing.rend() && *setBack == "liveviewsize=" + c.sizes.text);
        }
    }
}

}  // namespace
}  // namespace vistrel::test
