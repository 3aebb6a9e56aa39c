// Recording from the simulated camera through the camera connection, as the main window
// wires the two together.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/ControlIds.h"
#include "camera/CameraConnection.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "capture/CaptureEngine.h"
#include "tests/capture/CaptureFixture.h"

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
    CaptureEngine engine(view, settings, store, camera.captureHold);
    engine.setAeAfHook([&] { camera.runAeAf(); });
    bool recordingWhenStopped = false;
    camera.setRecordingStopper([&] {
        recordingWhenStopped = engine.recording();
        if (!recordingWhenStopped) return false;
        engine.requestStop();
        return true;
    });

    camera.connect();
    ASSERT_NE(camera.viewfinderRunning.load(), 0u);
    ASSERT_TRUE(engine.startRecording());
    EXPECT_EQ(SimulatedCameraControl::autoFunctionRuns(), 1);  // AE/AF before the first tick
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    ASSERT_TRUE(SimulatedCameraControl::unplug());
    ASSERT_TRUE(view.waitFor(
        [&] { return std::find(view.posted.begin(), view.posted.end(), ids::kCmdDisconnect) != view.posted.end(); }, 5));
    camera.disconnect();  // what the posted command runs on the GUI thread
    engine.waitForEnd();

    EXPECT_TRUE(recordingWhenStopped);
    EXPECT_EQ(camera.source.load(), 0u);
    EXPECT_TRUE(view.messages.empty());
    int ticks = -1;
    std::sscanf(view.lastStatus(1).c_str(), "AVI: %d", &ticks);
    EXPECT_GT(ticks, 10);
    const ProbeResult p = probe(folder.path() + "/take.avi");
    EXPECT_EQ(p.frames, ticks);
    EXPECT_NEAR(p.rate, 30.0, 0.01);
    std::string errors;
    EXPECT_EQ(decodeFrames(folder.path() + "/take.avi", &errors).size(), static_cast<size_t>(ticks));
    EXPECT_EQ(errors, "");
}
