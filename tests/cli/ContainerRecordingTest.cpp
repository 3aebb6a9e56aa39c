// A Matroska file of the camera's own pictures: every frame is one of the camera's JPEGs byte
// for byte, in the camera's order, as ffmpeg copies the packets out again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "camera/sdk/SimulatedCameraControl.h"
#include "cli/ExitCode.h"
#include "cli/RecordCommand.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's video packets, copied out one a file by ffmpeg.
std::vector<std::vector<uint8_t>> packetsOf(const std::string& file, const std::string& folder) {
    const auto copied = vistrel::testing::runCommand("ffmpeg -v error -i '" + file + "' -map 0:v -c copy -f image2 '" +
                                                     folder + "/packet%04d.jpg'");
    EXPECT_EQ(copied.exitCode, 0) << copied.output;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<std::vector<uint8_t>> packets;
    for (const std::string& name : names) packets.push_back(bytesOf(name));
    return packets;
}

}  // namespace

TEST(ContainerRecording, MatroskaOfTheCamerasPicturesHoldsItsJpegsUntouched) {
    SimulatedCameraControl::reset();
    SimulatedCameraControl::keepSentJpegs(true);
    TempFolder folder;
    int code = -1;
    {
        Watchdog watchdog(std::chrono::seconds(60), "the Matroska recording");
        ::testing::internal::CaptureStderr();
        code = cli::record({"--output", folder.file("own.mkv"), "--encoder", "camera", "--size", "camera", "--fps",
                            "10", "--seconds", "2", "--audio", "none", "--profile", folder.file("profile.ini")});
        ::testing::internal::GetCapturedStderr();
    }
    const std::vector<std::vector<uint8_t>> sent = SimulatedCameraControl::sentJpegs();
    SimulatedCameraControl::reset();
    ASSERT_EQ(code, cli::kExitDone);
    ASSERT_FALSE(sent.empty());

    std::filesystem::create_directory(folder.file("packets"));
    const std::vector<std::vector<uint8_t>> packets = packetsOf(folder.file("own.mkv"), folder.file("packets"));
    ASSERT_EQ(packets.size(), 20u);
    size_t camera = 0;
    for (size_t frame = 0; frame < packets.size(); ++frame) {
        // Each frame is the camera's picture of that tick: the one before, again, or a later one.
        const size_t before = camera;
        while (camera < sent.size() && sent[camera] != packets[frame]) ++camera;
        ASSERT_LT(camera, sent.size()) << "frame " << frame << " is none of the camera's JPEGs after " << before;
    }
    const auto probed = vistrel::testing::probeVideo(folder.file("own.mkv"));
    EXPECT_EQ(probed.at("codec_name"), "mjpeg");
    EXPECT_EQ(probed.at("width"), "1024");
    EXPECT_EQ(probed.at("height"), "680");
    EXPECT_EQ(probed.at("nb_read_frames"), "20");
}
