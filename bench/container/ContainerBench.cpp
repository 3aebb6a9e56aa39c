// MP4 with H.264 at the camera's own size against `ffmpeg` on the same raw frames and the same
// settings (libx264, the writer's preset and constant quality for the default quality step, a
// key frame a second, no B-frames, fragmented MP4 made plain at the end): CPU per frame and the
// share of one core a 30 fps recording takes. Then a Matroska file of the camera's own JPEGs
// copied as they come: its CPU per frame.
//
//   vistrel_container_bench [frames, default 300]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/SceneFrames.h"
#include "capture/ContainerEncoders.h"
#include "capture/ContainerWriter.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;
using namespace vistrel::bench;

namespace {

// Used both as the writer's quality step and as the index into qualityByStep for ffmpeg's -crf, so
// the two sides encode at the same setting.
constexpr int kQualityStep = 4;

// User and system time together, in seconds: 1 s and 500000 us of user time plus 0.25 s of system
// time give 1.75.
double cpuOf(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// RUSAGE_SELF sums the threads of this process but leaves out its children, so the ffmpeg runs
// never leak into these figures.
double processCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return cpuOf(usage);
}

const ContainerEncoder& h264() { return ContainerEncoders::all()[size_t(ContainerEncoders::byKey("h264"))]; }

// Our writer from the raw file; every thread of the process counts (the encoder's own included).
double ours(const std::string& raw, const std::string& file, int frames) {
    ContainerWriter writer(kFileTypeMp4, ContainerEncoders::byKey("h264"), kQualityStep);
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> pixels(kFrameBytes);
    const double before = processCpu();
    if (!writer.open(file, kFps, nullptr, kWidth, kHeight)) return -1;
    double reading = 0;
    for (int i = 0; i < frames; ++i) {
        const double r = processCpu();
        in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
        reading += processCpu() - r;
        if (!writer.writeFrame(pixels.data(), nullptr, nullptr)) return -1;
    }
    // Closing falls inside the measured span, so the work of finishing the file counts, as the
    // second ffmpeg run does on the other side.
    writer.close();
    return processCpu() - before - reading;
}

// The same with ffmpeg, its whole CPU time as the kernel counts it.
double theirs(const std::string& raw, const std::string& file) {
    const ContainerEncoder& e = h264();
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string quality = std::to_string(e.qualityByStep[kQualityStep]);
    const pid_t pid = ::fork();
    // execlp returns only when ffmpeg could not be started. _exit then ends the child without
    // flushing the stdio buffers it shares in copy with the parent, and 127 reaches the parent as
    // a failed run.
    if (pid == 0) {
        ::execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                 "bgr0", "-s", size.c_str(), "-r", std::to_string(kFps).c_str(), "-i", raw.c_str(), "-c:v", e.software,
                 "-preset", e.speed, "-crf", quality.c_str(), "-bf", "0", "-g", std::to_string(kFps).c_str(),
                 "-pix_fmt", "yuv420p", "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-y",
                 (file + ".fragmented.mp4").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // wait4 reports the usage of the one child it reaped, so no before and after readings are
    // needed.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    // Saved now because the second wait4 overwrites usage.
    double cpu = cpuOf(usage);
    // The second run copies the encoded stream into a plain MP4 with its index in front. Nothing
    // is encoded again, but its CPU belongs to the total.
    const pid_t remux = ::fork();
    if (remux == 0) {
        ::execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                 (file + ".fragmented.mp4").c_str(), "-c", "copy", "-movflags", "+faststart", "-y", file.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::wait4(remux, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? cpu + cpuOf(usage) : -1;
}

// The frames as JPEGs, made by ffmpeg: they stand for the camera's.
std::vector<std::vector<uint8_t>> jpegsOf(const std::string& raw, const std::string& folder) {
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string command = "ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgr0 -s " + size + " -i '" + raw +
                                "' -c:v mjpeg -q:v 4 -f image2 '" + folder + "/%05d.jpg'";
    std::vector<std::vector<uint8_t>> jpegs;
    if (std::system(command.c_str()) != 0) return jpegs;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path());
    // Directory order is arbitrary. The numbers are padded with zeros to five digits, so sorting
    // by name gives frame order: 00002.jpg comes before 00010.jpg.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        jpegs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return jpegs;
}

// The JPEGs are already in memory, so unlike in ours() there is no reading time to take off. One
// zeroed picture serves as the pixels of every frame, and each JPEG is offered just before the
// writeFrame call it belongs to.
double cameraJpegs(const std::vector<std::vector<uint8_t>>& jpegs, const std::string& file) {
    ContainerWriter writer(kFileTypeMkv, ContainerEncoders::byKey("camera"), kQualityStep);
    const std::vector<uint8_t> pixels(kFrameBytes);
    const double before = processCpu();
    if (!writer.open(file, kFps, nullptr, kWidth, kHeight)) return -1;
    for (const std::vector<uint8_t>& jpeg : jpegs) {
        writer.offerCameraJpeg(&jpeg);
        if (!writer.writeFrame(pixels.data(), nullptr, nullptr)) return -1;
    }
    writer.close();
    return processCpu() - before;
}

// A negative cpu marks a failed run and returns before file_size, which would throw on a missing
// file. Otherwise 1.2 s for 300 frames is 0.004 s each: 4 ms per frame, and at 30 fps 12% of one
// core.
void report(const char* name, double cpu, int frames, const std::string& file) {
    if (cpu < 0) {
        std::printf("%-34s failed\n", name);
        return;
    }
    const double perFrame = cpu / frames;
    std::printf("%-34s %8.2f %12.2f %13.1f%% %12.0f\n", name, cpu, 1000 * perFrame, 100 * perFrame * kFps,
                double(std::filesystem::file_size(file)) / frames);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and is raised to 2, the smallest count accepted.
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 300;
    const TempFolder temp;
    const std::string raw = temp.file("frames.bgr0");
    writeFrames(raw, frames);
    // The JPEGs need a folder of their own, because jpegsOf takes every entry it finds there as a
    // picture; ffmpeg does not create it.
    std::filesystem::create_directory(temp.file("jpegs"));
    const std::vector<std::vector<uint8_t>> jpegs = jpegsOf(raw, temp.file("jpegs"));

    const double our = ours(raw, temp.file("ours.mp4"), frames);
    const double their = theirs(raw, temp.file("ffmpeg.mp4"));
    const double copied = cameraJpegs(jpegs, temp.file("jpegs.mkv"));

    std::printf("%d frames of %d x %d at %d fps; H.264: %s -preset %s -crf %d\n", frames, kWidth, kHeight, kFps,
                h264().software, h264().speed, h264().qualityByStep[kQualityStep]);
    std::printf("%-34s %8s %12s %14s %12s\n", "", "CPU s", "CPU ms/frame", "core at 30fps", "bytes/frame");
    report("Vistrel MP4 H.264", our, frames, temp.file("ours.mp4"));
    report("ffmpeg MP4 H.264", their, frames, temp.file("ffmpeg.mp4"));
    // Divides by the number of JPEGs really read, which is what this path wrote.
    report("Vistrel Matroska camera JPEGs", copied, int(jpegs.size()), temp.file("jpegs.mkv"));
    // Below 1 means that Vistrel used less CPU. The ratio is left out if either run failed, since
    // -1 would make it meaningless.
    if (our > 0 && their > 0) std::printf("Vistrel / ffmpeg CPU: %.3f\n", our / their);
    return 0;
}
