// The MP4 and Matroska writer where things go wrong: an encoder the file type cannot hold or
// this FFmpeg lacks, and a disk that fills mid-recording. What is on disk stays readable
// (ffprobe judges) and the repair makes it whole.

#include "capture/ContainerWriter.h"

#include "avi/AviRepair.h"
#include "avi/RecordingMarker.h"
#include "capture/ContainerEncoders.h"
#include "tests/avi/FileSizeLimit.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vistrel;
using vistrel::testing::probeVideo;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Noise: every frame large, so that a small limit fills within a few fragments.
std::vector<uint8_t> noisyFrame(uint32_t& seed) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (uint8_t& byte : pixels) byte = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return pixels;
}

}  // namespace

TEST(ContainerWriter, RefusesEncodersTheFileTypeCannotHoldAndMakesNoFile) {
    TempFolder folder;
    struct Case {
        int32_t fileType;
        int encoder;
    };
    for (const Case c : {Case{kFileTypeMp4, ContainerEncoders::byKey("camera")}, Case{kFileTypeMkv, -1},
                         Case{kFileTypeAvi, ContainerEncoders::byKey("h264")}}) {
        const std::string file = folder.file("refused" + std::to_string(c.fileType) + ".mkv");
        ContainerWriter writer(c.fileType, c.encoder, 4);
        EXPECT_FALSE(writer.open(file, 30, nullptr, kWidth, kHeight)) << c.fileType << " " << c.encoder;
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(RecordingMarker::markerPathFor(file)));
    }
}

// A full disk ends the writing; the fragments or clusters before it play, and the repair (or
// the writer's own close, where the disk took its copy) makes the file whole with them.
TEST(ContainerWriter, FullDiskLeavesAReadableFileThatTheRepairMakesWhole) {
    for (const char* name : {"full.mp4", "full.mkv"}) {
        TempFolder folder;
        const std::string file = folder.file(name);
        const int32_t type = ContainerEncoders::fileTypeOfName(file)->choice;
        const auto report = vistrel::testing::runUnderFileSizeLimit(600 * 1024, [&] {
            ContainerWriter writer(type, ContainerEncoders::byKey("h264"), 6);
            if (!writer.open(file, 10, nullptr, kWidth, kHeight)) return std::string("not opened");
            uint32_t seed = 1;
            int frames = 0;
            while (frames < 600 && writer.writeFrame(noisyFrame(seed).data(), nullptr, nullptr)) ++frames;
            writer.close();
            return std::to_string(frames);
        });
        ASSERT_TRUE(report.has_value()) << name;
        const int written = std::atoi(report->c_str());
        ASSERT_GT(written, 10) << name << ": " << *report;
        ASSERT_LT(written, 600) << name << ": the limit never filled";
        const auto cut = probeVideo(file);
        const int readable = std::atoi(cut.count("nb_read_frames") ? cut.at("nb_read_frames").c_str() : "0");
        EXPECT_GE(readable, 10) << name << ": " << cut.at("unparsed");

        const AviRepair::Result repaired = AviRepair::repair(file);
        EXPECT_TRUE(repaired.outcome == AviRepair::Outcome::Repaired ||
                    repaired.outcome == AviRepair::Outcome::AlreadyWhole)
            << name << ": " << repaired.message;
        EXPECT_GE(repaired.frames, readable) << name;
        EXPECT_FALSE(std::filesystem::exists(RecordingMarker::markerPathFor(file))) << name;
        EXPECT_EQ(probeVideo(file).at("nb_read_frames"), std::to_string(repaired.frames)) << name;
    }
}
