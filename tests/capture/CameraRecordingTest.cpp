// Recording from the simulated camera through the camera connection, as the main window
// wires the two together.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "camera/CameraConnection.h"
#include "camera/CameraReconnect.h"
#include "camera/sdk/BitmapHeader.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCamera.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "capture/CaptureEngine.h"
#include "tests/capture/CaptureFixture.h"
#include "tests/support/FirstCamera.h"

using namespace vistrel;
using namespace vistrel::test;

TEST(CameraRecording, UnplugStopsTheRecordingAndLeavesACompleteFile) {
    SimulatedCameraControl::reset();
    CdVersion version;
    ASSERT_TRUE(cdSucceeded(CDStartSDK(&version, 0)));

    TempFolder folder;
    FakeView view;
    AppSettings settings;
    settings.output_folder = folder.path();
    settings.file_format = "take";
    settings.codec_fps = 30;
    settings.aeaf_on_start_capture = 1;
    settings.frame_size_stats = 0;
    FrameStore store;
    CameraConnection camera(view, settings, store);
    CaptureEngine engine(view, settings, store, camera.captureHold());
    engine.setAeAfHook([&] { camera.runAeAf(); });
    bool recordingWhenStopped = false;
    camera.setHooks({firstListedCamera, [&] {
                         recordingWhenStopped = engine.recording();
                         if (!recordingWhenStopped) return false;
                         engine.requestStop();
                         return true;
                     }});

    camera.connect();
    ASSERT_TRUE(camera.viewfinderRunning());
    ASSERT_TRUE(engine.startRecording());
    EXPECT_EQ(SimulatedCameraControl::autoFunctionRuns(), 1);  // AE/AF before the first tick
    // A second of video (the elapsed time shows after every 30 ticks), however slow the machine.
    ASSERT_TRUE(view.waitFor([&] { return view.status[StatusPart::Activity].rfind("0:00:", 0) == 0; }, 30));

    ASSERT_TRUE(SimulatedCameraControl::unplug());
    ASSERT_TRUE(view.waitFor(
        [&] {
            const auto& asked = view.disconnectRequests;
            return std::find(asked.begin(), asked.end(), DisconnectReason::CameraGone) != asked.end();
        },
        5));
    camera.disconnect();  // what the window runs for the request on the GUI thread
    engine.waitForEnd();

    EXPECT_TRUE(recordingWhenStopped);
    EXPECT_FALSE(camera.connected());
    EXPECT_TRUE(view.messages.empty());
    int ticks = -1;
    std::sscanf(view.lastStatus(StatusPart::Activity).c_str(), "AVI: %d", &ticks);
    EXPECT_GT(ticks, 10);
    const ProbeResult p = probe(folder.path() + "/take.avi");
    EXPECT_EQ(p.frames, ticks);
    EXPECT_NEAR(p.rate, 30.0, 0.01);
    std::string errors;
    EXPECT_EQ(decodeFrames(folder.path() + "/take.avi", &errors).size(), static_cast<size_t>(ticks));
    EXPECT_EQ(errors, "");
}

namespace {

// The simulated camera's world with the main window's wiring of camera and engine.
struct CameraRig {
    CameraRig() {
        SimulatedCameraControl::reset();
        CdVersion version;
        cdSucceeded(CDStartSDK(&version, 0));
        settings.output_folder = folder.path();
        settings.file_format = "take";
        settings.codec_fps = 30;
        settings.aeaf_on_start_capture = 0;
        settings.frame_size_stats = 0;
        engine.setAeAfHook([this] { camera.runAeAf(); });
        engine.setCameraCheck([this] { return camera.connected(); });
    }
    ~CameraRig() {
        engine.requestStop();
        engine.waitForEnd();
    }
    std::string file() const { return folder.path() + "/take.avi"; }

    TempFolder folder;
    FakeView view;
    AppSettings settings;
    FrameStore store;
    CameraConnection camera{view, settings, store, {firstListedCamera, {}}};
    CaptureEngine engine{view, settings, store, camera.captureHold()};
};

// A picture whose upper half is white and lower half black, as the camera sends it (a bitmap
// file image, bottom row first).
std::vector<uint8_t> upperHalfWhite() {
    std::vector<uint8_t> picture(kSimulatedPictureBytes, 0);
    writeBitmapHeaders(picture.data(), 320, 240, 24, FrameStore::kPreviewBytes);
    std::fill(picture.begin() + 54 + FrameStore::kPreviewBytes / 2, picture.end(), 0xFF);
    return picture;
}

}  // namespace

// Whatever a hand-edited profile stores in codec_type, the viewfinder lays the picture out as
// the engine's path expects it: a recording is never upside down.
TEST(CameraRecording, StoredCodecTypesOtherThanOneRecordUpright) {
    for (int32_t codecType : {0, 2, -1}) {
        SCOPED_TRACE(codecType);
        CameraRig rig;
        rig.settings.codec_type = codecType;
        SimulatedCameraControl::setPictureRate(0);  // only the picture below
        rig.camera.connect();
        const std::vector<uint8_t> picture = upperHalfWhite();
        ASSERT_TRUE(SimulatedCameraControl::deliverPicture(picture.data(), picture.size()));
        ASSERT_TRUE(rig.view.waitFor([&] { return rig.view.repaints >= 1; }));
        ASSERT_TRUE(rig.engine.startRecording());
        for (int i = 0; i < 3000 && rig.engine.historyEntry(CaptureEngine::kHistorySize - 1) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // until a frame is written
        rig.engine.requestStop();
        rig.engine.waitForEnd();
        ASSERT_TRUE(rig.view.messages.empty());

        const auto frames = decodeFrames(rig.file());
        ASSERT_FALSE(frames.empty());
        auto rowMean = [&](int row) {
            long sum = 0;
            for (int x = 0; x < 320; ++x) sum += frames[0][(static_cast<size_t>(row) * 320 + x) * 3];
            return sum / 320;
        };
        EXPECT_GT(rowMean(10), 200) << "the top of the recording is the top of the picture";
        EXPECT_LT(rowMean(230), 50);
    }
}

// A camera event may post Disconnect while the countdown runs; the window handles it before
// the countdown ends. Start then gives up: no recording without a camera.
TEST(CameraRecording, DisconnectDuringTheCountdownStartsNothing) {
    for (int aeAfOnStart : {0, 1}) {
        SCOPED_TRACE(aeAfOnStart);
        CameraRig rig;
        rig.settings.pause_before_capture = 1;
        rig.settings.aeaf_on_start_capture = aeAfOnStart;
        rig.camera.connect();
        ASSERT_TRUE(rig.camera.connected());
        rig.view.duringCountdown = [&] {
            ASSERT_TRUE(SimulatedCameraControl::unplug());
            rig.camera.disconnect();  // the requested disconnect, run by the countdown's event loop
        };
        EXPECT_FALSE(rig.engine.startRecording());
        EXPECT_FALSE(rig.engine.recording());
        EXPECT_EQ(rig.view.count("recordingStarted"), 0);
        EXPECT_FALSE(rig.view.locked([&] { return rig.view.recordingShown; }));
        EXPECT_FALSE(std::filesystem::exists(rig.file()));
        EXPECT_EQ(SimulatedCameraControl::autoFunctionRuns(), 0);
        EXPECT_TRUE(rig.view.messages.empty());
    }
}

namespace {

// Polls `done` until it holds; false after `seconds` (generous: the machine may be loaded).
bool eventually(const std::function<bool()>& done, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// The camera goes away during a recording and comes back while it is looked for: the first file
// ends whole, the recording goes on in the next numbered file from the camera's new pictures,
// and the summary counts both.
TEST(CameraRecording, ACameraThatReturnsContinuesTheRecordingInTheNextNumberedFile) {
    CameraRig rig;
    rig.camera.setHooks({firstListedCamera, [&] {
                             if (!rig.engine.recording()) return false;
                             rig.engine.requestStop();
                             return true;
                         }});
    rig.camera.connect();
    ASSERT_TRUE(rig.engine.startRecording());
    ASSERT_TRUE(eventually([&] { return rig.engine.ticksSoFar() >= 20; }));

    ASSERT_TRUE(SimulatedCameraControl::unplug());
    ASSERT_TRUE(rig.view.waitFor([&] { return !rig.view.disconnectRequests.empty(); }, 5));
    const DeviceRecord gone = rig.camera.lastCamera();
    rig.camera.disconnect();
    rig.engine.waitForEnd();
    const int32_t firstTicks = rig.engine.ticksSoFar();

    // Two tries find nothing, the third finds the camera.
    SimulatedCameraControl::failCall(SdkCall::OpenSource, kCdDeviceNotFound, 2);
    std::atomic<int> changes{0};
    CameraReconnect reconnect([&] { ++changes; }, {std::chrono::milliseconds(20), std::chrono::seconds(30)});
    reconnect.begin(gone);
    ASSERT_TRUE(eventually([&] { return reconnect.state() == CameraReconnect::State::Returned; }));
    EXPECT_EQ(reconnect.attempts(), 3);
    EXPECT_GE(changes.load(), 3);
    DeviceRecord back;
    const CdHandle opened = reconnect.takeCamera(back);
    ASSERT_NE(opened, 0u);
    EXPECT_EQ(back.name(), gone.name());
    rig.camera.connectOpened(back, opened);
    ASSERT_TRUE(rig.camera.viewfinderRunning());

    ASSERT_TRUE(rig.engine.continueRecording());
    ASSERT_TRUE(eventually([&] { return rig.engine.ticksSoFar() >= firstTicks + 20; }));
    rig.engine.requestStop();
    rig.engine.waitForEnd();
    EXPECT_TRUE(rig.view.messages.empty());

    const std::vector<std::string> files = rig.engine.outputFiles();
    ASSERT_EQ(files, (std::vector<std::string>{rig.file(), rig.folder.path() + "/take [1].avi"}));
    int total = -1;
    std::sscanf(rig.view.lastStatus(StatusPart::Activity).c_str(), "AVI: %d", &total);
    int decoded = 0;
    for (const std::string& file : files) {
        std::string errors;
        const size_t frames = decodeFrames(file, &errors).size();
        EXPECT_EQ(errors, "") << file;
        EXPECT_EQ(probe(file).frames, static_cast<int>(frames)) << file;
        decoded += static_cast<int>(frames);
    }
    EXPECT_EQ(probe(rig.file()).frames, firstTicks);
    EXPECT_EQ(decoded, total) << "the summary counts both files";
}

// Nothing comes back within the limit: the search gives up, and a camera it opened but nobody
// took is closed again.
TEST(CameraReconnect, GivesUpAfterItsLimitAndClosesWhatNobodyTook) {
    SimulatedCameraControl::reset();
    CdVersion version;
    ASSERT_TRUE(cdSucceeded(CDStartSDK(&version, 0)));
    const DeviceRecord camera = firstListedCamera();

    SimulatedCameraControl::failCall(SdkCall::OpenSource, kCdDeviceNotFound);
    CameraReconnect never([] {}, {std::chrono::milliseconds(20), std::chrono::milliseconds(300)});
    never.begin(camera);
    EXPECT_GT(never.secondsLeft(), 0);
    ASSERT_TRUE(eventually([&] { return never.state() == CameraReconnect::State::GaveUp; }));
    EXPECT_GE(never.attempts(), 2);
    DeviceRecord none;
    EXPECT_EQ(never.takeCamera(none), 0u);

    SimulatedCameraControl::clearFailures();
    CameraReconnect found([] {}, {std::chrono::milliseconds(20), std::chrono::seconds(30)});
    found.begin(camera);
    ASSERT_TRUE(eventually([&] { return found.state() == CameraReconnect::State::Returned; }));
    EXPECT_EQ(SimulatedCameraControl::openSources(), 1);
    found.cancel();
    EXPECT_EQ(SimulatedCameraControl::openSources(), 0);
    EXPECT_EQ(found.state(), CameraReconnect::State::Idle);
}
