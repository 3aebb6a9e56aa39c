// vistrel --stream as other programs meet it: the real program's standard output read by
// ffmpeg and ffprobe through a pipe, a reader that goes away, a signal, a file beside the
// stream; and, inside the test process where the simulated camera can be watched, the
// camera's own JPEGs passed on untouched and a camera that goes away.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "camera/sdk/SimulatedCameraControl.h"
#include "cli/ExitCode.h"
#include "cli/RecordCommand.h"
#include "tests/support/GreyRegion.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UncheckedProgramRuns.h"
#include "tests/support/Watchdog.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Runs `command` under bash with pipefail: its stdout and its exit status.
std::string runShell(const std::string& command, int* status) {
    const std::string line = "set -o pipefail; " + command;
    std::string quoted = "'";
    for (char c : line) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = ::popen(("timeout 120 bash -c " + quoted).c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int raw = ::pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string streamCommand(const TempFolder& folder, const std::string& options) {
    return std::string(VISTREL_BINARY) + " --stream --profile " + folder.file("profile.ini") + " " + options;
}

// The frame count of the stream's end line ("... ended: 30 frames of ..."), -1 without one.
int reportedFrames(const std::string& err) {
    const size_t end = err.find("vistrel: stream ended");
    if (end == std::string::npos) return -1;
    int frames = -1;
    std::sscanf(err.c_str() + err.find(": ", end + 15) + 2, "%d frames", &frames);
    return frames;
}

// The frames the end line names as dropped for a slow reader (", 3 dropped because ..."), 0 without.
int reportedDropped(const std::string& err) {
    const size_t end = err.find("vistrel: stream ended");
    const size_t at = end == std::string::npos ? end : err.find(" frames of ", end);
    const size_t comma = at == std::string::npos ? at : err.find(", ", at);
    int dropped = 0;
    if (comma != std::string::npos && comma < err.find('\n', end))
        std::sscanf(err.c_str() + comma + 2, "%d dropped", &dropped);
    return dropped;
}

// Standard output of this process into a pipe, drained by a thread, for the verb run inside
// the test; restored at the end.
class CapturedStdout {
public:
    CapturedStdout() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        reader_ = std::thread([this, in = ends[0]] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) bytes_.append(buffer, static_cast<size_t>(n));
            ::close(in);
        });
    }
    // Everything written, once standard output is back.
    std::string finish() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        if (reader_.joinable()) reader_.join();
        return bytes_;
    }
    ~CapturedStdout() {
        if (reader_.joinable()) finish();
    }

private:
    int saved_ = -1;
    std::thread reader_;
    std::string bytes_;
};

}  // namespace

// The three sizes a user meets (the classic one, a call program's 1280 x 720, the camera's own
// 1024 x 680) and MJPEG, each judged by ffprobe reading the program's stdout through a pipe:
// size, the rate asked, one frame per tick, and a middle frame that shows the scene. One test
// each, so that they may run side by side.
struct StreamCase {
    const char* name;
    const char* options;
    const char* demuxer;
    int width, height, fps;
    int bar;  // columns of black bars at each side
};

// The case's name in test names and failure reports.
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class StreamSizes : public ::testing::TestWithParam<StreamCase> {};

INSTANTIATE_TEST_SUITE_P(
    StreamCommand, StreamSizes,
    ::testing::Values(StreamCase{"classic_y4m", "--size classic --fps 25", "yuv4mpegpipe", 320, 240, 25, 0},
                      // 1024 x 680 fits 1280 x 720 as 1084 x 720, on bars of 98 columns
                      StreamCase{"w1280x720_y4m", "--size 1280x720 --fps 30", "yuv4mpegpipe", 1280, 720, 30, 98},
                      StreamCase{"camera_y4m", "--size camera --fps 15", "yuv4mpegpipe", 1024, 680, 15, 0},
                      StreamCase{"w640x480_mjpeg", "--size 640x480 --fps 20 --format mjpeg", "mjpeg", 640, 480, 20, 0}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST_P(StreamSizes, FfmpegReadsTheStreamAtTheAskedSizeAndRateWithOneFrameATick) {
    const StreamCase& c = GetParam();
    Watchdog watchdog(std::chrono::seconds(120), c.options);
    TempFolder folder;
    int status = -1;
    const std::string probed =
        runShell(streamCommand(folder, std::string(c.options) + " --seconds 1 2>" + folder.file("err")) + " | tee " +
                     folder.file("stream") + " | ffprobe -v error -f " + c.demuxer +
                     " -i - -count_frames -show_entries stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0",
                 &status);
    const std::string err = folder.read("err");
    EXPECT_EQ(status, 0) << err;
    int width = 0, height = 0, rate = 0, rateBase = 0, frames = -1;
    std::sscanf(probed.c_str(), "%d,%d,%d/%d,%d", &width, &height, &rate, &rateBase, &frames);
    EXPECT_EQ(width, c.width) << probed;
    EXPECT_EQ(height, c.height);
    // --seconds 1: exactly fps ticks; a reader still starting may have lost the first few.
    EXPECT_EQ(reportedFrames(err) + reportedDropped(err), c.fps) << err;
    EXPECT_GT(reportedFrames(err), c.fps / 2) << err;
    EXPECT_NEAR(frames, reportedFrames(err), 1);
    if (std::string(c.demuxer) == "yuv4mpegpipe") {
        EXPECT_EQ(rate, c.fps);
        EXPECT_EQ(rateBase, 1);
        const std::string stream = folder.read("stream");
        EXPECT_EQ(stream.substr(0, stream.find('\n')), "YUV4MPEG2 W" + std::to_string(c.width) + " H" +
                                                           std::to_string(c.height) + " F" + std::to_string(c.fps) +
                                                           ":1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED");
    }
    const std::string grey =
        runShell("ffmpeg -v error -f " + std::string(c.demuxer) + " -i " + folder.file("stream") +
                     " -vf 'select=eq(n\\," + std::to_string(c.fps / 2) + ")' -frames:v 1 -f rawvideo -pix_fmt gray -",
                 &status);
    ASSERT_EQ(grey.size(), static_cast<size_t>(c.width) * c.height);
    const GreyRegion scene = measureGrey(grey, c.width, c.bar + 8, 8, c.width - c.bar - 8, c.height - 8);
    EXPECT_GT(scene.mean, 40) << "a dark picture, not the scene";
    EXPECT_GT(scene.spread, 15) << "a flat picture, not the scene";
    if (c.bar > 0) {
        EXPECT_LT(measureGrey(grey, c.width, 0, 0, c.bar - 2, c.height).mean, 20) << "no black bar";
    }
}

// A reader that stops reading (head, a player closed) ends the program cleanly: exit 0, one
// line on stderr, no crash, without any length given.
TEST(StreamCommand, AReaderThatClosesThePipeEndsTheProgramWithExitZero) {
    TempFolder folder;
    int status = -1;
    runShell(streamCommand(folder, "--size 640x480 --fps 30 2>" + folder.file("err")) + " | head -c 2000000 >/dev/null",
             &status);
    const std::string err = folder.read("err");
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("vistrel: stream ended (the reader closed it): "), std::string::npos) << err;
    EXPECT_GE(reportedFrames(err), 4);  // 2 MB hold four whole 640 x 480 frames
}

// Pictures are not for a terminal: a stream to one is refused before the camera is opened.
TEST(StreamCommand, AStreamIntoATerminalIsRefused) {
    TempFolder folder;
    int status = -1;
    const std::string shown =
        runShell("script -qec '" + streamCommand(folder, "--seconds 1") + "' /dev/null; echo \"exit $?\"", &status);
    EXPECT_NE(shown.find("vistrel: --stream writes pictures to standard output: pipe it into a program"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("exit 1"), std::string::npos) << shown;
}

// SIGINT while streaming into a file: exit 0, one end line, and every frame it names whole.
TEST(StreamCommand, SigintEndsTheStreamCleanlyAfterWholeFrames) {
    TempFolder folder;
    const std::string out = folder.file("stream.y4m");
    const pid_t child = ::fork();
    if (child == 0) {
        const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(folder.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        const std::string profile = folder.file("profile.ini");
        ::execl(VISTREL_BINARY, VISTREL_BINARY, "--stream", "--fps", "20", "--profile", profile.c_str(), nullptr);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Once some frames are out (the header and a 320 x 240 frame are about 115 kB).
    for (int i = 0; i < 300 && folder.read("stream.y4m").size() < 600000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, SIGINT);
    int raw = 0;
    Watchdog watchdog(std::chrono::seconds(60), "the stream's end after SIGINT");
    ::waitpid(child, &raw, 0);
    const std::string err = folder.read("err");
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal: " << err;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << err;
    const int frames = reportedFrames(err);
    EXPECT_GE(frames, 5) << err;
    int status = -1;
    const std::string probed = runShell(
        "ffprobe -v error -f yuv4mpegpipe -i " + out + " -count_frames -show_entries stream=nb_read_frames -of csv=p=0",
        &status);
    EXPECT_EQ(std::atoi(probed.c_str()), frames);
    const size_t frameBytes = 6 + 320 * 240 * 3 / 2;
    EXPECT_EQ((folder.read("stream.y4m").size() - folder.read("stream.y4m").find('\n') - 1) % frameBytes, 0u);
}

// A reader that takes frames slower than the ticks come, or none at all, beside a file: the
// file's ticks never wait for it (the file holds about as many frames as the time it ran
// allows), the reader loses frames, which the end line counts, and a signal ends the run at
// once whatever the reader does. Once a reader that never read held the AVI at one frame and
// the program past SIGTERM; one that took 12.5 frames/s against 24 fps halved the file's frames.
struct SlowReaderCase {
    const char* name;
    int readerPeriodMs;  // 0: never reads
    int signal;
};

void PrintTo(const SlowReaderCase& c, std::ostream* out) { *out << c.name; }

class SlowReader : public ::testing::TestWithParam<SlowReaderCase> {};

INSTANTIATE_TEST_SUITE_P(StreamCommand, SlowReader,
                         ::testing::Values(SlowReaderCase{"never_reads", 0, SIGTERM},
                                           SlowReaderCase{"five_frames_a_second", 200, SIGINT}),
                         [](const ::testing::TestParamInfo<SlowReaderCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(SlowReader, HoldsUpNeitherTheFileNorTheEnd) {
    const SlowReaderCase& c = GetParam();
    TempFolder folder;
    const std::string avi = folder.file("beside.avi");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(folder.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        const std::string profile = folder.file("profile.ini");
        ::execl(VISTREL_BINARY, VISTREL_BINARY, "--stream", "--fps", "24", "--output", avi.c_str(), "--profile",
                profile.c_str(), nullptr);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(ends[1]);
    std::atomic<bool> reading{c.readerPeriodMs > 0};
    std::thread reader([&] {
        constexpr size_t kFrameBytes = 6 + 320 * 240 * 3 / 2;
        std::vector<char> frame(kFrameBytes);
        while (reading) {
            size_t got = 0;
            for (ssize_t n = 1; got < kFrameBytes && n > 0; got += size_t(std::max<ssize_t>(n, 0)))
                n = ::read(ends[0], frame.data() + got, kFrameBytes - got);
            if (got < kFrameBytes) break;  // the end of the stream
            std::this_thread::sleep_for(std::chrono::milliseconds(c.readerPeriodMs));
        }
    });

    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 600 && !std::filesystem::exists(avi); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto recording = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double seconds = std::chrono::duration<double>(Clock::now() - recording).count();
    ::kill(child, c.signal);
    int raw = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !(ended = ::waitpid(child, &raw, WNOHANG) == child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &raw, 0);
    }
    reading = false;
    reader.join();  // a reader waiting in read() sees the end: the program, the only writer, is gone
    ::close(ends[0]);
    const std::string err = folder.read("err");
    ASSERT_TRUE(ended) << "still running 15 s after the signal: " << err;
    ASSERT_TRUE(WIFEXITED(raw)) << err;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << err;
    EXPECT_GT(reportedDropped(err), 0) << err;

    int status = -1;
    const std::string probed = runShell(
        "ffprobe -v error -i " + avi + " -count_frames -show_entries stream=nb_read_frames -of csv=p=0", &status);
    const int frames = std::atoi(probed.c_str());
    EXPECT_GT(frames, int(0.6 * 24 * seconds)) << "the file's ticks waited for the reader: " << err;
    EXPECT_NE(err.find("AVI: " + std::to_string(frames) + " "), std::string::npos) << err;
}

// --stream with a file option: one run, one set of ticks, a whole AVI and a stream of the
// same frame count. An FFmpeg encoder's pictures lie bottom row first: the stream is upright
// all the same (sky above, grass below).
TEST(StreamCommand, AFileBesideTheStreamHoldsTheSameFrames) {
    TempFolder folder;
    int status = -1;
    const std::string probed = runShell(
        streamCommand(folder, "--fps 20 --seconds 1 --size 640x480 --encoder ffv1 --output " + folder.file("both.avi") +
                                  " 2>" + folder.file("err")) +
            " | tee " + folder.file("stream") +
            " | ffprobe -v error -f yuv4mpegpipe -i - -count_frames -show_entries stream=nb_read_frames -of csv=p=0",
        &status);
    const std::string err = folder.read("err");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(std::atoi(probed.c_str()), reportedFrames(err)) << probed;
    EXPECT_EQ(reportedFrames(err) + reportedDropped(err), 20) << err;
    EXPECT_NE(err.find("vistrel: recorded \"" + folder.file("both.avi") + "\""), std::string::npos) << err;
    EXPECT_NE(err.find("AVI: 20 "), std::string::npos) << err;
    const std::string file = runShell("ffprobe -v error -i " + folder.file("both.avi") +
                                          " -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0",
                                      &status);
    EXPECT_EQ(file, "640,480,20\n");

    // Blue over green: the sky's rows against the grass's, in the stream's last frame.
    const std::string rgb = runShell("ffmpeg -v error -sseof -0.1 -f yuv4mpegpipe -i " + folder.file("stream") +
                                         " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                                     &status);
    ASSERT_EQ(rgb.size(), size_t{640} * 480 * 3);
    const auto channel = [&rgb](int row, int c) {
        double sum = 0;
        for (int x = 0; x < 640; ++x)
            sum += static_cast<unsigned char>(rgb[(static_cast<size_t>(row) * 640 + x) * 3 + c]);
        return sum / 640;
    };
    EXPECT_GT(channel(40, 2), channel(40, 1)) << "the top is not sky";
    EXPECT_GT(channel(400, 1), channel(400, 2)) << "the bottom is not grass";
}

// The webcam pipeline of the README up to the device: ffmpeg takes the stream and turns it
// into the packed 4:2:2 pictures that v4l2loopback gets (no kernel module can be loaded here).
TEST(StreamCommand, TheWebcamPipelineConvertsTheStreamForTheLoopbackDevice) {
    TempFolder folder;
    int status = -1;
    runShell(streamCommand(folder, "--size 1280x720 --fps 30 --seconds 1 2>" + folder.file("err")) +
                 " | ffmpeg -v error -f yuv4mpegpipe -i - -pix_fmt yuyv422 -f rawvideo " + folder.file("yuyv"),
             &status);
    const std::string err = folder.read("err");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(reportedFrames(err) + reportedDropped(err), 30) << err;
    EXPECT_EQ(folder.read("yuyv").size(), size_t(reportedFrames(err)) * 1280 * 720 * 2);
}

// In MJPEG at the camera's own size every frame is one of the camera's JPEGs, byte for byte
// and in the camera's order; ffmpeg decodes the stream frame for frame.
TEST(StreamCommand, MjpegAtTheCamerasSizePassesItsJpegsOnUntouched) {
    SimulatedCameraControl::reset();
    SimulatedCameraControl::keepSentJpegs(true);
    TempFolder folder;
    std::string stream, err;
    int code = -1;
    {
        Watchdog watchdog(std::chrono::seconds(60), "the MJPEG stream");
        CapturedStdout captured;
        ::testing::internal::CaptureStderr();
        code = cli::stream({"--format", "mjpeg", "--size", "camera", "--fps", "10", "--seconds", "2", "--profile",
                            folder.file("profile.ini")});
        err = ::testing::internal::GetCapturedStderr();
        stream = captured.finish();
    }
    const std::vector<std::vector<uint8_t>> sent = SimulatedCameraControl::sentJpegs();
    SimulatedCameraControl::reset();
    EXPECT_EQ(code, cli::kExitDone);
    ASSERT_FALSE(sent.empty());

    size_t at = 0, camera = 0;
    int frames = 0;
    while (at < stream.size()) {
        // The next frame is the camera's picture of this frame or a later one.
        const size_t before = camera;
        while (camera < sent.size() &&
               stream.compare(at, sent[camera].size(), reinterpret_cast<const char*>(sent[camera].data()),
                              sent[camera].size()) != 0)
            ++camera;
        ASSERT_LT(camera, sent.size()) << "frame " << frames << " is none of the camera's JPEGs after " << before;
        at += sent[camera].size();
        ++frames;
    }
    EXPECT_EQ(frames, reportedFrames(err));
    EXPECT_EQ(frames + reportedDropped(err), 20) << err;
    folder.write("stream.mjpeg", stream);
    int status = -1;
    const std::string probed =
        runShell("ffprobe -v error -f mjpeg -i " + folder.file("stream.mjpeg") +
                     " -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0",
                 &status);
    EXPECT_EQ(probed, "1024,680," + std::to_string(frames) + "\n");
}

// The camera going away ends the stream with the camera's exit code and one line.
TEST(StreamCommand, CameraGoingAwayEndsTheStreamWithTheCameraExitCode) {
    SimulatedCameraControl::reset();
    TempFolder folder;
    std::thread unplugger([] {
        for (int i = 0; i < 200 && SimulatedCameraControl::picturesSent() < 15; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SimulatedCameraControl::unplug();
    });
    std::string err, stream;
    int code = -1;
    {
        Watchdog watchdog(std::chrono::seconds(60), "the stream of a camera that went away");
        CapturedStdout captured;
        ::testing::internal::CaptureStderr();
        code = cli::stream({"--fps", "20", "--profile", folder.file("profile.ini")});
        err = ::testing::internal::GetCapturedStderr();
        stream = captured.finish();
    }
    unplugger.join();
    EXPECT_EQ(code, cli::kExitCameraError);
    EXPECT_NE(err.find("vistrel: the camera went away; the stream ended after "), std::string::npos) << err;
    EXPECT_EQ(stream.rfind("YUV4MPEG2 W320 H240 F20:1", 0), 0u);
}
