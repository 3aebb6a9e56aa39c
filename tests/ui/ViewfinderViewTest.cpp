// The viewfinder's view of the aids worker's pictures, read back from the rendered widget:
// the magnifier shows the camera's own pixels unchanged, peaking marks edges in its colour,
// and the frame store's pictures, which recordings take, never carry an aid.

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <vector>

#include "WaitFor.h"
#include "camera/FrameStore.h"
#include "camera/PictureScaler.h"
#include "camera/ViewfinderAnalysis.h"
#include "ui/PreviewWidget.h"

using namespace vistrel;

namespace {

constexpr PictureSize kCamera{1024, 680};

// A camera picture with a different colour in every pixel near the magnifier's point, and a
// sharp black-and-white edge at column 700. Bottom row first, as the camera sends it.
std::vector<uint8_t> cameraPicture() {
    const int stride = bitmapRowBytes(kCamera.width);
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * kCamera.height);
    for (int y = 0; y < kCamera.height; ++y)
        for (int x = 0; x < kCamera.width; ++x) {
            uint8_t* p = &bytes[static_cast<size_t>(kCamera.height - 1 - y) * stride + 3 * x];
            if (x >= 600) {
                p[0] = p[1] = p[2] = x < 700 ? 20 : 235;
            } else {
                p[0] = static_cast<uint8_t>(x * 7 + y);
                p[1] = static_cast<uint8_t>(y * 5);
                p[2] = static_cast<uint8_t>(x * 3);
            }
        }
    return bytes;
}

uint32_t cameraPixel(const std::vector<uint8_t>& bytes, int x, int y) {
    const uint8_t* p = &bytes[static_cast<size_t>(kCamera.height - 1 - y) * bitmapRowBytes(kCamera.width) + 3 * x];
    return 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

struct Fixture {
    FrameStore frames;
    std::vector<uint8_t> picture = cameraPicture();
    PreviewWidget widget{frames};
    std::atomic<int> made{0};
    ViewfinderAnalysis analysis{frames, [this] { ++made; }};

    Fixture() {
        std::lock_guard lock(frames.mutex);
        frames.viewfinderPicture = picture;
        frames.viewfinderPictureSize = kCamera;
        frames.frameCounter = 1;
        std::memset(frames.previewBitmap.get(), 0x40, FrameStore::kPreviewBytes);
    }

    // The widget at `size`, painted once the worker made a picture for `aids`.
    QImage rendered(QSize size, const AidChoices& aids) {
        widget.resize(size);
        const int before = made.load();
        widget.showAnalysis(&analysis, aids);
        EXPECT_TRUE(waitFor([&] { return made.load() > before; }));
        widget.requestRepaint();
        waitFor([] { return false; }, 50);  // the queued repaint request
        return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

}  // namespace

TEST(ViewfinderView, MagnifierShowsTheCameraPixelsOneToOneAndTwoToOneWithTheGridUnderIt) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        Fixture f;
        AidChoices aids;
        aids.magnifier = true;
        aids.magnifierScale = scale;
        aids.magnifierX = 0.25;  // camera pixel 256, 340
        aids.magnifierY = 0.5;
        const QImage withoutGrid = f.rendered(QSize(800, 600), aids);
        aids.grid = true;
        const QImage image = f.rendered(QSize(800, 600), aids);
        // The picture fits 800 wide: 800 x 531, centred; the magnifier square is 2/5 of its height.
        const int top = (600 - 531) / 2;
        const int side = 531 * 2 / 5 / scale * scale;
        const int span = side / scale;
        const int boxX = 200 - side / 2, boxY = 266 - side / 2;
        const int sourceX = 256 - span / 2, sourceY = 340 - span / 2;
        // The grid's lines at 266 and 177 cross the square: outside it they lighten the picture,
        // inside it every pixel is the camera's own.
        ASSERT_LT(boxX, 266);
        ASSERT_GT(boxX + side, 266);
        EXPECT_NE(image.pixel(266, top + 450), withoutGrid.pixel(266, top + 450));
        EXPECT_NE(image.pixel(50, top + 177), withoutGrid.pixel(50, top + 177));
        for (int dy = 0; dy < side; ++dy)
            for (int dx = 0; dx < side; ++dx)
                ASSERT_EQ(image.pixel(boxX + dx, top + boxY + dy),
                          cameraPixel(f.picture, sourceX + dx / scale, sourceY + dy / scale))
                    << dx << "," << dy;
    }
}

TEST(ViewfinderView, PeakingMarksTheEdgeInItsColourAndLeavesTheFrameStoreAlone) {
    Fixture f;
    AidChoices aids;
    aids.peaking = true;
    aids.peakingColour = 0x0000FF;
    aids.zebras = true;
    aids.levels.zebraPercent = 90;
    // At 1024 x 680 the camera's pixels are the widget's: column 699 and 700 are the edge.
    const QImage image = f.rendered(QSize(1024, 680), aids);
    EXPECT_EQ(image.pixel(699, 300), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(700, 300), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(650, 300), cameraPixel(f.picture, 650, 300));
    // Zebras: black bands over the bright part at 92%, the rest of it untouched.
    int black = 0, bright = 0;
    for (int x = 720; x < 800; ++x) {
        const uint32_t pixel = image.pixel(x, 300);
        black += pixel == 0xFF000000u;
        bright += pixel == cameraPixel(f.picture, x, 300);
    }
    EXPECT_GT(black, 30);
    EXPECT_GT(bright, 30);
    std::lock_guard lock(f.frames.mutex);
    EXPECT_EQ(f.frames.viewfinderPicture, f.picture);
    for (int i = 0; i < FrameStore::kPreviewBytes; ++i) ASSERT_EQ(f.frames.previewBitmap[i], 0x40);
}
