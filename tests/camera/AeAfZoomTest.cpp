/*
 * Drives zoom selection and AE/AF of a camera connection against the simulated camera and checks
 * three sides of each action: what the camera was asked to do, what the window was told, and
 * whether the engine hold and the UI lock are back at zero. A test sets its settings or arms a
 * failure, connects, acts, and then reads the simulator's counters and the fake view. The
 * simulator's state is static and so shared by all tests, which is why the fixture resets it
 * around each one. The view changes while pictures arrive, so repaint counts are read under its
 * lock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/camera/CameraFixture.h"
#include "tests/camera/ResultCodes.h"

namespace vistrel {
namespace {

using Ctl = SimulatedCameraControl;
using namespace std::chrono_literals;
using test::cameraErrorText;

class AeAfZoomTest : public test::CameraConnectionFixture {
protected:
    void SetUp() override {
        CameraConnectionFixture::SetUp();
        // Periodic AE/AF starts off, so the run counts below come only from what a test triggers
        // itself; the timer tests switch it on.
        settings.auto_aeaf = 0;
        settings.aeaf_after_zoom = 1;
    }
    // A failed ASSERT here returns from this helper only, not from the test that called it, which
    // then goes on with its own checks.
    void connect() {
        makeConnection();
        connection->connect();
        ASSERT_TRUE(view.messages.empty());
        ASSERT_TRUE(view.waitFor([&] { return view.repaints >= 1; }));  // AE/AF needs a running viewfinder
    }
    void choose(int position) { connection->selectZoom(position); }
};

TEST_F(AeAfZoomTest, ZoomListFollowsTheCameraRange) {
    // Position 0 counts as a choice, so the list is one longer than the range: 0 gives 1 item, 2
    // gives 3 and 7 gives 8.
    for (uint32_t range : {0u, 2u, 7u}) {
        Ctl::setZoomRange(range);
        connect();
        EXPECT_EQ(view.locked([&] { return view.zoomChoices; }), static_cast<int>(range) + 1);
        EXPECT_EQ(connection->maxZoom(), static_cast<int32_t>(range));
        // Item 0 is already current: choosing it makes no camera call.
        Ctl::clearCallLog();
        choose(0);
        EXPECT_TRUE(Ctl::callLog().empty());
        connection->disconnect();
    }
}

TEST_F(AeAfZoomTest, ZoomStepMovesTheCameraThenRunsAeAfWhenAsked) {
    connect();
    // The two passes need different targets: a second choice of 3 would already be current and
    // reach no camera call, so nothing would be tested. The flag also serves as the expected
    // increase in runs, 1 or 0.
    for (int afterZoom : {1, 0}) {
        settings.aeaf_after_zoom = afterZoom;
        int runs = Ctl::autoFunctionRuns();
        int target = afterZoom ? 3 : 5;
        choose(target);
        EXPECT_EQ(Ctl::zoomPosition(), static_cast<uint32_t>(target));
        EXPECT_EQ(connection->zoom(), target);
        EXPECT_EQ(Ctl::autoFunctionRuns(), runs + afterZoom);
        EXPECT_EQ(connection->captureHold().load(), 0);
        EXPECT_EQ(Ctl::uiLockDepth(), 0);
    }
    // Out of range or nothing selected: ignored without a call.
    Ctl::clearCallLog();
    // The range reaches from 0 to 7 here, so 8 is the first position past its end.
    choose(8);
    choose(-1);
    EXPECT_TRUE(Ctl::callLog().empty());
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(AeAfZoomTest, FailedZoomKeepsTheChosenPositionAndReleasesEverything) {
    connect();
    int holdAtReport = -1;
    // The hold is back at 0 by the time choose() returns, so it has to be read while the error is
    // being reported. A value still at -1 means that no report came.
    view.onMessage = [&] { holdAtReport = connection->captureHold().load(); };
    Ctl::failCall(SdkCall::SetZoomPos, kCdBusy, 1);
    choose(4);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, cameraErrorText(6));
    EXPECT_EQ(holdAtReport, 1) << "the recording holds while the zoom step runs";
    EXPECT_EQ(connection->zoom(), 4);
    EXPECT_EQ(connection->captureHold().load(), 0);
    EXPECT_EQ(Ctl::uiLockDepth(), 0);
    // The camera never moved, yet the connection remembers 4. The two disagree until another
    // position is chosen.
    EXPECT_EQ(Ctl::zoomPosition(), 0u);

    Ctl::clearCallLog();
    choose(4);
    EXPECT_TRUE(Ctl::callLog().empty()) << "the failed position counts as current";
    // The armed failure was for one call only, so this step reaches the camera and adds no second
    // message.
    choose(2);
    EXPECT_EQ(Ctl::zoomPosition(), 2u);
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(AeAfZoomTest, AeAfRunsOnceAndReportsEachFailingStep) {
    connect();
    connection->runAeAf();
    EXPECT_EQ(Ctl::autoFunctionRuns(), 1);
    EXPECT_TRUE(view.messages.empty());

    int holdAtReport = -1;
    view.onMessage = [&] { holdAtReport = connection->captureHold().load(); };
    for (SdkCall call : {SdkCall::LockUI, SdkCall::ActViewfinderAutoFunctions, SdkCall::UnlockUI}) {
        SCOPED_TRACE(sdkCallName(call));
        view.messages.clear();
        // Cleared for each pass, or the 1 left by the previous step would satisfy the check even
        // if this one reported nothing.
        holdAtReport = -1;
        // The error carries a detail value besides its plain code, and the report has to show the
        // whole number.
        Ctl::failCall(call, test::withDetail(3, kCdDeviceLost), 1);
        connection->runAeAf();
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, cameraErrorText(test::withDetail(3, kCdDeviceLost)));
        EXPECT_EQ(holdAtReport, 1);
        EXPECT_EQ(connection->captureHold().load(), 0);
        EXPECT_EQ(Ctl::uiLockDepth(), 0) << "the lock is released in every outcome";
    }
}

TEST_F(AeAfZoomTest, PeriodicAeAfIsArmedByPaintedPicturesOnlyWhenSwitchedOn) {
    connect();
    ASSERT_TRUE(view.waitFor([&] { return view.repaints >= 5; }));
    EXPECT_EQ(connection->pendingAeAfTimer(), 0u) << "off: no timer";

    // Pictures are already being painted here, so the settings change through storeShared. At 120
    // seconds the timer stays pending for the whole test, which keeps the run count at 0.
    storeShared(settings.aeaf_interval, 120);
    storeShared(settings.auto_aeaf, 1);  // takes effect at the next painted picture
    int seen = view.locked([&] { return view.repaints; });
    // Waits for two more pictures: the first may already have been under way with the old
    // settings, the second has seen the new ones.
    ASSERT_TRUE(view.waitFor([&] { return view.repaints > seen + 1; }));
    uint32_t armed = connection->pendingAeAfTimer();
    EXPECT_NE(armed, 0u);
    ASSERT_TRUE(view.waitFor([&] { return view.repaints > seen + 4; }));
    EXPECT_EQ(connection->pendingAeAfTimer(), armed) << "a pending timer is not re-armed";
    EXPECT_EQ(Ctl::autoFunctionRuns(), 0);

    // A zoom step cancels it; the next painted picture starts a new full interval.
    choose(1);
    // Counted afresh after the zoom step, so that the pictures waited for were painted after the
    // old timer was cancelled. An id different from the armed one then shows a new timer and not
    // the old one surviving.
    seen = view.locked([&] { return view.repaints; });
    ASSERT_TRUE(view.waitFor([&] { return view.repaints > seen + 1; }));
    EXPECT_NE(connection->pendingAeAfTimer(), 0u);
    EXPECT_NE(connection->pendingAeAfTimer(), armed);

    connection->disconnect();
    EXPECT_EQ(connection->pendingAeAfTimer(), 0u) << "stopping the viewfinder cancels the timer";
}

TEST_F(AeAfZoomTest, PeriodicAeAfFiresAndRearms) {
    settings.auto_aeaf = 1;
    settings.aeaf_interval = 0;  // fires right after the picture that armed it
    connect();
    bool rearmed = false;
    // Polls for at least 5 seconds (500 times 10 ms), because the run count lives in the simulator
    // and a change there does not wake waitFor(). Three runs are needed, since a timer that never
    // re-arms would stop at one.
    for (int i = 0; i < 500 && !rearmed; ++i) {
        std::this_thread::sleep_for(10ms);
        rearmed = Ctl::autoFunctionRuns() >= 3;
    }
    EXPECT_TRUE(rearmed) << "each firing runs AE/AF and the next picture arms again";
    EXPECT_TRUE(view.messages.empty());
}

// Every interval the settings offer is armed, up to 2^31 - 1 seconds, and none fires early.
TEST_F(AeAfZoomTest, LongIntervalsAreArmedAndDoNotFireEarly) {
    // In milliseconds, 30 days are 2592000000, too much for a signed 32-bit number, and the last
    // value is too much for an unsigned one as well, so a narrow conversion would alter the delay.
    for (int32_t seconds : {1001, 86400 * 30, 2147483647}) {
        SCOPED_TRACE(seconds);
        settings.auto_aeaf = 1;
        settings.aeaf_interval = seconds;
        connect();
        ASSERT_TRUE(view.waitFor([&] { return view.repaints >= 3; }));
        EXPECT_NE(connection->pendingAeAfTimer(), 0u);
        const int seen = view.locked([&] { return view.repaints; });
        ASSERT_TRUE(view.waitFor([&] { return view.repaints > seen + 3; }));
        EXPECT_EQ(Ctl::autoFunctionRuns(), 0);
        connection->disconnect();
        // makeConnection() builds the new object before the assignment destroys the old one; the
        // reset ends the old one first.
        connection.reset();
        // Without this, the next pass would take the old pictures for its own and check the timer
        // before the new viewfinder had painted.
        view.locked([&] { return view.repaints = 0; });
    }
}

// AE/AF from the timer, the button and a zoom step may overlap: they take turns in the camera,
// and the engine holds from the first start to the last end, never in between.
TEST_F(AeAfZoomTest, OverlappingAeAfRunsTakeTurnsAndHoldTheEngineThroughout) {
    connect();
    // Makes a run long enough for the zoom step to arrive while the first one is still in the
    // camera.
    Ctl::setAutoFunctionDuration(60);
    std::atomic<bool> sampling{true};
    std::atomic<int> unheld{0};
    std::thread sampler([&] {
        while (sampling) {
            // A call inside the camera while the engine is free to write, seen twice to rule
            // out the instant between two reads.
            if (connection->captureHold().load() == 0 && Ctl::autoFunctionsInProgress() > 0) {
                std::this_thread::sleep_for(1ms);
                if (connection->captureHold().load() == 0 && Ctl::autoFunctionsInProgress() > 0) ++unheld;
            }
            std::this_thread::sleep_for(200us);
        }
    });
    std::thread timerLike([&] { connection->runAeAf(); });
    std::this_thread::sleep_for(20ms);
    choose(3);  // a zoom step followed by its own AE/AF
    // The sampler is stopped last, so it watches both runs to their end. The two runs expected
    // below are the thread's own and the one that follows the zoom step.
    timerLike.join();
    sampling = false;
    sampler.join();

    EXPECT_EQ(Ctl::autoFunctionRuns(), 2);
    EXPECT_EQ(Ctl::mostAutoFunctionsAtOnce(), 1) << "two AE/AF runs were inside the camera at once";
    EXPECT_EQ(unheld.load(), 0) << "the engine was free while an AE/AF ran";
    EXPECT_EQ(connection->captureHold().load(), 0);
    EXPECT_EQ(Ctl::uiLockDepth(), 0);
    EXPECT_TRUE(view.messages.empty());
}

}  // namespace
}  // namespace vistrel
