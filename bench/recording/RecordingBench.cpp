// Records from the simulated camera (15 pictures per second) at 30 fps and reports how many
// ticks were handled against the ticks its length holds, the CPU time the recording costs
// per recorded second, and the memory used.
//
//   vistrel_recording_bench [recording seconds, default 60] [baseline seconds, default 10]
//                           [camera] [compensation]
// `camera` records at the camera's own size (the simulated camera's 1024 x 680), with the
// internal encoder's best quality step; `compensation` blends the repeated ticks.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/AppSettings.h"
#include "bench/common/QuietView.h"
#include "bench/common/ThreadCpu.h"
#include "camera/CameraConnection.h"
#include "camera/FrameStore.h"
#include "camera/sdk/CameraSdk.h"
#include "capture/CaptureEngine.h"
#include "tests/support/FirstCamera.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;

namespace {

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const double recordSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const double baselineSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    bool ownSize = false, compensation = false;
    for (int i = 3; i < argc; ++i) {
        ownSize |= std::strcmp(argv[i], "camera") == 0;
        compensation |= std::strcmp(argv[i], "compensation") == 0;
    }
    constexpr int kFps = 30;

    const TempFolder temp;
    const std::string& folder = temp.path();

    bench::QuietView view;
    AppSettings settings;
    settings.codec_fps = kFps;
    settings.output_folder = folder;
    settings.file_format = "bench";
    settings.aeaf_on_start_capture = 0;
    settings.frame_size_stats = 1;
    settings.frames_compensation = compensation;
    if (ownSize) {
        settings.picture_size = kPictureSizeCamera;
        settings.codec_quality = 6;
    }
    FrameStore store;

    CdVersion version;
    if (!cdSucceeded(CDStartSDK(&version, 0))) {
        std::fprintf(stderr, "the camera layer did not start\n");
        return 1;
    }
    CameraConnection camera(view, settings, store, {test::firstListedCamera, {}});
    camera.connect();
    if (!camera.connected() || !camera.viewfinderRunning()) {
        std::fprintf(stderr, "the simulated camera did not connect\n");
        return 1;
    }

    // The viewfinder alone, so that the recording's own share can be told apart.
    const double baselineCpu0 = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(baselineSeconds));
    const double viewfinderCpuPerSecond = (cpuSeconds() - baselineCpu0) / baselineSeconds;

    CaptureEngine engine(view, settings, store, camera.captureHold());
    const std::map<int, double> threadsBefore = bench::threadCpu();
    const long rssBefore = residentKb();
    const double cpu0 = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    engine.startRecording();
    std::vector<long> rss;
    for (int quarter = 1; quarter <= 4; ++quarter) {
        std::this_thread::sleep_for(std::chrono::duration<double>(recordSeconds / 4));
        rss.push_back(residentKb());
    }
    // The threads that came with the recording: the engine (which encodes), its graph and its timer.
    double recordingThreadsCpu = 0;
    for (const auto& [tid, seconds] : bench::threadCpu())
        if (!threadsBefore.count(tid)) recordingThreadsCpu += seconds;
    const double wall = secondsSince(start);
    engine.requestStop();
    engine.waitForEnd();
    const double cpu = cpuSeconds() - cpu0;
    camera.disconnect();

    int ticks = -1;
    std::sscanf(view.status(StatusPart::Activity).c_str(), "AVI: %d", &ticks);
    const double allowed = wall * kFps;  // tick n falls due at n / fps seconds
    const double recorded = static_cast<double>(ticks) / kFps;

    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += entry.file_size();

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("recording: %.1f s at %d fps, viewfinder 15 pictures/s, %s%s\n", wall, kFps,
                ownSize ? "the camera's own size (1024 x 680), quality 6" : "320 x 240",
                compensation ? ", compensation" : "");
    std::printf("ticks handled: %d of %.0f the length holds (%.2f%%)\n", ticks, allowed, 100.0 * ticks / allowed);
    std::printf(
        "CPU per recorded second: %.1f ms in the recording's threads (%.1f%% of one core); "
        "%.1f ms for the whole process, whose simulated camera alone takes %.1f ms per second\n",
        1000.0 * recordingThreadsCpu / recorded, 100.0 * recordingThreadsCpu / wall, 1000.0 * cpu / recorded,
        1000.0 * viewfinderCpuPerSecond);
    std::printf("resident memory: %ld kB before; %ld, %ld, %ld, %ld kB after each quarter; peak %ld kB\n", rssBefore,
                rss[0], rss[1], rss[2], rss[3], usage.ru_maxrss);
    std::printf("file: %.1f MB, %d frames\n", bytes / 1e6, ticks);
    return view.failed ? 1 : 0;
}
