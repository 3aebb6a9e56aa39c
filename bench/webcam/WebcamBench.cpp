// Shares the simulated camera as the PipeWire webcam at 1280 x 720, 30 fps, as
// `vistrel --webcam` does, on a PipeWire and WirePlumber of its own, with GStreamer reading the
// node in YUY2, and reports:
// - latency: from the moment the camera hands a picture to the program to the queueing of the
//   first webcam buffer that carries it (median, 99th percentile, largest; goal: the 99th
//   percentile within one tick);
// - frames queued and dropped, and the CPU of the webcam's threads per shared second;
// - CPU of the conversion alone against ffmpeg converting the same frames (kept from the run)
//   from raw BGR0 to YUY2.
//
//   vistrel_webcam_bench [seconds, default 60] [camera pictures per second, default 30]

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AppSettings.h"
#include "bench/common/FfmpegConversion.h"
#include "bench/common/QuietView.h"
#include "bench/common/ThreadCpu.h"
#include "camera/CameraConnection.h"
#include "camera/FrameStore.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "capture/CaptureEngine.h"
#include "capture/WebcamSink.h"
#include "capture/WebcamSinkConverter.h"
#include "tests/support/FirstCamera.h"
#include "tests/support/PipeWireReader.h"
#include "tests/support/PipeWireServer.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFps = 30;
constexpr PictureSize kSize{1280, 720};
// Three seconds at 30 fps. A frame holds 1280 x 720 x 4 = 3,686,400 bytes, so the kept set takes
// about 332 MB of memory.
constexpr int kKeptFrames = 90;
constexpr int kConversionRounds = 10;

// CPU time of the calling thread alone, in seconds; waiting does not count, and neither does work
// done on another thread.
double threadCpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Passes every frame to the webcam and keeps the first frames' pixels.
class KeepingSink : public FrameSink {
public:
    explicit KeepingSink(WebcamSink& webcam) : webcam_(webcam) {}
    bool begin(PictureSize size, int fps, bool bottomUp) override { return webcam_.begin(size, fps, bottomUp); }
    // The kept copies and the conversion comparison need raw 32-bit pixels.
    bool wantsCameraJpeg() const override { return false; }
    bool write(const SinkFrame& frame) override {
        // Copies the pixels so that they outlast the run for the conversion comparison. The length
        // comes from kSize, not from the frame, so the engine must deliver exactly that size, four
        // bytes a pixel with no padding between rows.
        if (kept.size() < kKeptFrames)
            kept.emplace_back(frame.pixels, frame.pixels + static_cast<size_t>(kSize.width) * kSize.height * 4);
        return webcam_.write(frame);
    }
    void end() override { webcam_.end(); }

    std::vector<std::vector<uint8_t>> kept;

private:
    // Not owned: the webcam must outlive this sink.
    WebcamSink& webcam_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[at];
}

// CPU seconds for converting the kept frames kConversionRounds times on this thread. Source and
// target have the same size, so no scaling enters the figure.
double ourConversionCpu(const std::vector<std::vector<uint8_t>>& frames) {
    WebcamSinkConverter converter;
    // Allocated before the clock is read, so that filling the buffer is not charged to the
    // conversion.
    std::vector<uint8_t> target(WebcamSinkConverter::frameBytes(WebcamFormat::Yuy2, kSize));
    const double cpu0 = threadCpuNow();
    for (int round = 0; round < kConversionRounds; ++round)
        for (const auto& frame : frames)
            converter.convert(frame.data(), kSize, false, WebcamFormat::Yuy2, kSize, target.data());
    return threadCpuNow() - cpu0;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const double cameraRate = argc > 2 ? std::atof(argv[2]) : 30.0;

    // Declared first and so destroyed last, after the webcam and the reader that depend on it.
    test::PipeWireServer server;
    if (!server.ready()) {
        std::fprintf(stderr, "PipeWire and WirePlumber did not start:\n%s\n", server.log().c_str());
        return 1;
    }
    bench::QuietView view;
    AppSettings settings;
    settings.codec_fps = kFps;
    settings.codec_type = 0;
    // Must stay equal to kSize, because KeepingSink copies that many pixels from each frame it
    // keeps.
    settings.fixedPictureSize = kSize;
    settings.aeaf_on_start_capture = 0;
    settings.frame_size_stats = 0;
    FrameStore store;
    CdVersion version;
    if (!cdSucceeded(CDStartSDK(&version, 0))) return 1;
    SimulatedCameraControl::setPictureRate(cameraRate);
    CameraConnection camera(view, settings, store, {test::firstListedCamera, {}});
    camera.connect();
    if (!camera.connected() || !camera.viewfinderRunning()) return 1;
    // Half a second, about 15 pictures at the default rate, for the store to fill before anything
    // is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    WebcamSink webcam;
    // Guards latencies and lastPicture, which the queued hook writes and the report reads.
    std::mutex latencyMutex;
    std::vector<double> latencies;
    Clock::time_point lastPicture;
    webcam.setQueuedHook([&](Clock::time_point picture) {
        std::lock_guard<std::mutex> lock(latencyMutex);
        // A picture can go out in several buffers, and only its first one counts: at 15 pictures a
        // second and 30 fps, about every second buffer repeats the picture before it.
        if (picture == lastPicture) return;
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - picture).count());
        lastPicture = picture;
    });
    std::string error;
    if (!webcam.publish({kSize, kFps, "bench"}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    KeepingSink keeping(webcam);
    CaptureEngine engine(view, settings, store, camera.captureHold());
    engine.setFrameSink(&keeping, false);
    // Asks for twice the frames the run holds: 60 s at 30 fps are 1800, so 3600.
    test::PipeWireReader reader("vistrel", {"YUY2", kSize.width, kSize.height}, static_cast<int>(seconds * kFps * 2),
                                false);
    // Waits up to 300 x 50 ms = 15 s for the reader to attach. If none does, the run goes on, and
    // the reader count in the report shows it.
    for (int i = 0; i < 300 && webcam.readers() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Threads already listed here are left out of the CPU sum below, which adds up only those that
    // appear after this point.
    const std::map<int, double> threadsBefore = bench::threadCpu();
    const auto start = Clock::now();
    engine.startRecording();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Summed before the stop is requested, while the engine's threads are still there to be
    // listed.
    double threadsCpu = 0;
    for (const auto& [tid, cpu] : bench::threadCpu())
        if (!threadsBefore.count(tid)) threadsCpu += cpu;
    // The webcam's loop was started before: its share is counted apart.
    engine.requestStop();
    // The engine has to finish before the webcam is withdrawn and the camera disconnected, since
    // it feeds the one from the other.
    engine.waitForEnd();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Read while the node is still published.
    const int readers = webcam.readers();
    webcam.withdraw();
    camera.disconnect();

    std::printf(
        "webcam: %.1f s of YUY2 %d x %d at %d fps from the simulated camera's %d x %d at %.0f pictures/s, "
        "%d reader(s)\n",
        wall, kSize.width, kSize.height, kFps, store.cameraSize.width, store.cameraSize.height, cameraRate, readers);
    std::printf("frames: %lld queued, %lld dropped\n", static_cast<long long>(webcam.framesQueued()),
                static_cast<long long>(webcam.framesDropped()));
    {
        std::lock_guard<std::mutex> lock(latencyMutex);
        std::printf(
            "latency, camera picture to its webcam buffer queued (%zu pictures): median %.1f ms, 99th percentile "
            "%.1f ms, largest %.1f ms (one tick is %.1f ms)\n",
            latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0),
            1000.0 / kFps);
    }
    std::printf("CPU of the engine's threads started for the share: %.1f%% of one core\n", 100.0 * threadsCpu / wall);

    const TempFolder temp;
    const std::string raw = temp.file("frames.bgr0");
    // Frames converted by each side: 90 x 10 = 900 after a full run, fewer if the run was too
    // short to keep 90.
    const double converted = static_cast<double>(keeping.kept.size()) * kConversionRounds;
    const double ours = ourConversionCpu(keeping.kept);
    // ffmpeg's name for YUY2 is yuyv422, and rawvideo adds no headers, so both sides produce the
    // same layout.
    const double ffmpeg =
        bench::ffmpegConversionCpu(keeping.kept, raw, kSize, kConversionRounds, "yuyv422", "rawvideo");
    std::printf(
        "conversion of the same %zu frames x %d (BGR0 -> YUY2, %d x %d): ours %.2f ms a frame, ffmpeg %.2f ms a "
        "frame (its file reading included), ours / ffmpeg = %.2f\n",
        keeping.kept.size(), kConversionRounds, kSize.width, kSize.height, 1000.0 * ours / converted,
        1000.0 * ffmpeg / converted, ffmpeg > 0 ? ours / ffmpeg : 0.0);
    // The exit status reflects only failures reported to the view; a missed latency goal does not
    // change it.
    return view.failed ? 1 : 0;
}
