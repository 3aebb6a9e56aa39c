// vistrel --record run inside the test process, where the simulated camera can be steered:
// a camera that goes away and a signal during the countdown.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "camera/sdk/SimulatedCameraControl.h"
#include "cli/ExitCode.h"
#include "cli/RecordCommand.h"
#include "tests/capture/CaptureFixture.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Drives cli::record on the test's own thread while a second thread waits for the simulated camera
// to send pictures and then disturbs the run, by unplugging the camera or by raising SIGINT. The
// picture count is what tells the helper how far the run has come. Each test joins its helper
// before checking results, and then judges the exit code, the messages and what is left in the
// folder.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

}  // namespace

TEST(RecordCommand, CameraGoingAwayEndsWithACompleteFileAndTheCameraExitCode) {
    SimulatedCameraControl::reset();
    TempFolder folder;
    std::thread unplugger([] {
        // Once the recording has run for a while.
        for (int i = 0; i < 200 && SimulatedCameraControl::picturesSent() < 30; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SimulatedCameraControl::unplug();
    });
    ::testing::internal::CaptureStderr();
    // No --seconds is given, so it is the unplugging that ends this run. The helper polls for at
    // most 200 * 50 ms = 10 s and then unplugs regardless, which keeps a stalled camera from
    // hanging the test.
    const int code = cli::record({"--fps", "30", "--folder", folder.path(), "--name", "gone", "--profile",
                                  (folder.path() + "/" + "profile.ini")});
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Joined ahead of the assertions: an ASSERT that returned with the thread still joinable would
    // terminate the process.
    unplugger.join();

    EXPECT_EQ(code, cli::kExitCameraError);
    EXPECT_NE(err.find("vistrel: camera \"Vistrel Simulated Camera\" went away; the recording ended"),
              std::string::npos)
        << err;
    // Stays -1 if the summary has no number, which fails the check for more than 20 frames. The
    // same count must then come from the summary, the probe and the decoder.
    int frames = -1;
    const size_t summary = err.find("AVI: ");
    ASSERT_NE(summary, std::string::npos) << err;
    std::sscanf(err.c_str() + summary, "AVI: %d", &frames);
    EXPECT_GT(frames, 20);
    const ProbeResult p = probe((folder.path() + "/" + "gone.avi"));
    EXPECT_EQ(p.frames, frames);
    std::string errors;
    EXPECT_EQ(decodeFrames((folder.path() + "/" + "gone.avi"), &errors).size(), static_cast<size_t>(frames));
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(std::filesystem::exists((folder.path() + "/" + "profile.ini")));  // nothing saved
}

TEST(RecordCommand, SignalDuringTheCountdownRecordsNothing) {
    SimulatedCameraControl::reset();
    TempFolder folder;
    // What SIGINT did before (a run started in the background of a shell ignores it).
    struct sigaction before {};
    ::sigaction(SIGINT, nullptr, &before);
    std::thread interrupter([] {
        for (int i = 0; i < 200 && SimulatedCameraControl::picturesSent() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Pictures already flow by now, and the extra half second lets the countdown get under
        // way. The signal goes to the whole test process, which SIGINT's default action would end
        // if cli::record had not taken it over.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(::getpid(), SIGINT);
    });
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const int code =
        cli::record({"--countdown", "20", "--folder", folder.path(), "--profile", (folder.path() + "/" + "p.ini")});
    const std::string err = ::testing::internal::GetCapturedStderr();
    interrupter.join();

    EXPECT_EQ(code, cli::kExitDone);
    // The helper sends its signal after about 10.5 s at the latest, so ending within 15 s shows
    // that the 20 s countdown was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_NE(err.find("vistrel: stopped before the recording started"), std::string::npos) << err;
    EXPECT_TRUE(filesIn(folder.path()).empty());
    // The handlers are back as they were: no handler of ours stays installed.
    struct sigaction current {};
    ::sigaction(SIGINT, nullptr, &current);
    EXPECT_EQ(current.sa_handler, before.sa_handler);
}
