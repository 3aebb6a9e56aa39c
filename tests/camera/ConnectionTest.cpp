#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "app/ControlIds.h"
#include "tests/camera/CameraFixture.h"
#include "tests/camera/ResultCodes.h"

namespace vistrel {
namespace {

using Ctl = SimulatedCameraControl;
using namespace std::chrono_literals;
using test::cameraErrorText;

class ConnectionTest : public test::CameraConnectionFixture {
protected:
    void SetUp() override {
        CameraConnectionFixture::SetUp();
        makeConnection();
        connection->setRecordingStopWait(20ms);
    }

    bool connectedState() {
        return view.locked([&] {
            return view.menuCommandEnabled[ids::kCmdDisconnect] && !view.menuCommandEnabled[ids::kCmdConnect] &&
                   view.controlEnabled[ids::kOk] && view.controlEnabled[ids::kAeAf];
        });
    }
    bool disconnectedState() {
        return view.locked([&] {
            return !view.menuCommandEnabled[ids::kCmdDisconnect] && view.menuCommandEnabled[ids::kCmdConnect] &&
                   !view.controlEnabled[ids::kOk] && !view.controlEnabled[ids::kAeAf] &&
                   !view.controlEnabled[ids::kZoomList] && !view.controlEnabled[ids::kZoomLabel];
        });
    }
    std::vector<std::string> messageTexts() {
        return view.locked([&] {
            std::vector<std::string> texts;
            for (auto& m : view.messages) texts.push_back(m.text);
            return texts;
        });
    }
    bool anyPixelSet() {
        std::lock_guard lock(frames.mutex);
        return std::any_of(frames.pixels.get(), frames.pixels.get() + FrameStore::kPixelCount, [](uint32_t p) { return p != 0; });
    }
};

TEST_F(ConnectionTest, ConnectShowsTheLivePictureAndDisconnectEndsItCleanly) {
    connection->connect();
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_NE(connection->source.load(), 0u);
    EXPECT_NE(connection->eventRegistration, 0u);
    EXPECT_TRUE(connectedState());
    EXPECT_EQ(view.locked([&] { return view.status[1]; }), "Vistrel Simulated Camera");
    EXPECT_EQ(view.zoomItems, 8);
    EXPECT_TRUE(view.controlEnabled[ids::kZoomList]);
    EXPECT_TRUE(view.controlEnabled[ids::kZoomLabel]);
    EXPECT_EQ(connection->maxZoom, 7);
    EXPECT_EQ(connection->zoom, 0);
    EXPECT_EQ(connection->viewfinderRunning.load(), 1u);
    EXPECT_EQ(Ctl::uiLockDepth(), 0) << "every lock was released";

    ASSERT_TRUE(view.waitFor([&] { return view.repaints >= 3 && view.status[0].rfind("VF: ~", 0) == 0; }));
    EXPECT_TRUE(anyPixelSet());

    connection->disconnect();
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_EQ(connection->source.load(), 0u);
    EXPECT_EQ(connection->eventRegistration, 0u);
    EXPECT_EQ(connection->viewfinderRunning.load(), 0u);
    EXPECT_FALSE(connection->display().threadAlive());
    EXPECT_TRUE(disconnectedState());
    EXPECT_GE(view.clears, 1) << "the preview goes black";
    EXPECT_EQ(Ctl::openSources(), 0);
    int repaints = view.locked([&] { return view.repaints; });
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(view.locked([&] { return view.repaints; }), repaints);
    EXPECT_TRUE(anyPixelSet()) << "the last picture stays in the frame store";

    // And again: a second connect works the same way.
    connection->connect();
    EXPECT_TRUE(connectedState());
    connection->disconnect();
    EXPECT_TRUE(disconnectedState());
}

TEST_F(ConnectionTest, NoCameraChosenDoesNothingAtAll) {
    view.chooser = [] { return DeviceRecord{}; };  // cancel, or OK on "(None)"
    Ctl::clearCallLog();
    connection->connect();
    EXPECT_TRUE(Ctl::callLog().empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(view.menuCommandEnabled.empty());
    EXPECT_EQ(connection->source.load(), 0u);
}

// Each failing connect step: the code is reported unless it is exactly 7, the half-open
// camera is closed and unregistered, and nothing shows the connected state.
TEST_F(ConnectionTest, FailedConnectStepsCloseTheHalfOpenCamera) {
    struct Case {
        SdkCall call;
        uint32_t code;
        int skip;
        bool registered;  // the event callback was registered before the failure
    } cases[] = {
        {SdkCall::OpenSource, kCdDeviceNotFound, 0, false},
        {SdkCall::LockUI, kCdCancelled, 0, false},
        {SdkCall::RegisterEventCallback, test::withDetail(1, kCdCancelled), 0, false},
        {SdkCall::EnumVolumeReset, kCdBusy, 0, true},
        {SdkCall::EnumVolumeNext, kCdDeviceInUse, 0, true},
        {SdkCall::EnumVolumeNext, kCdCancelled, 1, true},
        {SdkCall::GetVolumeInfo, test::withDetail(2, kCdOk), 0, true},  // the walk tests the whole value
        {SdkCall::EnumVolumeRelease, test::withDetail(0x8000, kCdInvalidHandle), 0, true},
        {SdkCall::EnumDevicePropertyReset, kCdNotSupported, 0, true},
        {SdkCall::GetDevicePropertyData, kCdDeviceLost, 0, true},
        {SdkCall::GetDevicePropertyData, kCdCancelled, 1, true},
        {SdkCall::EnumDevicePropertyRelease, kCdBadState, 0, true},
        {SdkCall::EnterReleaseControl, kCdBusy, 0, true},
        {SdkCall::UnlockUI, test::withDetail(0x1234, kCdInvalidParameter), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sdkCallName(c.call)) + " " + cameraErrorText(c.code));
        test::resetCameraWorld();
        test::FakeView v;
        CameraConnection conn(v, settings, frames);
        Ctl::failCall(c.call, c.code, 1, c.skip);
        conn.connect();

        std::vector<std::string> expected;
        if (c.code != 7) expected.push_back(cameraErrorText(c.code));
        std::vector<std::string> shown;
        for (auto& m : v.messages) shown.push_back(m.text);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(conn.source.load(), 0u);
        EXPECT_EQ(conn.eventRegistration, 0u);
        EXPECT_EQ(conn.viewfinderRunning.load(), 0u);
        EXPECT_EQ(Ctl::openSources(), 0);
        EXPECT_FALSE(v.menuCommandEnabled[ids::kCmdDisconnect]);
        EXPECT_FALSE(v.controlEnabled[ids::kOk]);
        EXPECT_FALSE(v.controlEnabled[ids::kZoomList]);
        EXPECT_EQ(Ctl::callCount(SdkCall::UnregisterEventCallback), c.registered ? 1 : 0);
        EXPECT_EQ(Ctl::callCount(SdkCall::CloseSource), c.call == SdkCall::OpenSource ? 0 : 1);
        EXPECT_EQ(Ctl::callCount(SdkCall::StartViewfinder), 0);
        if (c.call == SdkCall::UnlockUI) {
            EXPECT_EQ(Ctl::callCount(SdkCall::ExitReleaseControl), 1);
        }
        if (c.call == SdkCall::EnumVolumeNext || c.call == SdkCall::GetVolumeInfo) {
            EXPECT_EQ(Ctl::callCount(SdkCall::EnumVolumeRelease), 1) << "the walk is released";
        }
        if (c.call == SdkCall::GetDevicePropertyData) {
            EXPECT_EQ(Ctl::callCount(SdkCall::EnumDevicePropertyRelease), 1);
        }
    }
}

TEST_F(ConnectionTest, VolumeWalkEndingsThatAreNormal) {
    // An end code with extra high bits, or an informational code, ends the walk normally.
    for (uint32_t ending : {kCdEnumEnd, test::withDetail(0x1234, kCdEnumEnd), test::withDetail(5, kCdOk)}) {
        test::resetCameraWorld();
        test::FakeView v;
        CameraConnection conn(v, settings, frames);
        Ctl::failCall(SdkCall::EnumVolumeNext, ending, 1);
        conn.connect();
        EXPECT_TRUE(v.messages.empty()) << std::hex << ending;
        EXPECT_NE(conn.source.load(), 0u);
        conn.disconnect();
    }
}

TEST_F(ConnectionTest, UnreadableZoomRangeStillConnects) {
    Ctl::failCall(SdkCall::GetMaximumZoomPos, kCdNotSupported, 1);
    connection->connect();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(connectedState());
    EXPECT_EQ(view.zoomItems, 0);
    EXPECT_FALSE(view.controlEnabled[ids::kZoomList]);
    EXPECT_FALSE(view.controlEnabled[ids::kZoomLabel]);
    EXPECT_EQ(connection->viewfinderRunning.load(), 1u);
}

TEST_F(ConnectionTest, FailedViewfinderStartKeepsTheCameraAndDisconnectStillCleansUp) {
    Ctl::failCall(SdkCall::StartViewfinder, kCdBusy, 1);
    connection->connect();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{cameraErrorText(6)});
    EXPECT_TRUE(connectedState());
    EXPECT_EQ(connection->viewfinderRunning.load(), 1u);
    EXPECT_TRUE(connection->display().threadAlive());
    EXPECT_EQ(Ctl::uiLockDepth(), 0);

    connection->disconnect();
    EXPECT_EQ(Ctl::callCount(SdkCall::TermViewfinder), 1);
    EXPECT_FALSE(connection->display().threadAlive());
    EXPECT_TRUE(disconnectedState());
    EXPECT_EQ(messageTexts().size(), 1u);
}

// A failing disconnect step reports its code (7 too), keeps the connected state and lets a
// second disconnect finish, skipping what the first one already cleared.
TEST_F(ConnectionTest, FailedDisconnectStepKeepsConnectedStateUntilRetried) {
    struct Case {
        SdkCall call;
        uint32_t code;
        int terms;  // viewfinder stops over both attempts
        int exits;  // release-control exits over both attempts
    } cases[] = {
        {SdkCall::TermViewfinder, kCdCancelled, 2, 1},
        {SdkCall::ExitReleaseControl, kCdDeviceLost, 1, 2},
        {SdkCall::UnregisterEventCallback, kCdInvalidHandle, 1, 2},
        {SdkCall::CloseSource, kCdBusy, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sdkCallName(c.call));
        test::resetCameraWorld();
        test::FakeView v;
        CameraConnection conn(v, settings, frames);
        conn.connect();
        ASSERT_TRUE(v.messages.empty());
        Ctl::clearCallLog();
        Ctl::failCall(c.call, c.code, 1);

        conn.disconnect();
        ASSERT_EQ(v.messages.size(), 1u);
        EXPECT_EQ(v.messages[0].text, cameraErrorText(c.code));
        EXPECT_TRUE(v.menuCommandEnabled[ids::kCmdDisconnect]);
        EXPECT_TRUE(v.controlEnabled[ids::kOk]);
        EXPECT_NE(conn.source.load(), 0u);
        EXPECT_EQ(conn.viewfinderRunning.load(), c.call == SdkCall::TermViewfinder ? 1u : 0u);
        EXPECT_EQ(Ctl::callCount(SdkCall::CloseSource), c.call == SdkCall::CloseSource ? 1 : 0);

        conn.disconnect();
        EXPECT_EQ(v.messages.size(), 1u);
        EXPECT_EQ(conn.source.load(), 0u);
        EXPECT_FALSE(v.menuCommandEnabled[ids::kCmdDisconnect]);
        EXPECT_TRUE(v.menuCommandEnabled[ids::kCmdConnect]);
        EXPECT_EQ(Ctl::callCount(SdkCall::TermViewfinder), c.terms);
        EXPECT_EQ(Ctl::callCount(SdkCall::ExitReleaseControl), c.exits);
        EXPECT_EQ(Ctl::callCount(SdkCall::UnregisterEventCallback), c.call == SdkCall::UnregisterEventCallback ? 2 : 1);
        EXPECT_EQ(Ctl::openSources(), 0);
    }
}

TEST_F(ConnectionTest, DisconnectWhileDisconnectedOnlySetsTheState) {
    Ctl::clearCallLog();
    connection->disconnect();
    EXPECT_TRUE(Ctl::callLog().empty());
    EXPECT_TRUE(disconnectedState());
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(ConnectionTest, UnplugPostsDisconnectAndTheDisconnectIsClean) {
    connection->connect();
    ASSERT_TRUE(view.waitFor([&] { return view.repaints >= 2; }));
    Ctl::raiseEvent(kCdEventBatteryLow);  // another class: ignored
    ASSERT_TRUE(Ctl::unplug());
    ASSERT_TRUE(view.waitFor([&] { return !view.posted.empty(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(view.locked([&] { return view.posted; }), std::vector<int>{ids::kCmdDisconnect});
    EXPECT_NE(connection->source.load(), 0u) << "posted, not run on the camera's thread";

    connection->disconnect();  // what the GUI thread runs for the posted command
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_TRUE(disconnectedState());
    EXPECT_EQ(Ctl::openSources(), 0);
}

TEST_F(ConnectionTest, DisconnectStopsARunningRecordingFirst) {
    connection->connect();
    size_t callsAtStop = 0;
    int stops = 0;
    connection->setRecordingStopper([&] {
        ++stops;
        callsAtStop = Ctl::callLog().size();
        return true;
    });
    Ctl::clearCallLog();
    connection->disconnect();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(callsAtStop, 0u) << "the recording is asked to stop before any camera call";
    EXPECT_TRUE(disconnectedState());
}

}  // namespace
}  // namespace vistrel
