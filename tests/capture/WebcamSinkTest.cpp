// The webcam in the window's way of running: fed from the frame store while the camera is
// connected, whether a recording runs or not. A reader (GStreamer, on a PipeWire and WirePlumber
// of the test's own) reads through a recording's Start and Stop without a gap, and the file is
// whole; the card stands while the camera is away.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "app/AppSettings.h"
#include "camera/CameraConnection.h"
#include "camera/FrameStore.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "capture/CaptureEngine.h"
#include "capture/WebcamSink.h"
#include "capture/WebcamSinkFeeder.h"
#include "tests/support/FakeView.h"
#include "tests/support/FirstCamera.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/PipeWireReader.h"
#include "tests/support/PipeWireServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

constexpr int kFps = 20;
constexpr PictureSize kSize{640, 480};

double largestGap(const std::vector<double>& times) {
    double gap = 0;
    for (size_t i = 1; i < times.size(); ++i) gap = std::max(gap, times[i] - times[i - 1]);
    return gap;
}

// The "no camera" card (16:9, on black bars of 60 rows at 640 x 480) is flat dark grey left of
// the camera drawn in its middle; the scene is varied there.
bool isCard(const std::string& y) {
    if (y.size() < static_cast<size_t>(kSize.width) * kSize.height) return false;
    double sum = 0, squares = 0;
    int count = 0;
    for (int row = 70; row < 130; ++row)
        for (int column = 8; column < 160; ++column) {
            const double v = static_cast<unsigned char>(y[static_cast<size_t>(row) * kSize.width + column]);
            sum += v;
            squares += v * v;
            ++count;
        }
    const double mean = sum / count;
    return squares / count - mean * mean < 16 && mean > 25 && mean < 70;
}

struct Rig {
    FakeView view;
    AppSettings settings;
    FrameStore store;
    std::unique_ptr<CameraConnection> camera;
    WebcamSink webcam;

    Rig(const TempFolder& folder) {
        settings.codec_fps = kFps;
        settings.aeaf_on_start_capture = 0;
        settings.frame_size_stats = 0;
        settings.output_folder = folder.path();
        settings.file_format = "take";
        SimulatedCameraControl::reset();
        CdVersion version;
        CDStartSDK(&version, 0);
        camera =
            std::make_unique<CameraConnection>(view, settings, store, CameraConnection::Hooks{firstListedCamera, {}});
    }
};

TEST(WebcamSink, AReaderSeesNoGapThroughARecordingsStartAndStopAndTheFileIsWhole) {
    Watchdog watchdog(std::chrono::seconds(180), "start and stop while read");
    PipeWireServer server;
    ASSERT_TRUE(server.ready()) << server.log();
    TempFolder folder;
    Rig rig(folder);
    rig.camera->connect();
    ASSERT_TRUE(rig.camera->connected());
    std::string error;
    ASSERT_TRUE(rig.webcam.publish({kSize, kFps, "test"}, error)) << error;
    CaptureEngine engine(rig.view, rig.settings, rig.store, rig.camera->captureHold());
    engine.setFrameSink(&rig.webcam, true);
    WebcamSinkFeeder feeder(rig.store, rig.webcam, {[&] { return rig.camera->connected(); }, [] { return false; }});
    feeder.start(kFps);

    PipeWireReader reader("vistrel", {"I420", kSize.width, kSize.height}, kFps * 8);
    for (int i = 0; i < 600 && reader.framesSoFar() < kFps * 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rig.webcam.readers(), 1);
    ASSERT_TRUE(engine.startRecording());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    engine.requestStop();
    engine.waitForEnd();
    ASSERT_EQ(reader.finish(), 0) << reader.log();
    feeder.stop();
    rig.camera->disconnect();

    const std::vector<double> times = reader.times();
    ASSERT_EQ(times.size(), static_cast<size_t>(kFps * 8));
    // A loaded machine may hold a frame back a little; a restart of the node or a feed that
    // stopped would leave seconds.
    EXPECT_LT(largestGap(times), 0.5);
    for (size_t i = 0; i < times.size(); i += kFps / 2) EXPECT_FALSE(isCard(reader.luma(i))) << "frame " << i;
    const std::vector<std::string> files = engine.outputFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(vistrel::testing::probe(files[0]).frames, engine.ticksSoFar());
    EXPECT_GT(engine.ticksSoFar(), kFps);
}

}  // namespace
