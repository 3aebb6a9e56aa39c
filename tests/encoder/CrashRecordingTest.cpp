#include "avi/AviRepair.h"
#include "encoder/InternalEncoder.h"
#include "encoder/PixelFormat.h"
#include "tests/avi/AviFileReader.h"
#include "tests/encoder/MediaJudge.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace vistrel {
namespace {

using namespace vistrel::testing;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

EncoderParams recordingParams() {
    EncoderParams p;
    InternalEncoder::initParams(&p);
    p.width = kWidth;
    p.height = kHeight;
    p.frameRate = 30.0f;
    p.quality = 0.5f;
    return p;
}

// Records frames 0, 1, 2, ... through the real encoder, `pause` apart; after each one the
// count of frames fully handed to the writer goes to `done`. Without `limit`, until killed.
void record(const std::string& path, std::atomic<int>* done, std::chrono::milliseconds pause, int limit) {
    int h = -1;
    const EncoderParams p = recordingParams();
    if (InternalEncoder::create(&h) != Ok || InternalEncoder::start(h, path.c_str(), &p) != Ok) return;
    if (done) done->store(0);  // the file exists
    for (int t = 0; limit < 0 || t < limit; ++t) {
        const auto pixels = makeBgraFrame(kWidth, kHeight, t);
        const VideoFrame f{kWidth, kHeight, 4, BGRA, pixels.data()};
        int size = 0, flags = 0;
        if (InternalEncoder::encodeFrame(h, &f, &size, &flags) != Ok) return;
        if (done) done->store(t + 1);
        std::this_thread::sleep_for(pause);
    }
    int total = 0;
    InternalEncoder::end(h, &total);
    InternalEncoder::destroy(h);
}

TEST(CrashRecording, AKilledRecordingPlaysAsItIsAndRepairsIntoWhatACloseWrites) {
    // A recording process ends by SIGKILL at random moments; frames come every 10 ms, so a
    // second is about 100 frames.
    auto* done = static_cast<std::atomic<int>*>(
        ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(done, MAP_FAILED);
    TempFolder folder;
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delayMs(30, 2600);
    constexpr auto kSecondAndMargin = std::chrono::milliseconds(1500);

    for (int round = 0; round < 9; ++round) {
        // The first rounds cut the first frames, where the header is youngest.
        const int delay = round < 3 ? 20 + 25 * round : delayMs(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " ms");
        const std::string path = folder.file("cut" + std::to_string(round) + ".avi");
        new (done) std::atomic<int>(-1);
        const pid_t pid = ::fork();
        if (pid == 0) {
            record(path, done, std::chrono::milliseconds(10), -1);
            _exit(1);
        }
        // The cut is timed from the file's creation: on a loaded machine the child may take
        // longer than the shortest delays just to start.
        const auto startedBy = Clock::now() + std::chrono::seconds(60);
        while (done->load() < 0 && Clock::now() < startedBy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done->load() < 0) ::kill(pid, SIGKILL);
        ASSERT_GE(done->load(), 0) << "the recording process did not start";
        const auto killAt = Clock::now() + std::chrono::milliseconds(delay);
        int doneASecondBefore = -1;
        if (std::chrono::milliseconds(delay) > kSecondAndMargin) {
            std::this_thread::sleep_until(killAt - kSecondAndMargin);
            doneASecondBefore = done->load();
        }
        std::this_thread::sleep_until(killAt);
        const int doneAtKill = done->load();
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        // As the kill left it: an AVI whose header counts at least what was written more than
        // a second before the cut, and that plays.
        EXPECT_EQ(containerFormat(path), "avi");
        const AviFileReader cut(path);
        const int headerFrames = int(cut.u32(48));
        EXPECT_GE(headerFrames, doneASecondBefore);
        auto asCut = probeVideo(path);
        EXPECT_EQ(asCut["exit"], "0") << asCut["unparsed"];
        if (headerFrames > 0) {
            EXPECT_GE(std::stoi(asCut["nb_read_frames"]), headerFrames);
        }

        const AviRepair::Result result = AviRepair::repair(path);
        ASSERT_EQ(result.outcome, AviRepair::Outcome::Repaired) << result.message;
        // Only the chunk the kill tore can be missing.
        EXPECT_GE(result.frames, doneAtKill - 1);
        EXPECT_LE(result.frames, doneAtKill + 1);

        const std::string reference = folder.file("reference.avi");
        record(reference, nullptr, std::chrono::milliseconds(0), result.frames);
        EXPECT_TRUE(folder.read("cut" + std::to_string(round) + ".avi") == folder.read("reference.avi"))
            << "the repaired file differs from a normal close of its " << result.frames << " frames";

        if (result.frames > 0) {
            auto repaired = probeVideo(path);
            EXPECT_EQ(repaired["exit"], "0");
            EXPECT_EQ(repaired["nb_read_frames"], std::to_string(result.frames)) << repaired["unparsed"];
        }
    }
    ::munmap(done, sizeof(std::atomic<int>));
}

}  // namespace
}  // namespace vistrel
