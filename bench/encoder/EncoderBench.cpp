// Encodes the same synthetic 320 x 240 BGRA frames at every quality preset through
// InternalEncoder and through bare xvidcore calls with the same settings, and prints frames per
// second of both and the overhead of our path. The frames are also written as a raw file and,
// when ffmpeg is installed, encoded by it with libxvid for comparison.
//
// Usage: vistrel_encoder_bench [frames] [rounds]

#include "encoder/InternalEncoder.h"
#include "encoder/PixelFormat.h"
#include "encoder/XvidEncoder.h"

#include <fcntl.h>
#include <unistd.h>
#include <xvid.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The picture depends on t alone, so each run encodes the same input. A gradient carries a moving
// texture, and a box crosses it to give motion search some work: at t = 10 its centre is x = 90, y
// = 110, and it covers x 61 to 119 and y 81 to 139. It wraps to the left edge at t = 56 and jumps
// back up every 40 frames.
std::vector<uint8_t> makeFrame(int t) {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double texture =
                28 * std::sin((x + 3 * t) / 5.0) * std::cos((y - 2 * t) / 7.0) + 12 * std::sin((x * y + 17 * t) / 40.0);
            const bool inBox = std::abs(x - (40 + 5 * t) % kWidth) < 30 && std::abs(y - 100 - (t % 40)) < 30;
            double r = 40 + 170.0 * x / kWidth + texture;
            double g = 60 + 140.0 * y / kHeight + texture;
            double b = 200 - 150.0 * x / kWidth + texture;
            if (inBox) r = 230, g = 40 + texture, b = 50;
            // Adding 0.5 before the cut rounds to the nearest value: 99.6 becomes 100. The limits
            // come first because converting a double outside the range of uint8_t is undefined.
            auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
            uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
            px[0] = clamp(b);
            px[1] = clamp(g);
            px[2] = clamp(r);
            px[3] = 0xFF;
        }
    }
    return p;
}

// Counts the calling thread alone: time spent waiting, or used by other threads and processes,
// does not show.
double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Spreads presets 0 to 6 over the quality scale, each a little above its sixth: 3 gives 0.51 and 6
// gives 1.01. The margin keeps float rounding from landing just below the step.
float qualityFor(int index) { return index / 6.0f + 0.01f; }

// Ends the whole process, so callers go on without an error path and no table row is built from a
// broken run.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

// Our whole path: handle, AVI file, encoding, index and header.
struct OurPath {
    int handle = -1;
    // Kept apart from encode(), whose time is returned per frame, so that the cost of opening and
    // finishing a file does not blur the overhead per frame.
    double fixedSeconds = 0;  // start and end
    int bytes = 0;

    void start(int index, const std::string& path) {
        const double t0 = cpuSeconds();
        EncoderParams p;
        InternalEncoder::create(&handle);
        // Fills in the whole parameter set first; the three assignments after it then replace just
        // the size and the quality.
        InternalEncoder::initParams(&p);
        p.width = kWidth;
        p.height = kHeight;
        p.quality = qualityFor(index);
        if (InternalEncoder::start(handle, path.c_str(), &p) != Ok) fail("start");
        fixedSeconds += cpuSeconds() - t0;
    }
    double encode(const std::vector<uint8_t>& f) {
        const double t0 = cpuSeconds();
        VideoFrame vf{kWidth, kHeight, 4, BGRA, f.data()};
        if (InternalEncoder::encodeFrame(handle, &vf, nullptr, nullptr) != Ok) fail("encodeFrame");
        return cpuSeconds() - t0;
    }
    void end() {
        const double t0 = cpuSeconds();
        // The handle is still needed here to fetch the byte count, so destroy comes second.
        InternalEncoder::end(handle, &bytes);
        InternalEncoder::destroy(handle);
        fixedSeconds += cpuSeconds() - t0;
    }
};

// The same library calls with the same settings, straight into a buffer; with a file, each
// frame's bytes are also written to it as they are, the least any recorder has to do.
struct BarePath {
    // Stays -1 when start gets no path; encode and end test it to tell the plain buffer variant
    // from the one that writes.
    int fd = -1;
    void* instance = nullptr;
    // As large as a raw frame, 320 * 240 * 4 = 307200 bytes, and reused for every picture, so a
    // picture's bytes must be written out before the next encode.
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    XvidEncoder::Preset preset{};
    double fixedSeconds = 0;  // start and end
    long bytes = 0;

    void start(int index, const std::string& path = {}) {
        const double t0 = cpuSeconds();
        // Like our writer: an older file is overwritten in place and cut at the end.
        if (!path.empty() && (fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644)) < 0) fail("open");
        xvid_gbl_init_t init;
        // Fields not set below stay zero, which xvidcore reads as its defaults. The version has to
        // be filled in for each structure, because the library rejects one it does not know.
        std::memset(&init, 0, sizeof init);
        init.version = XVID_MAKE_VERSION(1, 1, 0);
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
        xvid_enc_create_t create;
        std::memset(&create, 0, sizeof create);
        create.version = XVID_MAKE_VERSION(1, 1, 0);
        create.profile = XVID_PROFILE_AS_L4;
        create.width = kWidth;
        create.height = kHeight;
        // One frame lasts fincr / fbase = 1/24 s, so the key frame limit of 240 below comes to 10
        // s of video.
        create.fincr = 1;
        create.fbase = 24;
        create.max_key_interval = 240;
        // These two apply to B-frames only, and max_bframes stays 0 from the memset, so none are
        // produced.
        create.bquant_ratio = 150;
        create.bquant_offset = 100;
        if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) != 0) fail("create");
        // The library returns the new encoder in the structure itself; encode and end pass it
        // back.
        instance = create.handle;
        preset = XvidEncoder::presetFor(index);
        fixedSeconds += cpuSeconds() - t0;
    }
    double encode(const std::vector<uint8_t>& f) {
        const double t0 = cpuSeconds();
        xvid_enc_frame_t record;
        std::memset(&record, 0, sizeof record);
        record.version = XVID_MAKE_VERSION(1, 1, 0);
        // xvidcore takes these settings with every frame, not at creation, so the preset is kept
        // from start. The frame type stays zero, XVID_TYPE_AUTO, which leaves the choice of key
        // frames to the library.
        record.vop_flags = preset.vopFlags;
        record.motion = preset.motion;
        record.input.csp = XVID_CSP_BGRA;
        record.input.plane[0] = const_cast<uint8_t*>(f.data());
        record.input.stride[0] = kWidth * 4;
        record.bitstream = out.data();
        // No buffer size is given to the library, so it is the size of out that has to suffice.
        record.length = -1;
        xvid_enc_stats_t stats;
        std::memset(&stats, 0, sizeof stats);
        stats.version = XVID_MAKE_VERSION(1, 1, 0);
        const int n = xvid_encore(instance, XVID_ENC_ENCODE, &record, &stats);
        if (n < 0) fail("encode");
        bytes += n;
        // A short write counts as a failure: bytes must match the file's length for the cut in
        // end().
        if (fd >= 0 && ::write(fd, out.data(), size_t(n)) != n) fail("write");
        return cpuSeconds() - t0;
    }
    void end() {
        const double t0 = cpuSeconds();
        xvid_encore(instance, XVID_ENC_DESTROY, nullptr, nullptr);
        if (fd >= 0) {
            // Every picture was written in full, so bytes is where the new stream stops. If an
            // older run left 900 bytes and this one wrote 700, the last 200 go.
            if (::ftruncate(fd, bytes) != 0) fail("ftruncate");
            ::close(fd);
        }
        fixedSeconds += cpuSeconds() - t0;
    }
};

bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// ffmpeg's -benchmark line "bench: utime=1.234s ..." gives its user CPU time.
double runFfmpeg(const std::string& command) {
    // ffmpeg prints its benchmark line on stderr while popen reads only stdout, hence the
    // redirection.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string output;
    char buf[4096];
    // Reads to the end before pclose, so that ffmpeg cannot block on a full pipe or be cut off
    // while still printing.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    if (::pclose(pipe) != 0) return -1;
    const auto at = output.find("utime=");
    // Skips the six characters of "utime="; atof stops at the unit, so "1.234s" gives 1.234.
    // System time is not included.
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 6);
}

}  // namespace

int main(int argc, char** argv) {
    const int frameCount = argc > 1 ? std::atoi(argv[1]) : 600;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    const std::string aviPath = tmp + "/vistrel_encoder_bench.avi";
    const std::string rawPath = tmp + "/vistrel_encoder_bench.bgra";
    const std::string rawOutPath = tmp + "/vistrel_encoder_bench.m4v";

    // All pictures are made before any timing starts, so the sines above cost the measured paths
    // nothing. The same pictures go to the raw file that ffmpeg reads later.
    std::vector<std::vector<uint8_t>> frames;
    for (int t = 0; t < frameCount; ++t) frames.push_back(makeFrame(t));
    if (FILE* raw = std::fopen(rawPath.c_str(), "wb")) {
        for (const auto& f : frames) std::fwrite(f.data(), 1, f.size(), raw);
        std::fclose(raw);
    }

    std::printf(
        "%d frames of %dx%d BGRA, %d rounds, thread CPU time. The paths take turns on each frame and\n"
        "each frame counts with its fastest round (drops interference from other processes).\n"
        "bare: xvidcore into a buffer; bare+write: the same plus one write() of the bytes to a file.\n"
        "Overheads are of our path (AVI file included) per frame; start and end of a file in ms.\n",
        frameCount, kWidth, kHeight, rounds);
    std::printf("%-6s %9s %9s %11s %11s %13s %8s %8s %9s\n", "preset", "ours fps", "bare fps", "bare+write", "vs bare",
                "vs bare+write", "ours ms", "bare ms", "bytes/fr");
    // Low enough that the first preset replaces them even when our path comes out faster and its
    // overhead is negative.
    double worstBare = -1e9, worstWrite = -1e9;
    for (int index = 0; index <= 6; ++index) {
        constexpr int kPaths = 3;
        std::vector<double> best[kPaths];
        // One entry per path and frame, holding the fastest time over the rounds: 0.9, 0.7 and 0.8
        // ms for a frame count as 0.7. The huge start value loses to the first real time.
        for (auto& b : best) b.assign(frames.size(), 1e30);
        double oursFixed = 1e30, bareFixed = 1e30;
        int bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            // Fresh encoders each round: a picture's cost depends on those before it, so the
            // minimum for frame i is fair only if each round encodes the same sequence from the
            // start.
            OurPath ours;
            BarePath bare, bareWrite;
            // Starting and ending after another instance costs differently in the allocator, and
            // whichever encodes a picture after another finds it in the cache: rotate the order.
            auto startOne = [&](int which) {
                if (which == 0) ours.start(index, aviPath);
                if (which == 1) bare.start(index);
                if (which == 2) bareWrite.start(index, rawOutPath);
            };
            auto encodeOne = [&](int which, const std::vector<uint8_t>& f) {
                return which == 0 ? ours.encode(f) : which == 1 ? bare.encode(f) : bareWrite.encode(f);
            };
            auto endOne = [&](int which) {
                if (which == 0) ours.end();
                if (which == 1) bare.end();
                if (which == 2) bareWrite.end();
            };
            for (int k = 0; k < kPaths; ++k) startOne((k + r) % kPaths);
            for (size_t i = 0; i < frames.size(); ++i) {
                for (int k = 0; k < kPaths; ++k) {
                    // For frame 4 in round 1 the order is 2, 0, 1, and for frame 5 it is 0, 1, 2.
                    // Each path still sees every frame once per round and in sequence.
                    const int which = int((i + size_t(r) + size_t(k)) % kPaths);
                    best[which][i] = std::min(best[which][i], encodeOne(which, frames[i]));
                }
            }
            for (int k = 0; k < kPaths; ++k) endOne((k + r) % kPaths);
            // With equal settings both should produce the same amount of stream. If not, the paths
            // did different work and the overhead in this row says little, so a line is printed
            // and the run goes on.
            if (ours.bytes != bare.bytes) std::printf("  (stream sizes differ: %d vs %ld)\n", ours.bytes, bare.bytes);
            bytes = ours.bytes;
            oursFixed = std::min(oursFixed, ours.fixedSeconds);
            bareFixed = std::min(bareFixed, bare.fixedSeconds);
        }
        // Sums of the fastest frame times, so a total need not match any single round. With 1.53 s
        // for ours and 1.50 s for bare, the overhead is 2%.
        double total[kPaths] = {};
        for (int k = 0; k < kPaths; ++k)
            for (double t : best[k]) total[k] += t;
        const double vsBare = (total[0] / total[1] - 1.0) * 100.0;
        const double vsWrite = (total[0] / total[2] - 1.0) * 100.0;
        worstBare = std::max(worstBare, vsBare);
        worstWrite = std::max(worstWrite, vsWrite);
        std::printf("%-6d %9.1f %9.1f %11.1f %10.2f%% %12.2f%% %8.2f %8.2f %9d\n", index, frameCount / total[0],
                    frameCount / total[1], frameCount / total[2], vsBare, vsWrite, oursFixed * 1e3, bareFixed * 1e3,
                    bytes / frameCount);
    }
    std::printf(
        "worst per-frame overhead of our path: %.2f%% against bare xvidcore, %.2f%% against bare xvidcore "
        "writing its bytes (target: within 2%%)\n",
        worstBare, worstWrite);

    if (!haveFfmpeg()) {
        std::printf("ffmpeg not installed: no comparison\n");
        return 0;
    }
    std::printf("\nffmpeg with libxvid on the same raw frames (includes its BGRA to YUV conversion):\n");
    for (int index = 0; index <= 6; ++index) {
        // The sequence settings follow the other paths where ffmpeg has a matching option: key
        // frames at most 240 apart, no B-frames, one thread, and the preset number as the motion
        // estimation quality.
        const std::string command = "ffmpeg -nostdin -hide_banner -benchmark -y -f rawvideo -pix_fmt bgra -s " +
                                    std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -framerate 30 -i " +
                                    rawPath + " -c:v libxvid -threads 1 -qscale:v 2 -g 240 -bf 0 -me_quality " +
                                    std::to_string(index) + " -f avi " + tmp + "/vistrel_encoder_bench_ffmpeg.avi";
        double best = 1e30;
        for (int r = 0; r < rounds; ++r) {
            const double t = runFfmpeg(command);
            // Failed runs return -1 and are skipped. If none succeeds, best keeps its start value
            // and the test against 1e29 below prints "failed".
            if (t > 0) best = std::min(best, t);
        }
        // Prints the command too, so that a figure can be reproduced by hand.
        std::printf("%s\n  preset %d: %s\n", command.c_str(), index,
                    best < 1e29 ? (std::to_string(int(frameCount / best)) + " fps (user CPU)").c_str() : "failed");
    }
    return 0;
}
