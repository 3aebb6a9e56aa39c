/*
 * Wires a camera driver to a scripted fake and gives tests the widgets to script it with and a way
 * to wait for results from other threads. SetUp() makes a new fake and driver; a test then sets
 * the fake's replies and calls open(), which leaves the camera in `source`. The driver and the
 * test share one fake, so replies can change while the camera is open.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "camera/sdk/gphoto/GphotoDriver.h"
#include "camera/sdk/gphoto/GphotoSource.h"
#include "tests/camera/ResultCodes.h"
#include "tests/camera/gphoto/FakeGphotoCalls.h"

namespace vistrel::test {

inline WidgetInfo toggle() {
    WidgetInfo w;
    w.kind = WidgetKind::Toggle;
    return w;
}
inline WidgetInfo range(float min, float max, float step) {
    WidgetInfo w;
    w.kind = WidgetKind::Range;
    w.min = min;
    w.max = max;
    w.step = step;
    return w;
}
inline WidgetInfo textWidget(const std::string& text) {
    WidgetInfo w;
    w.kind = WidgetKind::Text;
    w.text = text;
    return w;
}

// The condition is checked once more after the deadline, so even a wait of 0 ms tests it once.
inline bool eventually(const std::function<bool()>& condition, int milliseconds = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// A driver over the fake with one PTP camera with live view attached; open() opens it.
class GphotoFixture : public ::testing::Test {
protected:
    static constexpr const char* kModel = "PTP Live View Body";
    static constexpr const char* kPort = "usb:001,005";

    void SetUp() override {
        fake = std::make_shared<FakeGphotoCalls>();
        fake->detected = {{kModel, kPort}};
        fake->models[kModel] = {true, "PTP"};
        driver = makeGphotoCameraDriver(fake);
    }
    void TearDown() override {
        // `removedEvents` is destroyed before `source`, so the camera is closed while the counter
        // its callback may use still exists.
        if (source) source->close();
    }

    DeviceRecord firstRecord() {
        std::vector<DeviceRecord> records;
        EXPECT_EQ(driver->listDevices(records), kCdOk);
        return records.empty() ? DeviceRecord{} : records[0];
    }
    CdResult open() {
        std::unique_ptr<CameraSource> opened;
        CdResult result = driver->open(firstRecord(), opened);
        // The cast is unchecked and relies on this driver's sources being GphotoSource. A null
        // result empties `source`, dropping any earlier camera.
        source.reset(static_cast<GphotoSource*>(opened.release()));
        return result;
    }

    // Event callback that counts device-removed events raised on the context's counter.
    static CdResult countEvent(uint32_t event, uint32_t, uint32_t, CdContext context) {
        if (event == kCdEventDeviceRemoved) ++*reinterpret_cast<std::atomic<int>*>(context);
        return 0;
    }
    void watchEvents() {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(source->setEventCallback(countEvent, reinterpret_cast<CdContext>(&removedEvents)), kCdOk);
    }

    std::shared_ptr<FakeGphotoCalls> fake;
    std::unique_ptr<CameraDriver> driver;
    std::unique_ptr<GphotoSource> source;
    std::atomic<int> removedEvents{0};
};

}  // namespace vistrel::test
