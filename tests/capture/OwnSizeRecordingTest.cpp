// Recording at the camera's own size from the simulated camera, as the main window wires camera
// and engine together; ffprobe and ffmpeg judge what was written.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/CameraConnection.h"
#include "camera/PictureScaler.h"
#include "camera/sdk/BitmapHeader.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "camera/sdk/SimulatedScene.h"
#include "capture/CaptureEngine.h"
#include "capture/CompressorCatalog.h"
#include "encoder/InternalEncoder.h"
#include "tests/capture/CaptureFixture.h"
#include "tests/support/FirstCamera.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

struct OwnSizeRig {
    explicit OwnSizeRig(CaptureEngine::Services services = {})
        : engine{view, settings, store, camera.captureHold(), std::move(services)} {
        SimulatedCameraControl::reset();
        CdVersion version;
        cdSucceeded(CDStartSDK(&version, 0));
        settings.output_folder = folder.path();
        settings.file_format = "take";
        settings.codec_fps = 15;
        settings.codec_quality = 6;
        settings.aeaf_on_start_capture = 0;
        settings.frame_size_stats = 0;
        settings.picture_size = kPictureSizeCamera;
        engine.setCameraCheck([this] { return camera.connected(); });
    }
    ~OwnSizeRig() {
        engine.requestStop();
        engine.waitForEnd();
    }
    std::string file() const { return folder.path() + "/take.avi"; }
    int summaryTicks() {
        int ticks = -1;
        std::sscanf(view.lastStatus(StatusPart::Activity).c_str(), "AVI: %d", &ticks);
        return ticks;
    }
    // Records until `frames` frames are written (a watchdog of minutes on a loaded machine).
    void recordFrames(int frames) {
        ASSERT_TRUE(engine.startRecording());
        ASSERT_TRUE(view.waitFor([&] { return engine.ticksSoFar() >= frames; }, 120));
        engine.requestStop();
        engine.waitForEnd();
        ASSERT_TRUE(view.messages.empty()) << view.messages.front().text;
    }

    TempFolder folder;
    FakeView view;
    AppSettings settings;
    FrameStore store;
    CameraConnection camera{view, settings, store, {firstListedCamera, {}}};
    CaptureEngine engine;
};

// One scene picture at 1024 x 680 as the camera sends it, and the same pixels as top-down RGB.
struct ScenePicture {
    std::vector<uint8_t> bitmap;
    std::vector<uint8_t> rgb;
};
ScenePicture drawScene(double seconds) {
    SimulatedScene scene(1024, 680);
    ScenePicture p;
    p.bitmap.assign(54 + static_cast<size_t>(scene.outputStride()) * 680, 0);
    writeBitmapHeaders(p.bitmap.data(), 1024, 680, 24, static_cast<uint32_t>(scene.outputStride() * 680));
    SimulatedScene::Optics optics;
    scene.render(seconds, optics, "12:00:00.0", p.bitmap.data() + 54);
    p.rgb.resize(1024u * 680u * 3u);
    for (int y = 0; y < 680; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint8_t* in = &p.bitmap[54 + static_cast<size_t>(679 - y) * scene.outputStride() + x * 3];
            uint8_t* out = &p.rgb[(static_cast<size_t>(y) * 1024 + x) * 3];
            out[0] = in[2], out[1] = in[1], out[2] = in[0];
        }
    return p;
}

}  // namespace

// The simulated camera's own 1024 x 680 through the internal encoder and an FFmpeg one: every
// tick is a frame of that size, and every frame decodes.
TEST(OwnSizeRecording, CameraSizeRecordsEveryFrameAtThatSize) {
    for (const char* encoder : {"internal", "mpeg4"}) {
        SCOPED_TRACE(encoder);
        OwnSizeRig rig;
        if (std::string(encoder) != "internal") {
            CompressorCatalog::store({encoder, 0, 0, -1, ""}, rig.settings.compressorOptions);
            rig.settings.codec_type = 1;
        }
        rig.camera.connect();
        ASSERT_TRUE(rig.view.waitFor(
            [&] { return rig.view.status[StatusPart::Viewfinder].find("1024 x 680") != std::string::npos; }, 60));
        rig.recordFrames(20);

        const int ticks = rig.summaryTicks();
        EXPECT_GE(ticks, 20);
        EXPECT_NE(rig.view.lastStatus(StatusPart::Activity).find("(1024 x 680)"), std::string::npos);
        const ProbeResult p = probe(rig.file());
        EXPECT_EQ(p.width, 1024);
        EXPECT_EQ(p.height, 680);
        EXPECT_EQ(p.frames, ticks);
        std::string errors;
        EXPECT_EQ(vistrel::testing::decodeFrames(rig.file(), 1024, 680, &errors).size(), static_cast<size_t>(ticks));
        EXPECT_EQ(errors, "");
    }
}

// The best quality step keeps the camera's picture: PSNR of every frame against the picture the
// camera sent, measured by ffmpeg.
TEST(OwnSizeRecording, BestQualityKeepsThePictureAbove35Decibels) {
    OwnSizeRig rig;
    SimulatedCameraControl::setPictureRate(0);  // only the picture below
    rig.camera.connect();
    const ScenePicture scene = drawScene(2.5);
    ASSERT_TRUE(SimulatedCameraControl::deliverPicture(scene.bitmap.data(), scene.bitmap.size(),
                                                       kCdViewfinderFormatBmpOwnSize));
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.view.repaints >= 1; }));
    rig.recordFrames(12);
    const int ticks = rig.summaryTicks();

    const std::string raw = rig.folder.path() + "/sent.rgb";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < ticks; ++i) out.write(reinterpret_cast<const char*>(scene.rgb.data()), scene.rgb.size());
    }
    const double psnr = vistrel::testing::psnrAgainstRaw(rig.file(), raw, "rgb24", 1024, 680, ticks);
    std::printf("PSNR at 1024 x 680, quality 6: %.2f dB over %d frames\n", psnr, ticks);
    EXPECT_GE(psnr, 35.0);
}

// The simulated camera's moving scene at its own 15 pictures a second into a 30 fps recording:
// the best quality step keeps above 35 dB against every picture the camera sent, which a hook
// on the encoder's input keeps. ffmpeg decodes and measures.
TEST(OwnSizeRecording, MovingSceneAtBestQualityKeepsAbove35Decibels) {
    std::mutex sentMutex;
    std::vector<std::vector<uint8_t>> sent;
    CaptureEngine::Services services;
    services.encoder.encodeFrame = [&](int handle, const VideoFrame* frame, int* size, int* flags) {
        {
            std::lock_guard lock(sentMutex);
            const size_t bytes = static_cast<size_t>(frame->width) * frame->height * 4;
            sent.emplace_back(frame->pixels, frame->pixels + bytes);
        }
        return InternalEncoder::encodeFrame(handle, frame, size, flags);
    };
    OwnSizeRig rig(std::move(services));
    rig.settings.codec_fps = 30;
    rig.camera.connect();
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.view.repaints >= 2; }));
    rig.recordFrames(24);
    const int ticks = rig.summaryTicks();
    ASSERT_EQ(static_cast<int>(sent.size()), ticks);
    // The scene moved: the first and the last picture differ in many pixels.
    size_t changed = 0;
    for (size_t i = 0; i < sent.front().size(); ++i) changed += sent.front()[i] != sent.back()[i];
    EXPECT_GT(changed, sent.front().size() / 20);

    const std::string raw = rig.folder.path() + "/sent.bgr0";
    {
        std::ofstream out(raw, std::ios::binary);
        for (const auto& frame : sent) out.write(reinterpret_cast<const char*>(frame.data()), frame.size());
    }
    const double psnr = vistrel::testing::psnrAgainstRaw(rig.file(), raw, "bgr0", 1024, 680, ticks);
    std::printf("PSNR of the moving scene at 1024 x 680, quality 6: %.2f dB over %d frames\n", psnr, ticks);
    EXPECT_GE(psnr, 35.0);
}

// The camera changes its size mid-recording: the recording keeps its size, the new pictures
// are scaled into it, and the file stays whole.
TEST(OwnSizeRecording, ACameraChangingSizeKeepsTheRecordingsSize) {
    OwnSizeRig rig;
    SimulatedCameraControl::setPictureRate(0);
    rig.camera.connect();
    const ScenePicture scene = drawScene(1.0);
    ASSERT_TRUE(SimulatedCameraControl::deliverPicture(scene.bitmap.data(), scene.bitmap.size(),
                                                       kCdViewfinderFormatBmpOwnSize));
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.view.repaints >= 1; }));
    ASSERT_TRUE(rig.engine.startRecording());
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.engine.ticksSoFar() >= 5; }, 120));

    // A white 4:3 picture: in the 1024 x 680 recording it sits between black bars at the sides.
    std::vector<uint8_t> white(54 + 640u * 3u * 480u, 0xFF);
    writeBitmapHeaders(white.data(), 640, 480, 24, 640u * 3u * 480u);
    ASSERT_TRUE(SimulatedCameraControl::deliverPicture(white.data(), white.size(), kCdViewfinderFormatBmpOwnSize));
    const int changedAt = rig.engine.ticksSoFar();
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.engine.ticksSoFar() >= changedAt + 5; }, 120));
    rig.engine.requestStop();
    rig.engine.waitForEnd();
    ASSERT_TRUE(rig.view.messages.empty());

    const ProbeResult p = probe(rig.file());
    EXPECT_EQ(p.width, 1024);
    EXPECT_EQ(p.height, 680);
    std::string errors;
    const auto frames = vistrel::testing::decodeFrames(rig.file(), 1024, 680, &errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(static_cast<int>(frames.size()), rig.summaryTicks());
    const std::vector<uint8_t>& last = frames.back();
    auto grey = [&](int x, int y) { return last[(static_cast<size_t>(y) * 1024 + x) * 3 + 1]; };
    EXPECT_LT(grey(20, 340), 30);    // the bar at the left
    EXPECT_GT(grey(512, 340), 225);  // the white picture
    EXPECT_LT(grey(1010, 340), 30);  // the bar at the right
}

// A real camera's pairs: before the recording nothing is decoded whole; the recording starts
// from the preview scaled up, and once the whole pictures come they fill its frames.
TEST(OwnSizeRecording, PairsRecordThePreviewUntilTheWholePictureComes) {
    OwnSizeRig rig;
    SimulatedCameraControl::setPictureRate(0);
    rig.camera.connect();
    std::vector<uint8_t> pair(54 + 320u * 240u * 3u, 0x80);  // a grey preview
    writeBitmapHeaders(pair.data(), 320, 240, 24, 320u * 240u * 3u);
    std::vector<uint8_t> white(54 + 1024u * 3u * 680u, 0xFF);
    writeBitmapHeaders(white.data(), 1024, 680, 24, 1024u * 3u * 680u);
    pair.insert(pair.end(), white.begin(), white.begin() + 54);
    ASSERT_TRUE(SimulatedCameraControl::deliverPicture(pair.data(), pair.size(), kCdViewfinderFormatBmpPair));
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.view.repaints >= 1; }));
    {
        std::lock_guard lock(rig.store.mutex);
        EXPECT_EQ(rig.store.cameraSize, (PictureSize{1024, 680}));
        EXPECT_TRUE(rig.store.recordingPixels.empty());
    }
    ASSERT_TRUE(rig.engine.startRecording());
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.engine.ticksSoFar() >= 3; }, 120));
    pair.insert(pair.end(), white.begin() + 54, white.end());
    ASSERT_TRUE(SimulatedCameraControl::deliverPicture(pair.data(), pair.size(), kCdViewfinderFormatBmpPair));
    const int wholeAt = rig.engine.ticksSoFar();
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.engine.ticksSoFar() >= wholeAt + 5; }, 120));
    rig.engine.requestStop();
    rig.engine.waitForEnd();
    ASSERT_TRUE(rig.view.messages.empty());

    std::string errors;
    const auto frames = vistrel::testing::decodeFrames(rig.file(), 1024, 680, &errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(static_cast<int>(frames.size()), rig.summaryTicks());
    auto green = [](const std::vector<uint8_t>& f, int x, int y) {
        return f[(static_cast<size_t>(y) * 1024 + x) * 3 + 1];
    };
    // The 4:3 preview scaled up: grey between black bars at the sides.
    EXPECT_NEAR(green(frames.front(), 512, 340), 0x80, 12);
    EXPECT_LT(green(frames.front(), 20, 340), 30);
    // The whole picture: white from edge to edge.
    EXPECT_GT(green(frames.back(), 512, 340), 225);
    EXPECT_GT(green(frames.back(), 20, 340), 225);
}

// A fixed size from the command line: the camera's 1024 x 680 fits into 640 x 480 between black
// bars above and below.
TEST(OwnSizeRecording, FixedSizeFitsThePictureWithoutStretching) {
    OwnSizeRig rig;
    rig.settings.fixedPictureSize = {640, 480};
    SimulatedCameraControl::setPictureRate(0);
    rig.camera.connect();
    std::vector<uint8_t> white(54 + 1024u * 3u * 680u, 0xFF);
    writeBitmapHeaders(white.data(), 1024, 680, 24, 1024u * 3u * 680u);
    ASSERT_TRUE(SimulatedCameraControl::deliverPicture(white.data(), white.size(), kCdViewfinderFormatBmpOwnSize));
    ASSERT_TRUE(rig.view.waitFor([&] { return rig.view.repaints >= 1; }));
    rig.recordFrames(5);

    const ProbeResult p = probe(rig.file());
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    const auto frames = vistrel::testing::decodeFrames(rig.file(), 640, 480);
    ASSERT_FALSE(frames.empty());
    auto grey = [&](int x, int y) { return frames.back()[(static_cast<size_t>(y) * 640 + x) * 3 + 1]; };
    // 1024 x 680 in 640 x 480 is 640 x 425 from row 27.
    EXPECT_LT(grey(320, 10), 30);
    EXPECT_GT(grey(320, 240), 225);
    EXPECT_GT(grey(5, 240), 225);
    EXPECT_LT(grey(320, 470), 30);
}
