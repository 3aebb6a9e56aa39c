// vistrel --webcam as other programs meet it: a PipeWire and a WirePlumber of the test's own,
// the node read by GStreamer's pipewiresrc with a caps filter. The frames' size, format and rate,
// the scene in them, two readers and a reader that comes back, the "no camera" card while the
// camera is away, and a server that is missing or killed, with a recording beside the webcam.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "camera/sdk/SimulatedCameraControl.h"
#include "cli/ExitCode.h"
#include "cli/RecordCommand.h"
#include "tests/support/GreyRegion.h"
#include "tests/support/PipeWireReader.h"
#include "tests/support/PipeWireServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UncheckedProgramRuns.h"
#include "tests/support/Watchdog.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

// vistrel --webcam running as its own process, its stderr kept.
class WebcamRun {
public:
    WebcamRun(const TempFolder& folder, std::vector<std::string> options) : folder_(folder) {
        std::vector<std::string> args = {VISTREL_BINARY, "--webcam", "--profile", folder.file("profile.ini")};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(folder.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~WebcamRun() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    void interrupt() const { ::kill(pid_, SIGINT); }
    // The exit code once the program has ended.
    int finish() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err() const { return folder_.read("err"); }

private:
    const TempFolder& folder_;
    pid_t pid_ = -1;
};

// The simulated camera's scene: bright and varied, unlike black frames or the card.
bool showsTheScene(const GreyRegion& r) { return r.mean > 40 && r.spread > 15; }

std::string ffprobeFrames(const std::string& file) {
    FILE* pipe = ::popen(
        ("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + file + "' 2>&1").c_str(),
        "r");
    std::string out;
    char buffer[256];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pipe) ::pclose(pipe);
    return out;
}

struct WebcamCase {
    const char* name;
    std::vector<std::string> options;
    PipeWireReader::Caps caps;
    int fps;
    int barColumns;  // black at each side: the camera's 1024 x 680 fitted in without stretching
    int barRows;     // black above and below
};

void PrintTo(const WebcamCase& c, std::ostream* out) { *out << c.name; }

class WebcamFormats : public ::testing::TestWithParam<WebcamCase> {};

INSTANTIATE_TEST_SUITE_P(
    WebcamCommand, WebcamFormats,
    ::testing::Values(
        // 1024 x 680 fits 1280 x 720 as 1084 x 720, on bars of 98 columns
        WebcamCase{"default_yuy2", {"--fps", "30"}, {"YUY2", 1280, 720}, 30, 98, 0},
        WebcamCase{"camera_i420", {"--size", "camera", "--fps", "25"}, {"I420", 1024, 680}, 25, 0, 0},
        // ... and 640 x 480 as 640 x 424, on bars of 28 rows
        WebcamCase{"w640x480_yuy2", {"--size", "640x480", "--fps", "20"}, {"YUY2", 640, 480}, 20, 0, 28}),
    [](const ::testing::TestParamInfo<WebcamCase>& info) { return std::string(info.param.name); });

TEST_P(WebcamFormats, GStreamerReadsTheNodeAtTheAskedSizeFormatAndRate) {
    const WebcamCase& c = GetParam();
    Watchdog watchdog(std::chrono::seconds(180), c.name);
    PipeWireServer server;
    ASSERT_TRUE(server.ready()) << server.log();
    TempFolder folder;
    WebcamRun program(folder, c.options);
    ASSERT_TRUE(PipeWireServer::waitForNode("vistrel")) << program.err();
    const int frames = c.fps * 3;
    PipeWireReader reader("vistrel", c.caps, frames);
    EXPECT_EQ(reader.finish(), 0) << reader.log();
    program.interrupt();
    EXPECT_EQ(program.finish(), cli::kExitDone) << program.err();
    EXPECT_NE(program.err().find("vistrel: webcam ended: "), std::string::npos) << program.err();

    ASSERT_EQ(reader.frames().size(), frames * reader.frameBytes()) << reader.log();
    // The rate the reader agreed on; the rate frames arrive at on a machine this loaded is the
    // benchmark's to measure (bench/webcam).
    EXPECT_NE(reader.log().find("framerate=(fraction)" + std::to_string(c.fps) + "/1"), std::string::npos)
        << reader.log();
    EXPECT_EQ(reader.times().size(), static_cast<size_t>(frames));
    const std::string y = reader.luma(frames / 2);
    const int w = c.caps.width, h = c.caps.height;
    const GreyRegion scene =
        measureGrey(y, w, c.barColumns + 8, c.barRows + 8, w - c.barColumns - 8, h - c.barRows - 8);
    EXPECT_TRUE(showsTheScene(scene)) << scene.mean << " " << scene.spread;
    if (c.barColumns > 0) {
        EXPECT_LT(measureGrey(y, w, 0, 0, c.barColumns - 2, h).mean, 20) << "no black bar";
    }
    if (c.barRows > 0) {
        EXPECT_LT(measureGrey(y, w, 0, 0, w, c.barRows - 2).mean, 20) << "no black bar";
    }
}

// Two programs read at once; one leaves and another comes in its place, while the first reads on.
TEST(WebcamCommand, TwoReadersAtOnceAndAReaderThatComesBack) {
    Watchdog watchdog(std::chrono::seconds(180), "two readers");
    PipeWireServer server;
    ASSERT_TRUE(server.ready()) << server.log();
    TempFolder folder;
    WebcamRun program(folder, {"--fps", "20"});
    ASSERT_TRUE(PipeWireServer::waitForNode("vistrel")) << program.err();
    const PipeWireReader::Caps caps{"YUY2", 1280, 720};
    PipeWireReader first("vistrel", caps, 120);
    PipeWireReader second("vistrel", caps, 20);
    EXPECT_EQ(second.finish(), 0) << second.log();
    PipeWireReader again("vistrel", caps, 20);
    EXPECT_EQ(again.finish(), 0) << again.log();
    EXPECT_EQ(first.finish(), 0) << first.log();
    program.interrupt();
    EXPECT_EQ(program.finish(), cli::kExitDone) << program.err();
    for (const PipeWireReader* reader : {&first, &second, &again}) {
        const size_t count = reader->frames().size() / reader->frameBytes();
        ASSERT_GE(count, 20u) << reader->log();
        const std::string y = reader->luma(count - 1);
        EXPECT_TRUE(showsTheScene(measureGrey(y, 1280, 106, 8, 1174, 712)));
    }
}

// No server: the webcam alone ends with one line and the file error's code; beside a recording
// it is told once and the file is recorded whole.
TEST(WebcamCommand, WithoutAServerTheWebcamAloneFailsAndARecordingBesideItGoesOn) {
    Watchdog watchdog(std::chrono::seconds(120), "no server");
    TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    TempFolder folder;
    {
        WebcamRun alone(folder, {"--seconds", "1"});
        EXPECT_EQ(alone.finish(), cli::kExitFileError) << alone.err();
        EXPECT_NE(alone.err().find("vistrel: no PipeWire server to share the webcam on"), std::string::npos)
            << alone.err();
    }
    WebcamRun beside(folder, {"--seconds", "2", "--fps", "10", "--output", folder.file("take.avi")});
    EXPECT_EQ(beside.finish(), cli::kExitDone) << beside.err();
    EXPECT_NE(beside.err().find("vistrel: no PipeWire server"), std::string::npos) << beside.err();
    EXPECT_EQ(ffprobeFrames(folder.file("take.avi")), "20\n");
}

// The server killed while a program reads: the webcam alone ends with the file error's code; a
// recording beside it runs to its end with every frame.
TEST(WebcamCommand, AServerKilledMidShareLeavesTheRecordingRunning) {
    Watchdog watchdog(std::chrono::seconds(180), "server killed");
    TempFolder folder;
    {
        PipeWireServer server;
        ASSERT_TRUE(server.ready()) << server.log();
        WebcamRun alone(folder, {"--fps", "15"});
        ASSERT_TRUE(PipeWireServer::waitForNode("vistrel")) << alone.err();
        PipeWireReader reader("vistrel", {"YUY2", 1280, 720}, 15);
        EXPECT_EQ(reader.finish(), 0) << reader.log();
        server.kill();
        EXPECT_EQ(alone.finish(), cli::kExitFileError) << alone.err();
        EXPECT_NE(alone.err().find("vistrel: the PipeWire server went away; the webcam is gone\n"), std::string::npos)
            << alone.err();
    }
    PipeWireServer server;
    ASSERT_TRUE(server.ready()) << server.log();
    WebcamRun beside(folder, {"--seconds", "4", "--fps", "10", "--output", folder.file("take.avi")});
    ASSERT_TRUE(PipeWireServer::waitForNode("vistrel")) << beside.err();
    PipeWireReader reader("vistrel", {"YUY2", 1280, 720}, 10);
    EXPECT_EQ(reader.finish(), 0) << reader.log();
    server.kill();
    EXPECT_EQ(beside.finish(), cli::kExitDone) << beside.err();
    EXPECT_NE(beside.err().find("the webcam is gone, the recording goes on"), std::string::npos) << beside.err();
    EXPECT_EQ(ffprobeFrames(folder.file("take.avi")), "40\n");
}

// The camera unplugged while a program reads: the node stays and shows the card until the
// camera is back, and the reader reads on through it all. In this process, where the simulated
// camera can be unplugged.
TEST(WebcamCommand, AnUnpluggedCameraShowsTheCardAndTheReaderStays) {
    Watchdog watchdog(std::chrono::seconds(180), "camera unplugged");
    PipeWireServer server;
    ASSERT_TRUE(server.ready()) << server.log();
    SimulatedCameraControl::reset();
    TempFolder folder;
    int code = -1;
    std::thread program([&] {
        code =
            cli::webcam({"--fps", "15", "--reconnect", "--size", "640x480", "--profile", folder.file("profile.ini")});
    });
    ASSERT_TRUE(PipeWireServer::waitForNode("vistrel"));
    PipeWireReader reader("vistrel", {"I420", 640, 480}, 150);
    for (int i = 0; i < 400 && reader.framesSoFar() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SimulatedCameraControl::unplug();
    EXPECT_EQ(reader.finish(), 0) << reader.log();
    ::kill(::getpid(), SIGINT);
    program.join();
    SimulatedCameraControl::reset();
    EXPECT_EQ(code, cli::kExitDone);

    ASSERT_EQ(reader.frames().size(), 150 * reader.frameBytes()) << reader.log();
    // The card (16:9, so on black bars of 60 rows here) is flat dark grey around the camera drawn
    // in its middle; the scene is varied everywhere.
    int cards = 0, scenesAfterCard = 0;
    for (size_t i = 0; i < 150; ++i) {
        const std::string y = reader.luma(i);
        const GreyRegion corner = measureGrey(y, 640, 8, 70, 160, 130);
        if (corner.spread < 4 && corner.mean > 25 && corner.mean < 70 && measureGrey(y, 640, 0, 0, 640, 50).mean < 20)
            ++cards;
        else if (cards > 0 && showsTheScene(measureGrey(y, 640, 0, 0, 640, 480)))
            ++scenesAfterCard;
    }
    EXPECT_GT(cards, 0) << "no card while the camera was away";
    EXPECT_GT(scenesAfterCard, 0) << "the scene did not come back";
}

}  // namespace
