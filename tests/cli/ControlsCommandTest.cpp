// --list-controls and --set with the simulated camera, run inside the test process; the
// recordings judged by ffmpeg's decoding.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/sdk/SimulatedCameraControl.h"
#include "cli/ControlsCommand.h"
#include "cli/ExitCode.h"
#include "cli/RecordCommand.h"
#include "tests/capture/CaptureFixture.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

// Runs the command line's listing and recording entry points inside the test process and compares
// exit codes and printed text with exact expectations. recordWith makes a two-second recording
// under given --set values, and meanLevel turns its decoded frames into one brightness figure. The
// simulated camera is shared state within the process, so each test resets it before its first
// command.
struct RecordRun {
    int code;
    std::string err;
};

// Each entry of `sets` becomes its own --set pair, in the order given. The profile lies in
// `folder` too, so a caller that finds the folder empty knows that no profile was written either.
// Standard output is captured only to keep it out of the test log; standard error is handed back.
RecordRun recordWith(const TempFolder& folder, const std::string& name, std::vector<std::string> sets) {
    std::vector<std::string> args = {"--seconds",   "2",      "--fps", "10",        "--folder",
                                     folder.path(), "--name", name,    "--profile", folder.path() + "/profile.ini"};
    for (const std::string& set : sets) args.insert(args.end(), {"--set", set});
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int code = cli::record(args);
    ::testing::internal::GetCapturedStdout();
    return {code, ::testing::internal::GetCapturedStderr()};
}

// Mean of the decoded frames' red, green and blue over the scene above the on-screen clock.
double meanLevel(const std::vector<std::vector<uint8_t>>& frames) {
    // Sums the first 320 * 3 * 170 = 163200 bytes of each frame, the top 170 rows at 320 RGB
    // pixels a row, so a frame must hold at least that many. With no frames the result is 0, not a
    // division by zero.
    double sum = 0;
    size_t n = 0;
    for (const std::vector<uint8_t>& frame : frames)
        for (size_t i = 0; i < size_t(320 * 3 * 170); ++i, ++n) sum += frame[i];
    return n ? sum / n : 0;
}

}  // namespace

TEST(ControlsCommand, ListsEachControlWithItsValueAndChoices) {
    SimulatedCameraControl::reset();
    ::testing::internal::CaptureStdout();
    const int code = cli::listControls({"--camera", "Vistrel Simulated Camera"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, cli::kExitDone);
    // Name, value and choices are separated by tabs, and the newline at the end pins the whole
    // tail of the line: an extra choice would fail the search.
    for (const char* line :
         {"iso\t200\t100, 200, 400, 800, 1600, 3200\n", "aperture\t5.6\t2.8, 4, 5.6, 8, 11, 16\n",
          "exposure-compensation\t0\t-3 .. 3 step 0.333\n",
          "focus-drive\tnone\tnone, near-large, near-small, far-small, far-large\n", "battery\t75%\t(read only)\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
    EXPECT_EQ(cli::listControls({"--fast"}), cli::kExitBadArguments);
}

// An unknown name counts as a bad argument, while a known control refusing a value is a camera
// error. A fresh folder for each case keeps one case's files from hiding or faking another's.
TEST(ControlsCommand, UnknownNameOrRefusedValueEndsBeforeAnythingIsWritten) {
    SimulatedCameraControl::reset();
    struct Case {
        const char* set;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"zoom-speed=2", cli::kExitBadArguments,
         "vistrel: --set zoom-speed=2: the camera has no control \"zoom-speed\"; its controls: iso, aperture, shutter, "
         "exposure-compensation, white-balance, focus-mode, focus-drive\n"},
        {"iso=250", cli::kExitCameraError,
         "vistrel: --set iso=250: the camera refused the value; iso takes 100, 200, 400, 800, 1600, 3200\n"},
        {"battery=100%", cli::kExitCameraError,
         "vistrel: --set battery=100%: the camera refused the value; battery is read only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TempFolder folder;
        // The acceptable white-balance comes first, so the refusal arrives after a good setting.
        // The exact match on the error text also shows that the good one prints nothing.
        const RecordRun run = recordWith(folder, "refused", {"white-balance=shade", c.set});
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.line);
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
    // parse returns the error text, empty when all is well. "=3" lacks a name and "iso" lacks the
    // equals sign.
    cli::RecordOptions options;
    EXPECT_NE(cli::RecordOptions::parse({"--set", "=3"}, options), "");
    EXPECT_NE(cli::RecordOptions::parse({"--set", "iso"}, options), "");
}

// Each stop of ISO or aperture doubles the light the recording shows.
TEST(ControlsCommand, SetAtStartChangesTheRecordingByItsStopsAndItDecodesWhole) {
    SimulatedCameraControl::reset();
    TempFolder folder;
    const std::vector<std::vector<std::string>> settings = {
        {"iso=100", "aperture=11"},  // 3 stops under
        {"ISO=100", "aperture=8"},   // 2
        {"iso=200", "aperture=8"},   // 1
    };
    // Each run sets both ISO and aperture, so no value carries over from the run before.
    std::vector<double> levels;
    for (size_t i = 0; i < settings.size(); ++i) {
        const std::string name = "stops" + std::to_string(i);
        const RecordRun run = recordWith(folder, name, settings[i]);
        ASSERT_EQ(run.code, cli::kExitDone) << run.err;
        std::string errors;
        const auto frames = decodeFrames(folder.path() + "/" + name + ".avi", &errors);
        EXPECT_EQ(errors, "");
        EXPECT_EQ(static_cast<int>(frames.size()), probe(folder.path() + "/" + name + ".avi").frames);
        // Two seconds at 10 fps make about 20 frames; 15 leaves room for a slow start, and
        // stopping here keeps an empty recording's level of 0 out of the divisions below.
        ASSERT_GE(frames.size(), 15u);
        levels.push_back(meanLevel(frames));
    }
    // The first ratio changes only the aperture, 11 to 8, and the second only the ISO, 100 to 200.
    // Each is one stop, so the level should double, give or take 0.2.
    EXPECT_NEAR(levels[1] / levels[0], 2.0, 0.2) << levels[0] << " " << levels[1];
    EXPECT_NEAR(levels[2] / levels[1], 2.0, 0.2) << levels[1] << " " << levels[2];

    // Steps of a third put 0.5 between 0.333 and 0.667. Unlike iso=250 it isn't refused: the run
    // records and reports the value taken.
    const RecordRun rounded = recordWith(folder, "rounded", {"exposure-compensation=0.5"});
    EXPECT_EQ(rounded.code, cli::kExitDone);
    EXPECT_NE(rounded.err.find("vistrel: --set exposure-compensation=0.5: the camera took 0.667\n"), std::string::npos)
        << rounded.err;
}
