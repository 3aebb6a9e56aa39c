// The internal encoder against `ffmpeg -c:v libxvid` at the camera's own size, on the same raw
// frames: the simulated scene at 1024 x 680 from a 15 pictures/s camera recorded at 30 fps with
// compensation (each picture, then its blend with the next, as the engine writes them). Our
// encoder at the best quality step, ffmpeg at several -q:v; for each the CPU time, the bytes per
// frame and the PSNR against the raw frames (ffmpeg's psnr filter); then ffmpeg's bytes and CPU
// at our PSNR, read off between the two -q:v that bracket it.
//
//   vistrel_own_size_bench [frames, default 150]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/SceneFrames.h"
#include "encoder/EncoderResult.h"
#include "encoder/InternalEncoder.h"
#include "encoder/PixelFormat.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;
using vistrel::bench::writeFrames;

namespace {

using vistrel::bench::kFps;
using vistrel::bench::kFrameBytes;
using vistrel::bench::kHeight;
using vistrel::bench::kWidth;

double cpuOf(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct Figures {
    std::string name;
    double cpu = -1;  // seconds
    double bytesPerFrame = 0;
    double psnr = -1;
};

// Our encoder at quality step `step`, frame by frame from the raw file, on this thread.
Figures internalEncoder(const std::string& raw, const std::string& avi, int frames, int step) {
    Figures f{"internal, quality " + std::to_string(step)};
    int handle = 0;
    EncoderParams params{};
    InternalEncoder::initParams(&params);
    params.width = kWidth;
    params.height = kHeight;
    params.frameRate = kFps;
    params.quality = float(step) * 0.16666667f + 0.01f;
    if (InternalEncoder::create(&handle) != Ok || InternalEncoder::start(handle, avi.c_str(), &params) != Ok) return f;
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> pixels(kFrameBytes);
    double cpu = 0;
    for (int i = 0; i < frames; ++i) {
        in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
        const VideoFrame frame{kWidth, kHeight, 4, BGRA, pixels.data()};
        int size = 0, flags = 0;
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        const int result = InternalEncoder::encodeFrame(handle, &frame, &size, &flags);
        ::getrusage(RUSAGE_SELF, &after);
        cpu += cpuOf(after) - cpuOf(before);
        if (result != Ok) return f;
    }
    int total = 0;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    InternalEncoder::end(handle, &total);
    ::getrusage(RUSAGE_SELF, &after);
    InternalEncoder::destroy(handle);
    f.cpu = cpu + cpuOf(after) - cpuOf(before);
    return f;
}

// ffmpeg with libxvid at -q:v `q` from the same raw file; its whole CPU time as the kernel counts it.
Figures ffmpegLibxvid(const std::string& raw, const std::string& avi, int q) {
    Figures f{"ffmpeg libxvid -q:v " + std::to_string(q)};
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                 "bgr0", "-s", size.c_str(), "-r", std::to_string(kFps).c_str(), "-i", raw.c_str(), "-c:v", "libxvid",
                 "-q:v", std::to_string(q).c_str(), "-f", "avi", "-y", avi.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) f.cpu = cpuOf(usage);
    return f;
}

void judge(Figures& f, const std::string& raw, const std::string& avi, int frames) {
    if (f.cpu < 0) return;
    f.bytesPerFrame = double(std::filesystem::file_size(avi)) / frames;
    f.psnr = testing::psnrAgainstRaw(avi, raw, "bgr0", kWidth, kHeight, frames);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 150;
    const TempFolder temp;
    const std::string raw = temp.file("frames.bgr0");
    writeFrames(raw, frames);

    std::vector<Figures> ours, theirs;
    for (int step : {6, 4}) {
        const std::string avi = temp.file("internal" + std::to_string(step) + ".avi");
        ours.push_back(internalEncoder(raw, avi, frames, step));
        judge(ours.back(), raw, avi, frames);
    }
    for (int q = 2; q <= 6; ++q) {
        const std::string avi = temp.file("ffmpeg" + std::to_string(q) + ".avi");
        theirs.push_back(ffmpegLibxvid(raw, avi, q));
        judge(theirs.back(), raw, avi, frames);
    }

    std::printf("%d frames of %d x %d (15 pictures/s at %d fps with compensation)\n", frames, kWidth, kHeight, kFps);
    std::printf("%-24s %10s %12s %14s %9s\n", "encoder", "CPU s", "CPU ms/frame", "bytes/frame", "PSNR dB");
    for (const auto* list : {&ours, &theirs})
        for (const Figures& f : *list)
            std::printf("%-24s %10.2f %12.2f %14.0f %9.2f\n", f.name.c_str(), f.cpu, 1000 * f.cpu / frames,
                        f.bytesPerFrame, f.psnr);

    // ffmpeg at our best step's PSNR: linear between the two -q:v around it.
    const Figures& best = ours.front();
    for (size_t i = 0; i + 1 < theirs.size(); ++i) {
        const Figures &a = theirs[i], &b = theirs[i + 1];
        if (a.psnr < 0 || b.psnr < 0 || !((a.psnr >= best.psnr && best.psnr >= b.psnr))) continue;
        const double t = a.psnr == b.psnr ? 0 : (a.psnr - best.psnr) / (a.psnr - b.psnr);
        const double bytes = a.bytesPerFrame + t * (b.bytesPerFrame - a.bytesPerFrame);
        const double cpu = a.cpu + t * (b.cpu - a.cpu);
        std::printf("ffmpeg at %.2f dB: %.0f bytes/frame, %.2f s CPU; ours / ffmpeg: bytes %.2f, CPU %.2f\n", best.psnr,
                    bytes, cpu, best.bytesPerFrame / bytes, best.cpu / cpu);
        return 0;
    }
    std::printf("ffmpeg's -q:v 2 to 6 do not bracket %.2f dB: compare the rows above\n", best.psnr);
    return 0;
}
