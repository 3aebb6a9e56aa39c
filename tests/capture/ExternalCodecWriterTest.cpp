#include "capture/ExternalCodecWriter.h"

#include "app/AppSettings.h"
#include "app/ByteOrder.h"
#include "app/ProfileStore.h"
#include "capture/CompressorCatalog.h"
#include "tests/encoder/MediaJudge.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace vistrel;
using vistrel::testing::probeVideo;
using vistrel::testing::runCommand;

namespace {

constexpr int kW = 320;
constexpr int kH = 240;

// A private folder that can say how many entries it holds.
class Folder : public TempFolder {
public:
    size_t entries() const {
        return size_t(
            std::distance(std::filesystem::directory_iterator(path()), std::filesystem::directory_iterator{}));
    }
};

// Picture t as the engine hands it over: rows bottom first. The top 40 rows of the picture
// are red and the bottom 40 blue, so a picture written upside down shows.
std::vector<uint8_t> bottomUp(int t) {
    const std::vector<uint8_t> topDown = vistrel::testing::makeBgraFrame(kW, kH, t);
    std::vector<uint8_t> out(topDown.size());
    for (int y = 0; y < kH; ++y) {
        const uint8_t* src = &topDown[size_t(y) * kW * 4];
        uint8_t* dst = &out[size_t(kH - 1 - y) * kW * 4];
        for (int x = 0; x < kW; ++x) {
            const uint8_t* s = src + 4 * x;
            uint8_t* d = dst + 4 * x;
            if (y < 40)
                d[0] = 20, d[1] = 20, d[2] = 230;
            else if (y >= kH - 40)
                d[0] = 230, d[1] = 20, d[2] = 20;
            else
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
            d[3] = 0;
        }
    }
    return out;
}

CompressorOptions options(const std::string& encoder, uint32_t keyFrames = 0, const std::string& text = "") {
    CompressorOptions o;
    CompressorCatalog::store(CompressorChoice{encoder, keyFrames, 0, -1, text}, o);
    return o;
}

struct Written {
    int frames = 0;
    int64_t bytes = 0;
};

Written record(const std::string& file, const CompressorOptions& o, int rate, int frames) {
    Written w;
    ExternalCodecWriter writer;
    EXPECT_TRUE(writer.open(file, rate, &o, kW, kH));
    for (int i = 0; i < frames; ++i) {
        int samples = -1, bytes = -1;
        const std::vector<uint8_t> p = bottomUp(i);
        EXPECT_TRUE(writer.writeFrame(p.data(), &samples, &bytes)) << i;
        EXPECT_GE(samples, 0);
        EXPECT_GE(bytes, 0);
        w.bytes += bytes;
        ++w.frames;
    }
    writer.close();
    EXPECT_TRUE(writer.usable());
    EXPECT_TRUE(writer.fileName().empty());
    return w;
}

// Decoded pictures, top row first, 4 bytes per pixel in B, G, R, X order.
std::vector<uint8_t> decoded(const std::string& file, std::string* errors) {
    const std::string raw = file + ".bgra";
    const auto r = runCommand("ffmpeg -v error -y -i '" + file + "' -f rawvideo -pix_fmt bgr0 '" + raw + "'");
    if (errors) *errors = r.output + (r.exitCode == 0 ? "" : " exit " + std::to_string(r.exitCode));
    std::ifstream in(raw, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int> keyFrames(const std::string& file) {
    const auto r =
        runCommand("ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 '" + file + "'");
    std::vector<int> keys;
    int index = 0;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || (line[0] != '0' && line[0] != '1')) continue;  // side data lines
        if (line[0] == '1') keys.push_back(index);
        ++index;
    }
    return keys;
}

int64_t packetBytes(const std::string& file) {
    const auto r =
        runCommand("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 '" + file + "'");
    int64_t total = 0;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) total += std::atoll(line.c_str());
    return total;
}

}  // namespace

TEST(ExternalCodecWriter, RefusesWithoutAFileAndAfterAFailure) {
    Folder folder;
    const std::vector<uint8_t> p = bottomUp(0);
    {
        ExternalCodecWriter writer;  // nothing open: refused, but still usable
        EXPECT_TRUE(writer.ready());
        int samples = 7, bytes = 7;
        EXPECT_FALSE(writer.writeFrame(p.data(), &samples, &bytes));
        EXPECT_EQ(samples + bytes, 0);
        EXPECT_TRUE(writer.usable());
        writer.close();
        EXPECT_TRUE(writer.usable());
    }
    CompressorOptions unknown = options("mjpeg");
    unknown.setFormatBlock({'n', 'o', 'p', 'e'});
    const struct {
        const char* name;
        CompressorOptions record;
    } bad[] = {
        {"no options", {}},  // a null record
        {"no compressor chosen", {}},
        {"encoder missing here", unknown},
        {"option text refused", options("libx264", 0, "preset=notapreset")},
        {"unknown option", options("mjpeg", 0, "nosuch=1")},
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(bad[i].name);
        ExternalCodecWriter writer;
        const CompressorOptions* o = i == 0 ? nullptr : &bad[i].record;
        EXPECT_FALSE(writer.open(folder.file("bad.avi"), 24, o, kW, kH));
        EXPECT_FALSE(writer.usable());
        EXPECT_EQ(folder.entries(), 0u);  // a refused codec leaves no file
        // Unusable now: everything refuses, even with good options.
        const CompressorOptions good = options("mjpeg");
        EXPECT_FALSE(writer.open(folder.file("good.avi"), 24, &good, kW, kH));
        EXPECT_FALSE(writer.writeFrame(p.data(), nullptr, nullptr));
        writer.close();
        EXPECT_EQ(folder.entries(), 0u);
    }
    {
        const CompressorOptions good = options("mjpeg");
        ExternalCodecWriter writer;
        ASSERT_TRUE(writer.open(folder.file("one.avi"), 24, &good, kW, kH));
        EXPECT_EQ(writer.fileName(), folder.file("one.avi"));
        // A second open refuses without touching the file system and keeps the writer.
        EXPECT_FALSE(writer.open(folder.file("two.avi"), 24, &good, kW, kH));
        EXPECT_FALSE(std::filesystem::exists(folder.file("two.avi")));
        EXPECT_TRUE(writer.usable());
        EXPECT_TRUE(writer.writeFrame(p.data(), nullptr, nullptr));
        EXPECT_FALSE(writer.open(folder.file("two.avi"), 24, &good, kW, kH));
        EXPECT_EQ(writer.frameCount(), 1);
        writer.close();
        EXPECT_EQ(probeVideo(folder.file("one.avi"))["nb_read_frames"], "1");
    }
}

// N frames at positions 0 to N-1 at rate/1, as an independent decoder reads them, in the
// codec the options name, the right way up.
TEST(ExternalCodecWriter, RecordsThroughTheChosenEncoder) {
    const struct {
        const char* encoder;
        uint32_t keyFrameEvery;
        const char* text;
        int rate, frames;
        const char* codecName;
        std::vector<int> keys;  // exact positions; empty: at most keyFrameEvery apart
    } cases[] = {
        {"mjpeg", 5, "", 15, 30, "mjpeg", {}},
        {"libx264", 10, "", 24, 40, "h264", {}},  // B-frames held back until close
        {"libx264", 0, "preset=ultrafast:bf=0:g=7", 25, 15, "h264", {0, 7, 14}},
        {"mpeg4", 12, "", 30, 25, "mpeg4", {0, 12, 24}},
    };
    Folder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + c.text);
        const std::string file = folder.file(std::string(c.encoder) + std::to_string(c.rate) + ".avi");
        const Written w = record(file, options(c.encoder, c.keyFrameEvery, c.text), c.rate, c.frames);
        auto probe = probeVideo(file);
        EXPECT_EQ(probe["codec_name"], c.codecName);
        EXPECT_EQ(probe["nb_read_frames"], std::to_string(c.frames));
        EXPECT_EQ(probe["nb_frames"], std::to_string(c.frames));
        EXPECT_EQ(probe["r_frame_rate"], std::to_string(c.rate) + "/1");
        EXPECT_EQ(probe["width"], "320");
        EXPECT_EQ(probe["height"], "240");
        const std::vector<int> keys = keyFrames(file);
        if (!c.keys.empty()) {
            EXPECT_EQ(keys, c.keys);
        } else {
            ASSERT_FALSE(keys.empty());
            EXPECT_EQ(keys[0], 0);
            int previous = 0;
            for (int k : keys) {
                EXPECT_LE(k - previous, int(c.keyFrameEvery)) << ::testing::PrintToString(keys);
                previous = k;
            }
            EXPECT_LE(c.frames - 1 - previous, int(c.keyFrameEvery));
        }
        std::string errors;
        const std::vector<uint8_t> pictures = decoded(file, &errors);
        EXPECT_EQ(errors, "");
        ASSERT_EQ(pictures.size(), size_t(c.frames) * kW * kH * 4);
        // Frame 0: red at the top, blue at the bottom.
        const uint8_t* top = &pictures[(size_t(10) * kW + 160) * 4];
        const uint8_t* bottom = &pictures[(size_t(230) * kW + 160) * 4];
        EXPECT_GT(top[2], 180);
        EXPECT_LT(top[0], 80);
        EXPECT_GT(bottom[0], 180);
        EXPECT_LT(bottom[2], 80);
        if (std::string(c.encoder) == "mjpeg") {
            EXPECT_EQ(w.bytes, packetBytes(file));  // nothing held back
        }
    }
}

TEST(ExternalCodecWriter, FullFramesAreStoredAsTheyCame) {
    Folder folder;
    const std::string file = folder.file("raw.avi");
    const Written w = record(file, options(""), 30, 6);
    auto probe = probeVideo(file);
    EXPECT_EQ(probe["codec_name"], "rawvideo");
    EXPECT_EQ(probe["nb_read_frames"], "6");
    EXPECT_EQ(probe["r_frame_rate"], "30/1");
    const auto fmt = runCommand("ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 '" + file + "'");
    EXPECT_EQ(fmt.output, "bgra\n");  // 32 bits per pixel, uncompressed
    EXPECT_EQ(w.bytes, 6 * kW * kH * 4);
    // The stream's 40-byte frame format: bottom row first (a positive height), 32-bit RGB.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    const auto* format = reinterpret_cast<const uint8_t*>(bytes.data() + strf + 8);
    EXPECT_EQ(readLe32(format), 40u);
    EXPECT_EQ(int32_t(readLe32(format + 4)), kW);
    EXPECT_EQ(int32_t(readLe32(format + 8)), kH);
    EXPECT_EQ(readLe16(format + 12), 1);
    EXPECT_EQ(readLe16(format + 14), 32);
    EXPECT_EQ(readLe32(format + 16), 0u);
    EXPECT_EQ(readLe32(format + 20), uint32_t(kW * kH * 4));
    // A picture taken from it by FFmpeg is opaque.
    const auto opaque = runCommand("ffmpeg -v error -i '" + file +
                                   "' -frames:v 1 -f image2pipe -c:v png - | identify -format '%[opaque]' -");
    EXPECT_EQ(opaque.output, "true");
    std::string errors;
    const std::vector<uint8_t> pictures = decoded(file, &errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(pictures.size(), size_t(6) * kW * kH * 4);
    // Decoded top row first, each picture is our bottom-up rows in reverse, byte for byte but
    // for the fourth bytes, which come back opaque.
    for (int f = 0; f < 6; ++f) {
        std::vector<uint8_t> source = bottomUp(f);
        for (size_t i = 3; i < source.size(); i += 4) source[i] = 0xFF;
        for (int y = 0; y < kH; ++y)
            ASSERT_EQ(0, std::memcmp(&pictures[(size_t(f) * kH + y) * kW * 4], &source[size_t(kH - 1 - y) * kW * 4],
                                     size_t(kW) * 4))
                << "frame " << f << " row " << y;
    }
}

TEST(ExternalCodecWriter, RecordingWithoutFramesLeavesAnEmptyReadableFile) {
    Folder folder;
    for (const char* encoder : {"mjpeg", ""}) {
        SCOPED_TRACE(encoder);
        const std::string file = folder.file(std::string("empty") + encoder + ".avi");
        record(file, options(encoder), 24, 0);
        const auto r = runCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file + "'");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, "video\n");
    }
}

// A writer that failed refuses to close, but it does not leak the file: what was written
// stays readable once the writer is gone.
TEST(ExternalCodecWriter, FramesBeforeAFailedWriteStayInTheFile) {
    Folder folder;
    const std::string file = folder.file("cut.avi");
    const CompressorOptions o = options("mjpeg");
    {
        ExternalCodecWriter writer;
        ASSERT_TRUE(writer.open(file, 24, &o, kW, kH));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(writer.writeFrame(bottomUp(i).data(), nullptr, nullptr));
        EXPECT_FALSE(writer.writeFrame(nullptr, nullptr, nullptr));
        EXPECT_FALSE(writer.usable());
        writer.close();  // refused
    }
    auto probe = probeVideo(file);
    EXPECT_EQ(probe["nb_read_frames"], "4");
    EXPECT_EQ(probe["exit"], "0");
}

// The choice is stored in the profile as text and, read back in a later run, records the same.
TEST(ExternalCodecWriter, ChoiceSurvivesTheProfileAndRecordsTheSame) {
    Folder folder;
    const std::string profilePath = folder.file("vistrel.ini");
    {
        AppSettings settings;
        settings.compressorOptions = options("libx264", 6, "preset=veryfast:bf=0");
        ProfileStore profile(profilePath);
        settings.saveToProfile(profile);
        profile.sync();
    }
    AppSettings loaded;
    ProfileStore profile(profilePath);
    loaded.loadFromProfile(profile);
    EXPECT_EQ(loaded.compressorOptions.codecFourcc, fourCC("H264"));
    const std::string file = folder.file("again.avi");
    record(file, loaded.compressorOptions, 12, 13);
    auto probe = probeVideo(file);
    EXPECT_EQ(probe["codec_name"], "h264");
    EXPECT_EQ(probe["nb_read_frames"], "13");
    EXPECT_EQ(probe["r_frame_rate"], "12/1");
    EXPECT_EQ(keyFrames(file), (std::vector<int>{0, 6, 12}));
}

// Quality and data rate reach the encoder: the file sizes move the way the choice says.
TEST(ExternalCodecWriter, QualityAndDataRateShapeTheFile) {
    Folder folder;
    auto size = [&](const CompressorChoice& choice) {
        CompressorOptions o;
        CompressorCatalog::store(choice, o);
        const std::string file = folder.file("q.avi");
        record(file, o, 25, 75);
        return packetBytes(file);
    };
    const int64_t best = size({"mjpeg", 0, 0, 10000, ""});
    const int64_t smallest = size({"mjpeg", 0, 0, 0, ""});
    EXPECT_GT(best, 3 * smallest) << best << " vs " << smallest;
    const int64_t generous = size({"mpeg4", 0, 400 * 1024, -1, ""});
    const int64_t tight = size({"mpeg4", 0, 10 * 1024, -1, ""});
    EXPECT_GT(generous, 2 * tight) << generous << " vs " << tight;
}

// The encoder is tried at the recording's rate before the file exists: MPEG-1 video takes
// no 15 fps and MPEG-2 video no 1000 fps, and neither may leave an empty non-AVI file behind.
TEST(ExternalCodecWriter, EncoderRefusingTheRateLeavesNoFile) {
    const struct {
        const char* encoder;
        int rate;
        bool opens;
    } cases[] = {
        {"mpeg1video", 15, false},
        {"mpeg2video", 1000, false},
        {"mpeg1video", 25, true},
        {"mpeg2video", 30, true},
    };
    const std::vector<uint8_t> p = bottomUp(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " at " + std::to_string(c.rate));
        Folder folder;
        const CompressorOptions o = options(c.encoder);
        {
            ExternalCodecWriter writer;
            EXPECT_EQ(writer.open(folder.file("rate.avi"), c.rate, &o, kW, kH), c.opens);
            EXPECT_EQ(writer.writeFrame(p.data(), nullptr, nullptr), c.opens);
            writer.close();
        }
        if (c.opens) {
            const auto info = probeVideo(folder.file("rate.avi"));
            EXPECT_EQ(info.at("nb_read_frames"), "1");
            EXPECT_EQ(info.at("r_frame_rate"), std::to_string(c.rate) + "/1");
        } else {
            EXPECT_EQ(folder.entries(), 0u);
        }
    }
}

// Relative names, as recordings into the current folder have them, are file names: a colon
// in a time stamp or a leading "file:" or "name:" is part of the name, not an FFmpeg protocol.
TEST(ExternalCodecWriter, NamesAreFileNamesAsTheyStand) {
    Folder folder;
    struct InFolder {  // the current folder for the test's span
        std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::string& path) { std::filesystem::current_path(path); }
        ~InFolder() { std::filesystem::current_path(before); }
    };
    std::optional<InFolder> inFolder(std::in_place, folder.file(""));
    const CompressorOptions o = options("mjpeg");
    const std::vector<uint8_t> p = bottomUp(0);
    for (const char* name : {"12:30:00.avi", "file:x.avi", "name:y.avi", "plain.avi"}) {
        SCOPED_TRACE(name);
        ExternalCodecWriter writer;
        ASSERT_TRUE(writer.open(name, 24, &o, kW, kH));
        EXPECT_TRUE(writer.writeFrame(p.data(), nullptr, nullptr));
        writer.close();
        EXPECT_EQ(probeVideo(folder.file(name))["nb_read_frames"], "1");
    }
    inFolder.reset();
    EXPECT_EQ(folder.entries(), 4u);  // and nothing under a shortened name such as x.avi
}

// The stream header names the program in its name chunk, which players show as the title.
TEST(ExternalCodecWriter, StreamHeaderCarriesTheProgramsName) {
    Folder folder;
    for (const char* encoder : {"mjpeg", ""}) {
        SCOPED_TRACE(encoder);
        const std::string file = folder.file(std::string("named-") + encoder + ".avi");
        record(file, options(encoder), 24, 3);
        const auto r = runCommand(
            "ffprobe -v error -select_streams v:0 -show_entries stream_tags=title -of "
            "default=nw=1:nk=1 '" +
            file + "'");
        EXPECT_EQ(r.output, "Vistrel Version 0.006 alpha\n");
        std::ifstream in(file, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        const size_t strn = bytes.find("strn");
        ASSERT_NE(strn, std::string::npos);
        EXPECT_LT(strn, bytes.find("movi"));
        EXPECT_EQ(bytes.substr(strn + 8, 28), std::string("Vistrel Version 0.006 alpha\0", 28));
        // The header fields the muxer lets us decide: rate/1 and the frame rectangle. (Its
        // priority, quality and buffer size are the muxer's own: 0, -1 and the largest chunk.)
        const size_t strh = bytes.find("strh");
        ASSERT_NE(strh, std::string::npos);
        const auto* header = reinterpret_cast<const uint8_t*>(bytes.data()) + strh + 8;
        auto u32 = [&](size_t at) { return readLe32(header + at); };
        auto u16 = [&](size_t at) { return readLe16(header + at); };
        EXPECT_EQ(bytes.substr(strh + 8, 4), "vids");
        EXPECT_EQ(u32(20), 1u);   // scale
        EXPECT_EQ(u32(24), 24u);  // rate
        EXPECT_EQ(u32(32), 3u);   // length
        EXPECT_EQ(std::vector<uint16_t>({u16(48), u16(50), u16(52), u16(54)}),
                  std::vector<uint16_t>({0, 0, uint16_t(kW), uint16_t(kH)}));
    }
}
