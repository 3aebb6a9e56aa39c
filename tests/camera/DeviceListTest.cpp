/*
 * Checks how cameras are listed, how a listed record opens its camera, and how an SDK error is
 * worded for the window. The listing runs against the simulated camera, whose camera count and
 * failing call are set beforehand; the call counts then show whether the enumeration was released.
 * The last test needs no SDK and looks only at the bounds of the name field in a record.
 */
#include <gtest/gtest.h>

#include <vector>

#include "camera/CameraErrorReport.h"
#include "camera/DeviceList.h"
#include "tests/camera/CameraFixture.h"
#include "tests/camera/ResultCodes.h"

namespace vistrel {
namespace {

using Ctl = SimulatedCameraControl;

// Needs no connection or view, only a started SDK; the simulator is static, so it is reset after
// each test as well.
class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override { test::resetCameraWorld(); }
    void TearDown() override { Ctl::reset(); }
};

TEST_F(DeviceListTest, ListsEveryCameraInOrderWithTheSdkCount) {
    // One release is expected for each pass, including the one that finds no camera, which makes 3
    // at the end.
    for (int n : {0, 1, 3}) {
        Ctl::setCameraCount(n);
        std::vector<DeviceRecord> cameras(5);  // stale content must go
        // Starts at a wrong value, so that a count of 0 has to be written and cannot simply be
        // left over.
        uint32_t count = 99;
        ASSERT_EQ(enumerateDevices(cameras, &count), 0u);
        EXPECT_EQ(count, static_cast<uint32_t>(n));
        ASSERT_EQ(cameras.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            EXPECT_NE(cameras[i].firstWord(), 0u);
            EXPECT_EQ(cameras[i].name(),
                      i == 0 ? "Vistrel Simulated Camera" : "Vistrel Simulated Camera " + std::to_string(i + 1));
        }
    }
    // The listing is released every time; nothing stays behind in the SDK.
    EXPECT_EQ(Ctl::callCount(SdkCall::EnumDeviceRelease), 3);
}

TEST_F(DeviceListTest, ListedRecordOpensTheCamera) {
    std::vector<DeviceRecord> cameras;
    ASSERT_EQ(enumerateDevices(cameras), 0u);
    ASSERT_EQ(cameras.size(), 1u);
    CdHandle source = 0;
    ASSERT_EQ(CDOpenSource(&cameras[0], &source), kCdOk);
    EXPECT_NE(source, 0u);
    EXPECT_EQ(Ctl::openSources(), 1);
    // A second open of the same camera is refused while it is open.
    CdHandle second = 0;
    EXPECT_EQ(CDOpenSource(&cameras[0], &second), kCdBusy);
    EXPECT_EQ(CDCloseSource(source), kCdOk);
    EXPECT_EQ(Ctl::openSources(), 0);
    // Closing does not succeed twice: the handle is invalid once its source is closed.
    EXPECT_EQ(CDCloseSource(source), kCdInvalidHandle);  // stale handles stay dead
}

TEST_F(DeviceListTest, CameraWhoseRecordFailsIsLeftOut) {
    Ctl::setCameraCount(3);
    // Lets one call through and then fails one, so the first and third cameras are still read.
    Ctl::failCall(SdkCall::EnumDeviceNext, test::withDetail(0x2000, kCdDeviceNotFound), 1, 1);  // the second camera
    std::vector<DeviceRecord> cameras;
    uint32_t count = 0;
    ASSERT_EQ(enumerateDevices(cameras, &count), 0u);
    // The count is the SDK's own and includes the camera that was left out, so it can exceed the
    // list's size and must not be used as a bound for indexing it.
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].name(), "Vistrel Simulated Camera");
    EXPECT_EQ(cameras[1].name(), "Vistrel Simulated Camera 3");
}

// Each failing step gives its whole code (even one whose low half is 0) and releases the
// enumeration only when there is one to release and the release itself was not the failure.
TEST_F(DeviceListTest, EnumerationFailuresGiveTheirCodeAndReleaseAsNeeded) {
    struct Case {
        SdkCall call;
        uint32_t code;
        // Expected release calls: 0 if the enumeration never began, and 1 if the release itself
        // fails, since it is not tried again.
        int releases;
    } cases[] = {
        {SdkCall::EnumDeviceReset, kCdDeviceNotFound, 0},
        {SdkCall::EnumDeviceReset, test::withDetail(1, kCdOk), 0},
        {SdkCall::GetDeviceCount, kCdCancelled, 1},
        {SdkCall::EnumDeviceRelease, test::withDetail(0x8000, kCdInvalidParameter), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sdkCallName(c.call));
        Ctl::reset();
        Ctl::setCameraCount(2);
        Ctl::failCall(c.call, c.code, 1);
        std::vector<DeviceRecord> cameras;
        EXPECT_EQ(enumerateDevices(cameras), c.code);
        // A failure leaves no partial list, not even when the release fails after the cameras were
        // read.
        EXPECT_TRUE(cameras.empty());
        EXPECT_EQ(Ctl::callCount(SdkCall::EnumDeviceRelease), c.releases);
    }
}

TEST_F(DeviceListTest, ErrorReportTextCaptionAndIcon) {
    test::FakeView view;
    reportCameraError(view, 0x8000A10B);
    // The report itself does not hold back code 7; leaving it out is up to the caller. The number
    // is padded to eight hex digits.
    reportCameraError(view, 7);
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].text, "Kamerafehler = 0x8000A10B");
    EXPECT_EQ(view.messages[1].text, "Kamerafehler = 0x00000007");
    EXPECT_EQ(view.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(view.messages[0].caption, applicationName());
    EXPECT_EQ(applicationName(), "camera_sdk_test");
}

TEST(DeviceRecordTest, NameNeverRunsPastItsField) {
    DeviceRecord record;
    // With the field full to its last byte, name() has to stop at the capacity. The y lies outside
    // the name and must not turn up in it.
    std::memset(record.deviceName, 'x', sizeof record.deviceName);  // no terminator at all
    record.driverData[0] = 'y';
    EXPECT_EQ(record.name(), std::string(DeviceRecord::kNameCapacity, 'x'));
    // setName() cuts the 300 letters to one less than the capacity, which keeps room for the
    // terminator.
    record.setName(std::string(300, 'z'));
    EXPECT_EQ(record.name().size(), static_cast<size_t>(DeviceRecord::kNameCapacity - 1));
}

}  // namespace
}  // namespace vistrel
