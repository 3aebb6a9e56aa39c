// A headless recording against plain ffmpeg. Runs `vistrel --record` at 30 fps from the
// simulated camera (15 pictures/s) for 60 s and stops it with SIGINT, then has
// `ffmpeg -re` encode the same number of 320 x 240 frames with libxvid from a raw pipe.
// Reports the whole-process CPU time of each and their ratio, with the simulated camera's
// scene drawing set apart; the ticks written against the ticks its length holds; and the
// peak resident memory of the recording at 10 s and at the end.
//
//   vistrel_headless_bench [recording seconds, default 60]
// The vistrel executable is taken from the benchmark's own folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/sdk/SimulatedScene.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFps = 30;
constexpr double kPicturesPerSecond = 15.0;

struct Child {
    pid_t pid = -1;
    int stdinFd = -1;   // write end of the child's stdin, or -1
    int stderrFd = -1;  // read end of the child's stderr, or -1
};

// Starts `argv` with stdout to /dev/null and, as asked, stdin and stderr on pipes.
Child spawn(const std::vector<std::string>& argv, bool pipeStdin, bool pipeStderr) {
    int in[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipeStdin && ::pipe(in) != 0) std::exit(2);
    if (pipeStderr && ::pipe(err) != 0) std::exit(2);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(pipeStdin ? in[0] : null, 0);
        ::dup2(null, 1);
        ::dup2(pipeStderr ? err[1] : null, 2);
        for (int fd : {in[0], in[1], err[0], err[1], null})
            if (fd > 2) ::close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pipeStdin) {
        ::close(in[0]);
        child.stdinFd = in[1];
    }
    if (pipeStderr) {
        ::close(err[1]);
        child.stderrFd = err[0];
    }
    return child;
}

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// Waits for the child; its whole CPU time (user + system) in seconds, -1 when it failed.
double reap(pid_t pid, int* status) {
    rusage usage{};
    ::wait4(pid, status, 0, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS").
long statusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// CPU seconds of the process's thread that carries `name`, 0 when there is none.
double threadCpu(pid_t pid, const std::string& name) {
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ignored)) {
        std::ifstream comm(entry.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        unsigned long utime = 0, stime = 0;
        if (close != std::string::npos &&
            std::sscanf(line.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                        &stime) == 2)
            return (utime + stime) / tick;
    }
    return 0;
}

double threadCpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The scene drawing alone, as the simulated camera does it: CPU seconds for `pictures`.
double sceneDrawingCpu(int pictures) {
    SimulatedScene scene;
    std::vector<uint8_t> picture(SimulatedScene::kStride * SimulatedScene::kHeight);
    const double start = threadCpuNow();
    for (int i = 0; i < pictures; ++i)
        scene.render(i / kPicturesPerSecond, {1.0, 1.0, 0.0}, "12:34:56.7", picture.data());
    return threadCpuNow() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const double recordSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::string here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const TempFolder temp;
    const std::string& folder = temp.path();

    // --- the recording
    Child vistrel = spawn({here + "/vistrel", "--record", "--fps", std::to_string(kFps), "--encoder", "internal",
                           "--folder", folder, "--name", "bench", "--profile", folder + "/profile.ini"},
                          false, true);
    std::string log;
    std::atomic<bool> recording{false};
    std::thread reader([&] {
        char buffer[512];
        ssize_t n;
        while ((n = ::read(vistrel.stderrFd, buffer, sizeof buffer)) > 0) {
            log.append(buffer, static_cast<size_t>(n));
            if (log.find("frames") != std::string::npos) recording = true;
        }
    });
    // The first progress line comes one second into the recording.
    while (!recording) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto start = Clock::now() - std::chrono::seconds(1);
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

    long peakAt10 = -1;
    long peakAtEnd = -1;
    while (elapsed() < recordSeconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (peakAt10 < 0 && elapsed() >= 10.0) peakAt10 = statusKb(vistrel.pid, "VmHWM:");
        peakAtEnd = statusKb(vistrel.pid, "VmHWM:");
    }
    const double cameraThreadCpu = threadCpu(vistrel.pid, "vistrel-camera");
    ::kill(vistrel.pid, SIGINT);
    const double wall = elapsed();
    int status = 0;
    const double vistrelCpu = reap(vistrel.pid, &status);
    reader.join();
    int ticks = -1;
    if (const size_t at = log.find("AVI: "); at != std::string::npos) std::sscanf(log.c_str() + at, "AVI: %d", &ticks);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ticks <= 0) {
        std::fprintf(stderr, "the recording failed:\n%s\n", log.c_str());
        return 1;
    }

    // --- the same number of frames through ffmpeg and libxvid, at the same rate
    Child ffmpeg = spawn({"ffmpeg",
                          "-hide_banner",
                          "-loglevel",
                          "error",
                          "-re",
                          "-f",
                          "rawvideo",
                          "-pix_fmt",
                          "bgr24",
                          "-s",
                          "320x240",
                          "-r",
                          std::to_string(kFps),
                          "-i",
                          "-",
                          "-c:v",
                          "libxvid",
                          "-f",
                          "avi",
                          "-y",
                          folder + "/ffmpeg.avi"},
                         true, false);
    ::signal(SIGPIPE, SIG_IGN);
    SimulatedScene scene;
    std::vector<uint8_t> picture(SimulatedScene::kStride * SimulatedScene::kHeight);
    bool fed = true;
    for (int i = 0; i < ticks && fed; ++i) {
        // Each scene picture twice, as a 15 pictures/s viewfinder gives a 30 fps recording.
        if (i % 2 == 0) scene.render(i / (2 * kPicturesPerSecond), {1.0, 1.0, 0.0}, "12:34:56.7", picture.data());
        for (size_t done = 0; done < picture.size() && fed;) {
            const ssize_t n = ::write(ffmpeg.stdinFd, picture.data() + done, picture.size() - done);
            fed = n > 0;
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
    }
    ::close(ffmpeg.stdinFd);
    const double ffmpegCpu = reap(ffmpeg.pid, &status);
    if (!fed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ffmpeg with libxvid failed\n");
        return 1;
    }

    const int pictures = static_cast<int>(wall * kPicturesPerSecond);
    const double sceneCpu = sceneDrawingCpu(pictures);
    const double vistrelWithoutScene = vistrelCpu - sceneCpu;
    const double allowed = wall * kFps;  // tick n falls due at n / fps seconds

    std::printf("recording: %.1f s at %d fps from the simulated camera at 15 pictures/s\n", wall, kFps);
    std::printf("ticks written: %d of %.0f the length holds (%.2f%%)\n", ticks, allowed, 100.0 * ticks / allowed);
    std::printf("vistrel, whole process:        %.2f s CPU (%.1f%% of one core)\n", vistrelCpu,
                100.0 * vistrelCpu / wall);
    std::printf("  of which scene drawing:      %.2f s (%.2f%% of one core; %d pictures drawn alone here)\n", sceneCpu,
                100.0 * sceneCpu / wall, pictures);
    std::printf("  simulated camera's thread:   %.2f s (drawing plus the viewfinder callback it runs)\n",
                cameraThreadCpu);
    std::printf("  without the scene drawing:   %.2f s\n", vistrelWithoutScene);
    std::printf("ffmpeg -re libxvid, %d frames: %.2f s CPU (%.1f%% of one core)\n", ticks, ffmpegCpu,
                100.0 * ffmpegCpu / wall);
    std::printf("ratio vistrel without scene / ffmpeg: %.2f (whole vistrel / ffmpeg: %.2f)\n",
                vistrelWithoutScene / ffmpegCpu, vistrelCpu / ffmpegCpu);
    std::printf("peak resident memory of vistrel: %ld kB at 10 s, %ld kB at %.0f s\n", peakAt10, peakAtEnd, wall);
    std::printf("files: vistrel %.2f MB, ffmpeg %.2f MB\n", std::filesystem::file_size(folder + "/bench.avi") / 1e6,
                std::filesystem::file_size(folder + "/ffmpeg.avi") / 1e6);
    return 0;
}
