// vistrel --record --motion run inside the test process, where the simulated camera's scene can
// be held still and its ball moved, on a test clock twice as fast as the wall clock. The event
// files are judged by ffprobe and by their decoded frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "camera/sdk/SimulatedCameraControl.h"
#include "cli/ExitCode.h"
#include "cli/RecordCommand.h"
#include "tests/capture/CaptureFixture.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

constexpr int kClockSpeed = 2;
// Read once, at the first recording: set before any test runs.
[[maybe_unused]] const bool kFastClock = ::setenv("VISTREL_TEST_CLOCK_SPEED", "2", 1) == 0;

constexpr int kFps = 10;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

int avisIn(const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().extension() == ".avi" ? 1 : 0;
    return count;
}

// Sleeps for `seconds` of the camera's time.
void waitCameraSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(seconds * 1000 / kClockSpeed)));
}

// The largest mean change of a 16 x 16 block between two decoded frames, above the clock's rows.
double largestBlockChange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double largest = 0;
    for (int by = 0; by + 16 <= 208; by += 8)
        for (int bx = 0; bx + 16 <= 320; bx += 8) {
            double sum = 0;
            for (int y = by; y < by + 16; ++y)
                for (int x = bx; x < bx + 16; ++x) {
                    const size_t i = (size_t(y) * 320 + x) * 3 + 1;
                    sum += std::abs(int(a[i]) - int(b[i]));
                }
            largest = std::max(largest, sum / 256);
        }
    return largest;
}

struct MoveSpan {
    int first = -1;  // the first frame that differs from the one before it
    int last = -1;   // the last such frame
};

MoveSpan findMove(const std::vector<std::vector<uint8_t>>& frames) {
    MoveSpan span;
    for (size_t k = 1; k < frames.size(); ++k)
        if (largestBlockChange(frames[k - 1], frames[k]) > 12) {
            if (span.first < 0) span.first = int(k);
            span.last = int(k);
        }
    return span;
}

std::vector<std::string> motionArgs(const TempFolder& folder, int seconds) {
    return {"--motion",
            "--seconds",
            std::to_string(seconds),
            "--fps",
            std::to_string(kFps),
            "--folder",
            folder.path(),
            "--name",
            "event",
            "--profile",
            folder.file("profile.ini")};
}

}  // namespace

// A minute of the still scene, its light drifting and its clock running: armed all along, no file.
TEST(MotionCommand, AStillSceneUnderDriftingLightRecordsNothingForAMinute) {
    SimulatedCameraControl::reset();
    SimulatedCameraControl::setStillScene(true);
    TempFolder folder;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = cli::record(motionArgs(folder, 60));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, cli::kExitDone) << err;
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("vistrel: motion trigger: 0 events"), std::string::npos) << err;
    EXPECT_EQ(avisIn(folder.path()), 0);
}

// Two moves of the ball, each a second long: two numbered files, each named as it closes,
// each with the pre-roll's two seconds ahead of the move and the post-roll's five after it.
TEST(MotionCommand, TwoMovesGiveTwoFilesFromPreRollBeforeToPostRollAfter) {
    SimulatedCameraControl::reset();
    SimulatedCameraControl::setStillScene(true);
    TempFolder folder;
    std::thread mover([] {
        for (int i = 0; i < 400 && SimulatedCameraControl::picturesSent() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        waitCameraSeconds(6);
        SimulatedCameraControl::moveBall(1.0);
        waitCameraSeconds(11);
        SimulatedCameraControl::moveBall(1.0);
    });
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = cli::record(motionArgs(folder, 28));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    mover.join();
    EXPECT_EQ(code, cli::kExitDone) << err;
    const std::vector<std::string> files = {folder.file("event.avi"), folder.file("event [1].avi")};
    EXPECT_EQ(lines(out), files) << err;
    EXPECT_NE(err.find("vistrel: motion trigger: 2 events"), std::string::npos) << err;

    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ProbeResult p = probe(file);
        EXPECT_NEAR(p.rate, double(kFps), 0.01);
        std::string errors;
        const auto frames = decodeFrames(file, &errors);
        EXPECT_EQ(errors, "");
        ASSERT_EQ(int(frames.size()), p.frames);
        const MoveSpan move = findMove(frames);
        // The move's first frame follows the pre-roll; within three frames for the detector's
        // second picture and a picture's lateness.
        EXPECT_NEAR(move.first, 2 * kFps, 3) << "frames " << frames.size();
        // A second's move, then the post-roll.
        EXPECT_NEAR(move.last - move.first, 1 * kFps, 3);
        EXPECT_NEAR(int(frames.size()) - 1 - move.last, 5 * kFps, 3);
    }
}
