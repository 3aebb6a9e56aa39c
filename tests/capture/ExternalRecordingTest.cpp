// Recording from the simulated camera through the external path, as a user who picked an
// encoder in the chooser would: the engine, the writer and the options record together.

#include <gtest/gtest.h>

#include "app/LanguageTable.h"
#include "camera/CameraConnection.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "capture/CaptureEngine.h"
#include "capture/CompressorCatalog.h"
#include "tests/capture/CaptureFixture.h"
#include "tests/support/FirstCamera.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

struct Session {
    TempFolder folder;
    FakeView view;
    AppSettings settings;
    FrameStore store;
    std::unique_ptr<CameraConnection> camera;

    Session() {
        SimulatedCameraControl::reset();
        CdVersion version;
        EXPECT_TRUE(cdSucceeded(CDStartSDK(&version, 0)));
        settings.output_folder = folder.path();
        settings.file_format = "take";
        settings.aeaf_on_start_capture = 0;
        settings.frame_size_stats = 0;
        settings.codec_type = 1;
        settings.codec_fps = 15;
        settings.stop_capture = 1;  // one second of video, then the automatic stop
        settings.stop_capture_interval = 1;
        camera =
            std::make_unique<CameraConnection>(view, settings, store, CameraConnection::Hooks{firstListedCamera, {}});
    }
    ~Session() { camera->disconnect(); }

    // Records until the automatic stop; the ticks the summary reports.
    int record() {
        CaptureEngine::Services services;
        services.beep = [](int, int) {};
        CaptureEngine engine(view, settings, store, camera->captureHold(), services);
        camera->connect();
        EXPECT_TRUE(camera->viewfinderRunning());
        EXPECT_TRUE(engine.startRecording());
        engine.waitForEnd();
        int ticks = -1;
        std::sscanf(view.lastStatus(StatusPart::Activity).c_str(), "AVI: %d", &ticks);
        return ticks;
    }
    std::string file() const { return folder.path() + "/take.avi"; }
};

std::string codecName(const std::string& file) {
    return vistrel::testing::commandOutput(
               "ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 '" + file + "'")
        .output;
}

}  // namespace

TEST(ExternalRecording, SimulatedCameraThroughTheChosenEncoder) {
    const struct {
        CompressorChoice choice;
        const char* codec;
    } cases[] = {
        {{"mjpeg", 5, 0, -1, ""}, "mjpeg\n"},
        {{"libx264", 10, 0, -1, "preset=fast"}, "h264\n"},
        {{"", 0, 0, -1, ""}, "rawvideo\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        Session s;
        CompressorCatalog::store(c.choice, s.settings.compressorOptions);
        const int ticks = s.record();
        EXPECT_TRUE(s.view.messages.empty());
        EXPECT_EQ(ticks, 15);
        EXPECT_EQ(codecName(s.file()), c.codec);
        const ProbeResult p = probe(s.file());
        EXPECT_EQ(p.frames, 15);
        EXPECT_NEAR(p.rate, 15.0, 0.001);
        EXPECT_EQ(p.width, 320);
        std::string errors;
        EXPECT_EQ(decodeFrames(s.file(), &errors).size(), 15u);
        EXPECT_EQ(errors, "");
    }
}

// Options that name an encoder this machine lacks, or text the encoder refuses, end the
// recording with the file error and no file, instead of a crash.
TEST(ExternalRecording, UnusableOptionsReportTheFileError) {
    CompressorOptions missing;
    CompressorCatalog::store({"mjpeg", 0, 0, -1, ""}, missing);
    missing.setFormatBlock({'g', 'o', 'n', 'e'});
    CompressorOptions refused;
    CompressorCatalog::store({"libx264", 0, 0, -1, "preset=notapreset"}, refused);
    for (const CompressorOptions* options : {&missing, &refused}) {
        Session s;
        s.settings.compressorOptions = *options;
        EXPECT_EQ(s.record(), 0);
        ASSERT_EQ(s.view.messages.size(), 1u);
        EXPECT_EQ(s.view.messages[0].text, LanguageTable::lookup("VFW create file error"));
        EXPECT_EQ(s.view.messages[0].caption, LanguageTable::lookup("Error"));
        EXPECT_FALSE(std::filesystem::exists(s.file()));
    }
}
