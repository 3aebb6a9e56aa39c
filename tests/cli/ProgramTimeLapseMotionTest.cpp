// vistrel --record --interval and --motion, the real program: a time-lapse on a test clock running
// faster than the wall clock, judged by ffprobe and by the simulated camera's time read back from
// the decoded frames; a time-lapse and a motion event cut by kill -9, made whole by vistrel --repair.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "camera/sdk/SimulatedScene.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UncheckedProgramRuns.h"
#include "tests/support/Watchdog.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

// The simulated camera's time and the tick clock run this many times as fast as the wall clock.
constexpr int kClockSpeed = 4;

// Runs the program with the test clock, stdout and stderr into files of `folder`; returns its pid.
pid_t startProgram(const TempFolder& folder, std::vector<std::string> args) {
    args.insert(args.begin(), VISTREL_BINARY);
    args.insert(args.end(), {"--profile", folder.file("profile.ini")});
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("VISTREL_TEST_CLOCK_SPEED", std::to_string(kClockSpeed).c_str(), 1);
        ::setenv("VISTREL_SIMULATED_CAMERA_TIME_CODE", "1", 1);
        const int out = ::open(folder.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(folder.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

int waitForExit(pid_t child) {
    Watchdog watchdog(std::chrono::seconds(120), "the program's end");
    int raw = 0;
    ::waitpid(child, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The simulated camera's time stamped on a decoded 320 x 240 frame, in tenths of a second.
int timeCodeOf(const std::vector<uint8_t>& rgb) {
    const int bits = SimulatedScene::kTimeCodeBits;
    const int blockWidth = SimulatedScene::kWidth / bits;
    int tenths = 0;
    for (int bit = 0; bit < bits; ++bit) {
        const size_t centre = (size_t(7) * SimulatedScene::kWidth + bit * blockWidth + blockWidth / 2) * 3;
        tenths = tenths * 2 + (rgb[centre + 1] > 128 ? 1 : 0);
    }
    return tenths;
}

}  // namespace

// A minute of the camera's time, one frame a second, played at 30 fps: 60 frames, 2 s of video,
// and frame k shows the camera about k seconds after the first frame (each a picture of its own
// second, read back from the time the simulated camera stamps on its pictures).
TEST(TimeLapseCommand, OneFrameASecondForAMinutePlaysTwoSecondsOfItsOwnSeconds) {
    TempFolder folder;
    const pid_t child = startProgram(folder, {"--record", "--interval", "1", "--seconds", "2", "--fps", "30",
                                              "--folder", folder.path(), "--name", "lapse"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitForExit(child), 0) << folder.read("err");
    const std::string file = folder.file("lapse.avi");
    EXPECT_EQ(folder.read("out"), file + "\n");
    EXPECT_NE(folder.read("err").find("AVI: 60 frames / ~2.0 sec"), std::string::npos) << folder.read("err");

    const vistrel::testing::ProbeResult p = vistrel::testing::probe(file);
    EXPECT_EQ(p.frames, 60);
    EXPECT_NEAR(p.rate, 30.0, 0.01);
    std::string errors;
    const auto frames = vistrel::testing::decodeFrames(file, 320, 240, &errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(frames.size(), 60u);
    // A picture comes every quarter second of the camera's time; a loaded machine may wake the
    // tick a little late: within 0.9 s of its second, and never the picture of the frame before.
    const int first = timeCodeOf(frames[0]);
    int before = first;
    for (size_t k = 1; k < frames.size(); ++k) {
        const int tenths = timeCodeOf(frames[k]);
        const double seconds = (tenths - first) / 10.0;
        EXPECT_NEAR(seconds, double(k), 0.9) << "frame " << k;
        EXPECT_GT(tenths, before) << "frame " << k;
        before = tenths;
    }
}

// The recording started by `args` and killed with SIGKILL after `wallSeconds`: its file `name`
// is made whole by --repair, with at least `frames` frames (those of the last refresh).
void killAndRepair(std::vector<std::string> args, const std::string& name, int wallSeconds, int frames, int fps) {
    TempFolder folder;
    args.insert(args.end(), {"--fps", std::to_string(fps), "--folder", folder.path(), "--name", name});
    const pid_t child = startProgram(folder, args);
    ASSERT_GT(child, 0);
    const std::string file = folder.file(name + ".avi");
    std::this_thread::sleep_for(std::chrono::seconds(wallSeconds));
    ::kill(child, SIGKILL);
    int raw = 0;
    ::waitpid(child, &raw, 0);
    ASSERT_TRUE(std::filesystem::exists(file)) << folder.read("err");

    const auto repaired = vistrel::testing::runCommand(std::string(VISTREL_BINARY) + " --repair '" + file + "'");
    EXPECT_EQ(repaired.exitCode, 0) << repaired.output;
    const vistrel::testing::ProbeResult p = vistrel::testing::probe(file);
    EXPECT_GE(p.frames, frames) << repaired.output;
    EXPECT_NEAR(p.rate, double(fps), 0.01);
    std::string errors;
    EXPECT_EQ(vistrel::testing::decodeFrames(file, 320, 240, &errors).size(), static_cast<size_t>(p.frames));
    EXPECT_EQ(errors, "");
}

// Three seconds of the wall clock: a dozen frames at the test clock's speed.
TEST(TimeLapseCommand, ATimeLapseCutByKillIsRepaired) {
    killAndRepair({"--record", "--interval", "1"}, "cut", 3, 5, 10);
}

// The default scene keeps moving, so its first event runs until the kill: two seconds of
// pre-roll and some seconds of the move at 10 fps.
TEST(MotionCommand, AnEventCutByKillIsRepaired) { killAndRepair({"--record", "--motion"}, "event", 5, 30, 10); }
