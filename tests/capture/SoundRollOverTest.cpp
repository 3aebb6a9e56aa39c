// Sound across the AVI size limit, with a PulseAudio of the test's own: a 440 Hz tone played
// into a null sink whose monitor is the recording's source (it delivers as a microphone does),
// a lowered limit, and the files judged by ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppSettings.h"
#include "camera/FrameStore.h"
#include "capture/CaptureEngine.h"
#include "tests/support/FakeView.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;

namespace {

constexpr int kFps = 25;
constexpr int kRate = 48000;
constexpr int64_t kLimit = 1000000;

struct FileSound {
    int frames = 0;
    int64_t samples = 0;  // per channel
};

FileSound readFile(const std::string& path) {
    const auto pcm = vistrel::testing::commandOutput("ffmpeg -v error -i '" + path + "' -map 0:a -f s16le -");
    return {vistrel::testing::probe(path).frames, int64_t(pcm.output.size() / 4)};
}

TEST(SoundRollOver, EachFileKeepsTheSoundOfItsPicturesAndTheNextGoesOnWithoutGapOrOverlap) {
    test::SoundServer server(
        {"module-null-sink sink_name=speaker rate=48000 channels=2", "module-sine sink=speaker frequency=440"});
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
    TempFolder folder;
    test::FakeView view;
    AppSettings settings;
    settings.output_folder = folder.path();
    settings.file_format = "take";
    settings.aeaf_on_start_capture = 0;
    settings.frame_size_stats = 0;
    settings.codec_fps = kFps;
    settings.sound_source = "speaker.monitor";
    FrameStore store;
    std::atomic<int> hold{0};
    CaptureEngine::Services services;
    services.beep = [](int, int) {};
    // Room for the largest picture the encoder could make, and under two seconds of stereo sound.
    services.fileSizeLimit = kLimit;
    CaptureEngine engine(view, settings, store, hold, services);

    ASSERT_TRUE(engine.startRecording());
    constexpr int kTicks = 5 * kFps;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine.ticksSoFar() < kTicks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine.requestStop();
    engine.waitForEnd();
    EXPECT_TRUE(view.messages.empty()) << view.messages.front().text;

    const std::vector<std::string> files = engine.outputFiles();
    ASSERT_GE(files.size(), 3u) << "the limit was never reached";
    int64_t frames = 0;
    int64_t samples = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        EXPECT_LE(std::filesystem::file_size(path), uint64_t(kLimit));
        const FileSound file = readFile(path);
        ASSERT_GT(file.frames, 0);
        ASSERT_GT(file.samples, 0);
        // Each file's sound is as long as its pictures, within a frame: a chunk missing at
        // the end of one file, or written again at the start of the next, would show here.
        // (The tone itself is no judge of the joins: the sound follows the tick clock by
        // leaving out or repeating single frames, a quarter second is a whole number of its
        // periods.)
        EXPECT_NEAR(double(file.samples) / kRate, double(file.frames) / kFps, 1.0 / kFps);
        frames += file.frames;
        samples += file.samples;
    }
    EXPECT_EQ(samples, frames * kRate / kFps);  // together exactly as long as all the pictures
}

}  // namespace
