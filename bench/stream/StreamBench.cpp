// Streams the simulated camera as y4m at 1280 x 720, 30 fps, into a pipe that a reader drains,
// as `vistrel --stream --size 1280x720` does, and reports:
// - latency: from the moment the camera hands a picture to the program to the return of the
//   write() of the first y4m frame that carries it (median, 99th percentile, largest);
// - CPU of the stream's threads per streamed second;
// - CPU of the conversion alone against ffmpeg converting the same frames (kept from the run)
//   from raw BGR0 to y4m 4:2:0.
//
//   vistrel_stream_bench [stream seconds, default 60] [camera pictures per second, default 30]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
#include "capture/StreamWriter.h"
#include "tests/support/FirstCamera.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFps = 30;
constexpr PictureSize kSize{1280, 720};
constexpr int kKeptFrames = 90;        // three seconds of frames for the conversion comparison
constexpr int kConversionRounds = 10;  // each side converts the kept frames this many times

double threadCpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Passes every frame to the stream and times the first frame of each camera picture; keeps the
// first frames' pixels.
class TimingSink : public FrameSink {
public:
    explicit TimingSink(StreamWriter& stream) : stream_(stream) {}
    bool begin(PictureSize size, int fps, bool bottomUp) override { return stream_.begin(size, fps, bottomUp); }
    bool wantsCameraJpeg() const override { return false; }
    bool write(const SinkFrame& frame) override {
        const bool written = stream_.write(frame);
        const auto now = Clock::now();
        if (frame.pictureTime != lastPicture_) {
            latencies.push_back(std::chrono::duration<double, std::milli>(now - frame.pictureTime).count());
            lastPicture_ = frame.pictureTime;
        }
        if (kept.size() < kKeptFrames) {
            const auto* bytes = frame.pixels;
            kept.emplace_back(bytes, bytes + static_cast<size_t>(kSize.width) * kSize.height * 4);
        }
        return written;
    }
    void interrupt() override { stream_.interrupt(); }
    void end() override { stream_.end(); }

    std::vector<double> latencies;
    std::vector<std::vector<uint8_t>> kept;

private:
    StreamWriter& stream_;
    Clock::time_point lastPicture_;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[at];
}

// Our conversion and write of the kept frames into /dev/null: CPU seconds of this thread.
double ourConversionCpu(const std::vector<std::vector<uint8_t>>& frames) {
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    StreamWriter writer(sink, StreamFormat::Y4m);
    const double cpu0 = threadCpuNow();
    writer.begin(kSize, kFps, false);
    for (int round = 0; round < kConversionRounds; ++round)
        for (const auto& frame : frames) {
            SinkFrame f;
            f.pixels = frame.data();
            writer.write(f);
        }
    const double cpu = threadCpuNow() - cpu0;
    ::close(sink);
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    const double streamSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const double cameraRate = argc > 2 ? std::atof(argv[2]) : 30.0;

    bench::QuietView view;
    AppSettings settings;
    settings.codec_fps = kFps;
    settings.codec_type = 0;
    settings.fixedPictureSize = kSize;
    settings.aeaf_on_start_capture = 0;
    settings.frame_size_stats = 0;
    FrameStore store;

    CdVersion version;
    if (!cdSucceeded(CDStartSDK(&version, 0))) {
        std::fprintf(stderr, "the camera layer did not start\n");
        return 1;
    }
    SimulatedCameraControl::setPictureRate(cameraRate);
    CameraConnection camera(view, settings, store, {test::firstListedCamera, {}});
    camera.connect();
    if (!camera.connected() || !camera.viewfinderRunning()) {
        std::fprintf(stderr, "the simulated camera did not connect\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first pictures are in

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return 1;
    int64_t drained = 0;
    std::thread reader([in = ends[0], &drained] {
        std::vector<char> buffer(1 << 20);
        for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) drained += n;
        ::close(in);
    });
    StreamWriter stream(ends[1], StreamFormat::Y4m);
    TimingSink timing(stream);

    CaptureEngine engine(view, settings, store, camera.captureHold());
    engine.setFrameSink(&timing, false);
    const std::map<int, double> threadsBefore = bench::threadCpu();
    const auto start = Clock::now();
    engine.startRecording();
    std::this_thread::sleep_for(std::chrono::duration<double>(streamSeconds));
    double streamThreadsCpu = 0;
    for (const auto& [tid, seconds] : bench::threadCpu())
        if (!threadsBefore.count(tid)) streamThreadsCpu += seconds;
    engine.requestStop();
    engine.waitForEnd();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    camera.disconnect();
    ::close(ends[1]);
    reader.join();

    const int64_t frames = stream.framesWritten();
    const double allowed = wall * kFps;  // tick n falls due at n / fps seconds
    std::printf("stream: %.1f s of y4m %d x %d at %d fps from the simulated camera's %d x %d at %.0f pictures/s\n",
                wall, kSize.width, kSize.height, kFps, store.cameraSize.width, store.cameraSize.height, cameraRate);
    std::printf(
        "frames: %lld written of %.0f ticks the length holds (%.2f%%), %lld dropped for the reader; %.1f MB through "
        "the pipe\n",
        static_cast<long long>(frames), allowed, 100.0 * static_cast<double>(frames) / allowed,
        static_cast<long long>(engine.sinkFramesDropped()), static_cast<double>(drained) / 1e6);
    std::printf(
        "latency, camera picture to its y4m frame written (%zu pictures): median %.1f ms, 99th percentile "
        "%.1f ms, largest %.1f ms (one tick is %.1f ms)\n",
        timing.latencies.size(), percentile(timing.latencies, 0.5), percentile(timing.latencies, 0.99),
        percentile(timing.latencies, 1.0), 1000.0 / kFps);
    std::printf(
        "CPU of the stream's threads (engine with conversion and write, tick clock): %.1f ms per streamed "
        "second (%.1f%% of one core)\n",
        1000.0 * streamThreadsCpu / wall, 100.0 * streamThreadsCpu / wall);

    const TempFolder temp;
    const std::string raw = temp.file("frames.bgr0");
    const double converted = static_cast<double>(timing.kept.size()) * kConversionRounds;
    const double ours = ourConversionCpu(timing.kept);
    const double ffmpeg =
        bench::ffmpegConversionCpu(timing.kept, raw, kSize, kConversionRounds, "yuv420p", "yuv4mpegpipe");
    std::printf(
        "conversion of the same %zu frames x %d (BGR0 -> y4m 4:2:0, %d x %d): ours %.2f ms a frame, "
        "ffmpeg %.2f ms a frame (its file reading included), ours / ffmpeg = %.2f\n",
        timing.kept.size(), kConversionRounds, kSize.width, kSize.height, 1000.0 * ours / converted,
        1000.0 * ffmpeg / converted, ffmpeg > 0 ? ours / ffmpeg : 0.0);
    return view.failed ? 1 : 0;
}
