/*
 * Takes a camera connection through connect, failure at single steps, disconnect, retry and
 * unplugging, all against the simulated camera. The pattern is to arm a failure for one SDK call,
 * run connect or disconnect, and compare the messages, the state last shown by the window and the
 * number of calls the simulator logged. Those counts prove that what was opened is closed again
 * and that nothing is released twice or without need. Tests with a table of cases reset the
 * simulator and make their own view and connection for each case, so that no count or message
 * carries over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "tests/camera/CameraFixture.h"
#include "tests/camera/ResultCodes.h"

namespace vistrel {
namespace {

using Ctl = SimulatedCameraControl;
using namespace std::chrono_literals;
using test::cameraErrorText;

// The connection is made in SetUp but not opened, so a test can still arm a failure or replace the
// hooks before it calls connect().
class ConnectionTest : public test::CameraConnectionFixture {
protected:
    void SetUp() override {
        CameraConnectionFixture::SetUp();
        makeConnection();
        // Keeps the time that a disconnect may spend waiting for a recording to stop short.
        connection->setRecordingStopWait(20ms);
    }

    // The window was last told that the camera is connected, or that none is.
    static bool connectedState(test::FakeView& v) {
        // The flag alone would not do: the notification must also be the last call, so that a
        // state which was shown and then followed by another call does not count.
        return v.locked([&] { return v.cameraShown && !v.calls.empty() && v.calls.back() == "cameraConnected"; });
    }
    static bool disconnectedState(test::FakeView& v) {
        return v.locked([&] { return !v.cameraShown && !v.calls.empty() && v.calls.back() == "cameraDisconnected"; });
    }
    // These two look at the fixture's own view; the static versions serve the table tests, which
    // make a view for each case.
    bool connectedState() { return connectedState(view); }
    bool disconnectedState() { return disconnectedState(view); }
    // Copies the texts under the view's lock, so the caller can compare them after the lock is
    // gone.
    std::vector<std::string> messageTexts() {
        return view.locked([&] {
            std::vector<std::string> texts;
            for (auto& m : view.messages) texts.push_back(m.text);
            return texts;
        });
    }
    // Takes the frame store's mutex because a running viewfinder may be storing a picture during
    // the scan. One pixel other than 0 is enough.
    bool anyPixelSet() {
        std::lock_guard lock(frames.mutex);
        return std::any_of(frames.pixels.get(), frames.pixels.get() + FrameStore::kPixelCount,
                           [](uint32_t p) { return p != 0; });
    }
};

TEST_F(ConnectionTest, ConnectShowsTheLivePictureAndDisconnectEndsItCleanly) {
    connection->connect();
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_TRUE(connection->connected());
    EXPECT_TRUE(connection->eventsRegistered());
    EXPECT_TRUE(connectedState());
    EXPECT_EQ(view.locked([&] { return view.shownCameraName; }), "Vistrel Simulated Camera");
    // A highest position of 7 makes 8 choices, since position 0 is one of them.
    EXPECT_EQ(view.locked([&] { return view.zoomChoices; }), 8);
    EXPECT_EQ(connection->maxZoom(), 7);
    EXPECT_EQ(connection->zoom(), 0);
    EXPECT_TRUE(connection->viewfinderRunning());
    EXPECT_EQ(Ctl::uiLockDepth(), 0) << "every lock was released";

    // rfind with start position 0 can only match at the beginning, so this asks whether the status
    // text starts with the given prefix.
    ASSERT_TRUE(
        view.waitFor([&] { return view.repaints >= 3 && view.status[StatusPart::Viewfinder].rfind("VF: ~", 0) == 0; }));
    EXPECT_TRUE(anyPixelSet());

    connection->disconnect();
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_FALSE(connection->connected());
    EXPECT_FALSE(connection->eventsRegistered());
    EXPECT_FALSE(connection->viewfinderRunning());
    EXPECT_FALSE(connection->display().threadAlive());
    EXPECT_TRUE(disconnectedState());
    EXPECT_GE(view.clears, 1) << "the preview goes black";
    EXPECT_EQ(Ctl::openSources(), 0);
    // The count is taken after disconnect() and must be the same 150 ms later: a display that was
    // still running would have painted again by then.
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
    // An empty record from the chooser means that no camera was picked. connect() then leaves the
    // window alone too, without even announcing the disconnected state.
    makeConnection({[] { return DeviceRecord{}; }, {}});  // cancel, or OK on "(None)"
    // Drops what set-up logged, so that an empty log speaks for connect() alone.
    Ctl::clearCallLog();
    connection->connect();
    EXPECT_TRUE(Ctl::callLog().empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(view.calls.empty());
    EXPECT_FALSE(connection->connected());
}

// Each failing connect step: the code is reported unless it is exactly 7, the half-open
// camera is closed and unregistered, and nothing shows the connected state.
TEST_F(ConnectionTest, FailedConnectStepsCloseTheHalfOpenCamera) {
    struct Case {
        SdkCall call;
        uint32_t code;
        // Number of calls let through before the failure: with 1, the first volume or property is
        // read and the second one fails.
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
        // SetUp runs once for the whole test, so each case has to bring back a fresh simulator
        // itself, or call counts would add up across cases.
        test::resetCameraWorld();
        test::FakeView v;
        CameraConnection conn(v, settings, frames, test::firstCameraHooks());
        Ctl::failCall(c.call, c.code, 1, c.skip);
        conn.connect();

        std::vector<std::string> expected;
        // The whole value is compared. A plain kCdCancelled from LockUI leaves the list empty,
        // while the same code with detail 1 from RegisterEventCallback is another number and is
        // reported.
        if (c.code != 7) expected.push_back(cameraErrorText(c.code));
        std::vector<std::string> shown;
        for (auto& m : v.messages) shown.push_back(m.text);
        EXPECT_EQ(shown, expected);
        EXPECT_FALSE(conn.connected());
        EXPECT_FALSE(conn.eventsRegistered());
        EXPECT_FALSE(conn.viewfinderRunning());
        EXPECT_EQ(Ctl::openSources(), 0);
        EXPECT_EQ(v.count("cameraConnected"), 0);
        // The window is told that no camera is connected, although it was never told that one was.
        EXPECT_TRUE(disconnectedState(v));
        EXPECT_EQ(Ctl::callCount(SdkCall::UnregisterEventCallback), c.registered ? 1 : 0);
        // A failed open leaves no source behind, so there is nothing to close; after any later
        // step there is exactly one.
        EXPECT_EQ(Ctl::callCount(SdkCall::CloseSource), c.call == SdkCall::OpenSource ? 0 : 1);
        EXPECT_EQ(Ctl::callCount(SdkCall::StartViewfinder), 0);
        // When the unlock fails, release control has already been entered, so it has to be left
        // again before the source is closed.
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
        CameraConnection conn(v, settings, frames, test::firstCameraHooks());
        // The first step of the walk already returns the ending, so it finishes without a single
        // volume. Detail 5 on kCdOk is fine here, whereas GetVolumeInfo returning kCdOk with a
        // detail makes the connect fail.
        Ctl::failCall(SdkCall::EnumVolumeNext, ending, 1);
        conn.connect();
        EXPECT_TRUE(v.messages.empty()) << std::hex << ending;
        EXPECT_TRUE(conn.connected());
        conn.disconnect();
    }
}

// The zoom range is optional for a connect. No choices at all differs from a range of 0, which
// still offers one item.
TEST_F(ConnectionTest, UnreadableZoomRangeStillConnects) {
    Ctl::failCall(SdkCall::GetMaximumZoomPos, kCdNotSupported, 1);
    connection->connect();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(connectedState());
    EXPECT_EQ(view.locked([&] { return view.zoomChoices; }), 0) << "no zoom choices";
    EXPECT_TRUE(connection->viewfinderRunning());
}

TEST_F(ConnectionTest, FailedViewfinderStartKeepsTheCameraAndDisconnectStillCleansUp) {
    Ctl::failCall(SdkCall::StartViewfinder, kCdBusy, 1);
    connection->connect();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{cameraErrorText(6)});
    EXPECT_TRUE(connectedState());
    EXPECT_TRUE(connection->viewfinderRunning()) << "set, so that disconnect still stops it";
    EXPECT_TRUE(connection->display().threadAlive());
    EXPECT_EQ(Ctl::uiLockDepth(), 0);

    connection->disconnect();
    // The viewfinder is stopped once even though its start failed, which is what ends the display
    // thread.
    EXPECT_EQ(Ctl::callCount(SdkCall::TermViewfinder), 1);
    EXPECT_FALSE(connection->display().threadAlive());
    EXPECT_TRUE(disconnectedState());
    // Still the one message from the failed start: the disconnect added none.
    EXPECT_EQ(messageTexts().size(), 1u);
}

// A failing disconnect step reports its code (7 too), keeps the connected state and lets a
// second disconnect finish, skipping what the first one already cleared.
TEST_F(ConnectionTest, FailedDisconnectStepKeepsConnectedStateUntilRetried) {
    // A step that failed is repeated by the second disconnect, and so is leaving release control
    // until the source is closed. If CloseSource fails, the viewfinder is already stopped (1 stop)
    // but release control is left again (2 exits). If TermViewfinder fails, nothing after it runs
    // in the first attempt, giving 2 stops and 1 exit.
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
        CameraConnection conn(v, settings, frames, test::firstCameraHooks());
        conn.connect();
        ASSERT_TRUE(v.messages.empty());
        // The counts below cover the two disconnects only, not the connect before them.
        Ctl::clearCallLog();
        Ctl::failCall(c.call, c.code, 1);

        conn.disconnect();
        ASSERT_EQ(v.messages.size(), 1u);
        EXPECT_EQ(v.messages[0].text, cameraErrorText(c.code));
        EXPECT_TRUE(connectedState(v));
        EXPECT_TRUE(conn.connected());
        // The flag is cleared as soon as the stop succeeds, so it survives only when the stop
        // itself was the failing step.
        EXPECT_EQ(conn.viewfinderRunning(), c.call == SdkCall::TermViewfinder);
        // Closing is the last step, so the first attempt gets to it only in the case where closing
        // is what fails.
        EXPECT_EQ(Ctl::callCount(SdkCall::CloseSource), c.call == SdkCall::CloseSource ? 1 : 0);

        conn.disconnect();
        EXPECT_EQ(v.messages.size(), 1u);
        EXPECT_FALSE(conn.connected());
        EXPECT_TRUE(disconnectedState(v));
        EXPECT_EQ(Ctl::callCount(SdkCall::TermViewfinder), c.terms);
        EXPECT_EQ(Ctl::callCount(SdkCall::ExitReleaseControl), c.exits);
        // A successful unregistering is not repeated: when CloseSource fails, the second attempt
        // goes past it, and the count stays 1.
        EXPECT_EQ(Ctl::callCount(SdkCall::UnregisterEventCallback), c.call == SdkCall::UnregisterEventCallback ? 2 : 1);
        EXPECT_EQ(Ctl::openSources(), 0);
    }
}

// No SDK call is made, but the window is still told the state, so the call can be repeated without
// harm to what is shown.
TEST_F(ConnectionTest, DisconnectWhileDisconnectedOnlySetsTheState) {
    Ctl::clearCallLog();
    connection->disconnect();
    EXPECT_TRUE(Ctl::callLog().empty());
    EXPECT_TRUE(disconnectedState());
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(ConnectionTest, UnplugRequestsDisconnectAndTheDisconnectIsClean) {
    connection->connect();
    // The camera has to vanish while pictures are coming in, not before the viewfinder is under
    // way.
    ASSERT_TRUE(view.waitFor([&] { return view.repaints >= 2; }));
    Ctl::raiseEvent(kCdEventBatteryLow);  // another class: ignored
    ASSERT_TRUE(Ctl::unplug());
    ASSERT_TRUE(view.waitFor([&] { return !view.disconnectRequests.empty(); }));
    // Leaves time for a second request to show up; the list must hold exactly one.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(view.locked([&] { return view.disconnectRequests; }),
              std::vector<DisconnectReason>{DisconnectReason::CameraGone});
    EXPECT_TRUE(connection->connected()) << "requested, not run on the camera's thread";

    connection->disconnect();  // what the GUI thread runs for the request
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_TRUE(disconnectedState());
    EXPECT_EQ(Ctl::openSources(), 0);
}

TEST_F(ConnectionTest, DisconnectStopsARunningRecordingFirst) {
    connection->connect();
    // Zero is also the expected value, so this proves nothing by itself; the check that the hook
    // ran once gives it its meaning.
    size_t callsAtStop = 0;
    int stops = 0;
    connection->setHooks({test::firstListedCamera, [&] {
                              ++stops;
                              callsAtStop = Ctl::callLog().size();
                              return true;
                          }});
    // Emptied right before the disconnect, so the log size seen by the hook counts only calls that
    // this disconnect made ahead of it.
    Ctl::clearCallLog();
    connection->disconnect();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(callsAtStop, 0u) << "the recording is asked to stop before any camera call";
    EXPECT_TRUE(disconnectedState());
}

}  // namespace
}  // namespace vistrel
