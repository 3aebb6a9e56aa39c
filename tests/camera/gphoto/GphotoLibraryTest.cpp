// The driver through the real libgphoto2, with the project's test camera driver loaded from
// CAMLIBS: listing, open, live view, zoom, autofocus and unplug, as a real camera would go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "camera/sdk/gphoto/GphotoDriver.h"
#include "camera/sdk/gphoto/GphotoSource.h"
#include "tests/camera/gphoto/GphotoFixture.h"
#include "tests/camera/gphoto/JpegFixture.h"
#include "tests/support/TempFolder.h"

// libgphoto2 unloads its port and camera drivers before the process ends, so a few bytes they
// keep cannot even be traced to a module; leak checking stays with the fake-driven driver
// tests, which run the same code of ours without the library.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace vistrel::test {
namespace {

CdResult keepLast(const uint8_t* buffer, uint32_t size, uint32_t, CdContext context) {
    auto* last = reinterpret_cast<std::pair<std::mutex, std::vector<uint8_t>>*>(context);
    std::lock_guard lock(last->first);
    last->second.assign(buffer, buffer + size);
    return 0;
}

CdResult countRemoved(uint32_t event, uint32_t, uint32_t, CdContext context) {
    if (event == kCdEventDeviceRemoved) ++*reinterpret_cast<std::atomic<int>*>(context);
    return 0;
}

TEST(GphotoLibrary, TestCameraThroughTheRealLibrary) {
    TempFolder home, panel;
    // The library reads these when it first loads its lists, once per process.
    setenv("HOME", home.path().c_str(), 1);
    setenv("CAMLIBS", VISTREL_TESTCAM_DIR, 1);
    std::string entry = "Vistrel Test Camera=disk:" + panel.path();
    setenv("VISTREL_GPHOTO_TEST_CAMERAS", entry.c_str(), 1);

    std::unique_ptr<CameraDriver> driver = makeGphotoCameraDriver();
    std::vector<DeviceRecord> records;
    ASSERT_EQ(driver->listDevices(records), kCdOk);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name(), "Vistrel Test Camera");

    std::unique_ptr<CameraSource> opened;
    ASSERT_EQ(driver->open(records[0], opened), kCdOk);
    auto* camera = static_cast<GphotoSource*>(opened.get());
    std::atomic<int> removed{0};
    ASSERT_EQ(camera->setEventCallback(countRemoved, reinterpret_cast<CdContext>(&removed)), kCdOk);

    char firmware[32] = {};
    uint32_t size = sizeof firmware;
    ASSERT_EQ(camera->propertyData(kCdPropertyFirmware, size, firmware), kCdOk);
    EXPECT_STREQ(firmware, "Vistrel test camera 1.0");
    std::vector<CdVolumeInfo> volumes;
    EXPECT_EQ(camera->volumes(volumes), kCdOk);

    ASSERT_EQ(camera->enterReleaseControl(nullptr, 0), kCdOk);
    uint32_t optical = 0, maxPosition = 0;
    ASSERT_EQ(camera->maximumZoom(optical, maxPosition), kCdOk);
    EXPECT_EQ(maxPosition, 9u);

    std::pair<std::mutex, std::vector<uint8_t>> last;
    ASSERT_EQ(camera->startViewfinder(kCdViewfinderFormatBmp, keepLast, reinterpret_cast<CdContext>(&last)), kCdOk);
    ASSERT_TRUE(eventually([&] { return camera->picturesDelivered() >= 5; }, 5000));
    ASSERT_EQ(camera->setZoom(4), kCdOk);
    ASSERT_EQ(camera->autoFunctions(kCdAutoExposureFocus), kCdOk);
    uint64_t before = camera->picturesDelivered();
    ASSERT_TRUE(eventually([&] { return camera->picturesDelivered() >= before + 3; }, 5000));
    {
        std::lock_guard lock(last.first);
        ASSERT_EQ(last.second.size(), LiveViewPicture::kBytes);
        EXPECT_TRUE(near(framePixel(last.second.data(), 160, 5), {0, 0, 0}, 0));  // letterbox bar
        Rgb corner = framePixel(last.second.data(), 2, 20);                       // the scene's dark corner
        EXPECT_LT(corner.r + corner.g, 60);
    }
    EXPECT_EQ(camera->picturesDropped(), 0u);
    EXPECT_EQ(panel.read("actions.log"), "zoom=4\nautofocusdrive=1\n");

    // Unplug: the event once; later camera calls answer lost.
    panel.write("unplugged", "");
    ASSERT_TRUE(eventually([&] { return removed >= 1; }, 5000));
    EXPECT_EQ(camera->setZoom(1), kCdDeviceLost);
    EXPECT_EQ(camera->termViewfinder(), kCdOk);
    EXPECT_EQ(camera->exitReleaseControl(), kCdOk);
    EXPECT_EQ(camera->close(), kCdOk);
    EXPECT_EQ(removed, 1);
    // No live-view switch-off on a missing camera; freeing it still runs the driver's own
    // release (libgphoto2 does that inside the last unref).
    EXPECT_EQ(panel.read("actions.log"), "zoom=4\nautofocusdrive=1\nexit=1\n");

    // Plugged back in, it opens again. At the camera's own size its live view is set to the
    // largest choice, and the pairs name that size. A normal close ends live view, sets the
    // camera's own live-view size back and ends the session.
    std::filesystem::remove(panel.file("unplugged"));
    opened.reset();
    ASSERT_EQ(driver->open(records[0], opened), kCdOk);
    ASSERT_EQ(opened->startViewfinder(kCdViewfinderFormatBmpOwnSize, keepLast, reinterpret_cast<CdContext>(&last)),
              kCdOk);
    {
        auto* reopened = static_cast<GphotoSource*>(opened.get());
        const uint64_t from = reopened->picturesDelivered();
        ASSERT_TRUE(eventually([&] { return reopened->picturesDelivered() >= from + 3; }, 5000));
        std::lock_guard lock(last.first);
        ASSERT_GE(last.second.size(), LiveViewPicture::kBytes + 54);
        int32_t width = 0, height = 0;
        std::memcpy(&width, last.second.data() + LiveViewPicture::kBytes + 18, 4);
        std::memcpy(&height, last.second.data() + LiveViewPicture::kBytes + 22, 4);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 680);
    }
    EXPECT_EQ(opened->termViewfinder(), kCdOk);
    EXPECT_EQ(opened->close(), kCdOk);
    EXPECT_EQ(panel.read("actions.log"),
              "zoom=4\nautofocusdrive=1\nexit=1\nliveviewsize=1024\nviewfinder=0\nliveviewsize=640\nexit=1\n");

    // Open while unplugged: not found, with the library's code.
    panel.write("unplugged", "");
    opened.reset();
    EXPECT_EQ(driver->open(records[0], opened), test::withDetail(-GP_ERROR_IO_USB_FIND, kCdDeviceNotFound));
}

}  // namespace
}  // namespace vistrel::test
