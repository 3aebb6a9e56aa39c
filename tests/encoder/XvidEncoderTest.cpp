/*
 * Encodes synthetic pictures into AVI files in a temporary folder and judges the finished files
 * from outside, by probing the stream, walking the AVI structure and comparing decoded pictures
 * with the raw input. Most tests go through InternalEncoder's handle: create, start with a path
 * and parameters, encodeFrame for each picture, end, destroy. Files are read only after end, which
 * also reports the byte total that some tests hold against the frame sizes. The audio test drives
 * XvidEncoder directly, and the full-disk test encodes in a child process and sends its outcome
 * back as text.
 */
#include "encoder/InternalEncoder.h"
#include "encoder/PixelFormat.h"
#include "encoder/XvidEncoder.h"
#include "tests/avi/AviFileReader.h"
#include "tests/avi/FileSizeLimit.h"
#include "tests/encoder/MediaJudge.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace vistrel::testing;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// GoogleTest builds a new fixture for each test, so each gets its own folder and file names may
// repeat between tests.
class XvidEncoderTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return (dir / name).string(); }

    static EncoderParams params(float quality, float frameRate = 30.0f) {
        EncoderParams p;
        // The defaults go in first; run after the assignments below, initParams could overwrite
        // them. Fields not set here, such as the audio ones, keep what it gave.
        InternalEncoder::initParams(&p);
        p.width = kWidth;
        p.height = kHeight;
        p.quality = quality;
        p.frameRate = frameRate;
        return p;
    }

    // Encodes `frames` synthetic BGRA pictures into `path` and keeps the raw input beside it.
    void encode(const std::string& path, const EncoderParams& p, int frames, std::vector<int>* flags = nullptr) {
        // A failed ASSERT leaves only this helper and not the calling test, which then carries on
        // with its own checks.
        int h = -1;
        ASSERT_EQ(InternalEncoder::create(&h), Ok);
        ASSERT_EQ(InternalEncoder::start(h, path.c_str(), &p), Ok);
        std::vector<uint8_t> raw;
        int sum = 0;
        for (int t = 0; t < frames; ++t) {
            const auto pixels = makeBgraFrame(kWidth, kHeight, t);
            raw.insert(raw.end(), pixels.begin(), pixels.end());
            VideoFrame f{kWidth, kHeight, 4, BGRA, pixels.data()};
            int size = -1, outFlags = -1;
            ASSERT_EQ(InternalEncoder::encodeFrame(h, &f, &size, &outFlags), Ok);
            EXPECT_GT(size, 0);
            sum += size;
            if (flags) flags->push_back(outFlags);
        }
        int total = -1;
        ASSERT_EQ(InternalEncoder::end(h, &total), Ok);
        // The total from end counts the stored frame bytes alone, without AVI headers or index, so
        // it must equal the sum of the reported sizes.
        EXPECT_EQ(total, sum);
        EXPECT_EQ(InternalEncoder::destroy(h), Ok);
        writeFile(path + ".bgra", raw);
    }

    // Declared before dir because members are initialised in declaration order and dir is built
    // from folder.path().
    TempFolder folder;
    fs::path dir{folder.path()};
};

TEST_F(XvidEncoderTest, EveryQualityPresetGivesADecodableMpeg4File) {
    constexpr int kFrames = 12;
    for (int index = 0; index <= 6; ++index) {
        SCOPED_TRACE("quality index " + std::to_string(index));
        // The capture engine passes its setting / 6 + 0.01.
        const std::string path = file("q" + std::to_string(index) + ".avi");
        std::vector<int> flags;
        // The 0.01 keeps the product with 6 clear of the step below: index 5 gives 0.8433, and
        // 0.8433 x 6 = 5.06 still falls to 5. Index 6 gives 1.01, which is above the range and
        // counts as 6.
        encode(path, params(index / 6.0f + 0.01f), kFrames, &flags);

        auto probe = probeVideo(path);
        EXPECT_EQ(probe["exit"], "0");
        EXPECT_EQ(probe["streams"], "1");
        EXPECT_EQ(probe["codec_name"], "mpeg4");
        EXPECT_EQ(probe["width"], "320");
        EXPECT_EQ(probe["height"], "240");
        // One frame lasts 1,000,000 / 30 = 33,333.3 microseconds, which the file holds as the
        // whole number 33333; the average rate is its inverse.
        EXPECT_EQ(probe["time_base"], "33333/1000000");
        EXPECT_EQ(probe["avg_frame_rate"], "1000000/33333");
        EXPECT_EQ(probe["nb_frames"], std::to_string(kFrames));
        EXPECT_EQ(probe["nb_read_frames"], std::to_string(kFrames));
        EXPECT_EQ(probe.count("unparsed"), 0u) << probe["unparsed"];

        // Stops here when encode gave up early, since flags[0] would then read an empty vector.
        ASSERT_EQ(flags.size(), size_t(kFrames));
        EXPECT_EQ(flags[0] & 2, 2) << "first frame must be a key frame";
        // Bit value 2 marks a key frame; the 12 pictures are to yield one, the first.
        EXPECT_EQ(std::count_if(flags.begin(), flags.end(), [](int f) { return f & 2; }), 1);
        // The index flags exactly the chunks the encoder reported as key frames.
        const auto entries = AviFileReader(path).index();
        ASSERT_EQ(entries.size(), flags.size());
        // 0x10 is the AVI index's key-frame flag. Comparing the whole field also rejects other
        // flag bits on either kind of frame.
        for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].flags, (flags[i] & 2) ? 0x10u : 0u) << i;

        const double psnr = psnrAgainstRaw(path, path + ".bgra", "bgra", kWidth, kHeight, kFrames);
        if (index == 6) {
            EXPECT_GE(psnr, 38.0);
        } else {
            EXPECT_GE(psnr, 35.0);
        }
    }
}

TEST_F(XvidEncoderTest, FrameRateReachesOnlyTheAviHeader) {
    const std::string path = file("fps15.avi");
    encode(path, params(1.0f, 15.0f), 3);
    auto probe = probeVideo(path);
    // 1,000,000 / 15 = 66,666.7 becomes 66667, so the frame time is rounded to nearest and not
    // cut.
    EXPECT_EQ(probe["time_base"], "66667/1000000");
    EXPECT_EQ(probe["avg_frame_rate"], "1000000/66667");
    EXPECT_EQ(probe["nb_read_frames"], "3");
}

TEST(XvidQuality, IndexFromQuality) {
    // Quality times 6 is cut down, not rounded: 0.99 gives 5.94 and so 5, while 0.5 gives 3.
    // Values below 0 and NaN end at 0, values above 1 at 6.
    const std::pair<float, int> cases[] = {
        {1.0f, 6},
        {0.99f, 5},
        {0.5f, 3},
        {0.0f, 0},
        {-1.0f, 0},
        {2.0f, 6},
        {NAN, 0},
        {1.0f / 6 + 0.01f, 1},
        {5.0f / 6 + 0.01f, 5},
    };
    for (const auto& [quality, index] : cases) EXPECT_EQ(XvidEncoder::qualityIndex(quality), index) << quality;
    EXPECT_EQ(XvidEncoder::presetFor(6).motion, 0x3C53);
    EXPECT_EQ(XvidEncoder::presetFor(6).vopFlags, 0x8E);
    EXPECT_EQ(XvidEncoder::presetFor(0).motion, 0);
}

// The same picture in every input layout must decode to the same colours.
TEST_F(XvidEncoderTest, EveryPixelFormatDecodesToTheSamePicture) {
    struct Case {
        PixelFormat format;
        uint8_t bytesPerPixel;
        double minPsnr;
    };
    // The 16-bit layouts get a lower floor because they drop the low bits of each channel before
    // encoding: 5 bits keep 230 only as 28 x 8 = 224.
    const Case cases[] = {
        {BGRA, 4, 38}, {ABGR, 4, 38}, {RGBA, 4, 38}, {ARGB, 4, 38}, {BGR, 3, 38}, {RGB555, 2, 30}, {RGB565, 2, 30},
    };
    constexpr int kFrames = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        const std::string path = file("fmt" + std::to_string(c.format) + ".avi");
        int h = -1;
        ASSERT_EQ(InternalEncoder::create(&h), Ok);
        auto p = params(1.0f);
        ASSERT_EQ(InternalEncoder::start(h, path.c_str(), &p), Ok);
        // Stays BGRA for every format, so one comparison layout serves all cases and a channel
        // swapped by the encoder's conversion lowers the PSNR.
        std::vector<uint8_t> reference;
        for (int t = 0; t < kFrames; ++t) {
            const auto bgra = makeBgraFrame(kWidth, kHeight, t);
            reference.insert(reference.end(), bgra.begin(), bgra.end());
            std::vector<uint8_t> converted;
            for (size_t i = 0; i < bgra.size(); i += 4) {
                const uint8_t b = bgra[i], g = bgra[i + 1], r = bgra[i + 2], a = bgra[i + 3];
                // Red takes the top bits. For r 230, g 40, b 50 the 555 word is 28 << 10 | 5 << 5
                // | 6 = 0x70A6 and the 565 word, with 6 bits of green, is 28 << 11 | 10 << 5 | 6 =
                // 0xE146.
                const uint16_t w555 = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                const uint16_t w565 = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
                // The letters give the byte order in memory, so ABGR starts with alpha. The 16-bit
                // words go in low byte first: 0x70A6 is stored as A6 70.
                switch (c.format) {
                    case BGRA:
                        converted.insert(converted.end(), {b, g, r, a});
                        break;
                    case ABGR:
                        converted.insert(converted.end(), {a, b, g, r});
                        break;
                    case RGBA:
                        converted.insert(converted.end(), {r, g, b, a});
                        break;
                    case ARGB:
                        converted.insert(converted.end(), {a, r, g, b});
                        break;
                    case BGR:
                        converted.insert(converted.end(), {b, g, r});
                        break;
                    case RGB555:
                        converted.insert(converted.end(), {uint8_t(w555), uint8_t(w555 >> 8)});
                        break;
                    case RGB565:
                        converted.insert(converted.end(), {uint8_t(w565), uint8_t(w565 >> 8)});
                        break;
                }
            }
            VideoFrame f{kWidth, kHeight, c.bytesPerPixel, c.format, converted.data()};
            ASSERT_EQ(InternalEncoder::encodeFrame(h, &f, nullptr, nullptr), Ok);
        }
        ASSERT_EQ(InternalEncoder::end(h, nullptr), Ok);
        InternalEncoder::destroy(h);
        writeFile(path + ".bgra", reference);
        EXPECT_GE(psnrAgainstRaw(path, path + ".bgra", "bgra", kWidth, kHeight, kFrames), c.minPsnr);
    }
}

TEST_F(XvidEncoderTest, FrameWithoutPixelsFailsAndTheEncodingGoesOn) {
    const std::string path = file("nopixels.avi");
    int h = -1;
    ASSERT_EQ(InternalEncoder::create(&h), Ok);
    auto p = params(1.0f);
    ASSERT_EQ(InternalEncoder::start(h, path.c_str(), &p), Ok);
    const auto pixels = makeBgraFrame(kWidth, kHeight, 0);
    VideoFrame f{kWidth, kHeight, 4, BGRA, pixels.data()};
    VideoFrame empty{kWidth, kHeight, 4, BGRA, nullptr};
    // A failed frame must leave the caller's size alone, which an unlikely start value makes
    // visible.
    int size = -7;
    EXPECT_EQ(InternalEncoder::encodeFrame(h, &empty, &size, nullptr), EncodeFailed);
    EXPECT_EQ(size, -7);
    EXPECT_EQ(InternalEncoder::encodeFrame(h, &f, &size, nullptr), Ok);
    EXPECT_EQ(InternalEncoder::encodeFrame(h, &empty, nullptr, nullptr), EncodeFailed);
    EXPECT_EQ(InternalEncoder::encodeFrame(h, &f, nullptr, nullptr), Ok);
    int total = 0;
    ASSERT_EQ(InternalEncoder::end(h, &total), Ok);
    InternalEncoder::destroy(h);
    EXPECT_EQ(AviFileReader(path).walkMovi().size(), 2u);
    EXPECT_EQ(probeVideo(path)["nb_read_frames"], "2");
}

// No InternalEncoder call reaches audio; the encoder itself stores it as "01wb" chunks.
TEST_F(XvidEncoderTest, AudioGoesIntoItsOwnChunksWhenTurnedOn) {
    const std::vector<uint8_t> samples(1000, 0x40);
    XvidEncoder encoder;
    int32_t audioTotal = -1;
    EXPECT_EQ(encoder.encodeAudio(samples.data(), 1000, &audioTotal), WrongState);

    auto p = params(1.0f);
    p.hasAudio = 1;
    p.audioChannels = 2;
    p.audioRate = 8000;
    p.audioBits = 16;
    p.audioFormat = 1;
    const std::string path = file("audio.avi");
    ASSERT_EQ(encoder.start(path, p), Ok);
    EXPECT_EQ(encoder.encodeAudio(nullptr, 1000, &audioTotal), BadParams);
    // Null is an error only with a byte count above zero; zero bytes succeed without touching the
    // total.
    EXPECT_EQ(encoder.encodeAudio(nullptr, 0, &audioTotal), Ok);
    EXPECT_EQ(audioTotal, -1);
    const auto pixels = makeBgraFrame(kWidth, kHeight, 0);
    VideoFrame f{kWidth, kHeight, 4, BGRA, pixels.data()};
    int frameSize = 0;
    ASSERT_EQ(encoder.encodeFrame(&f, &frameSize, nullptr), Ok);
    ASSERT_EQ(encoder.encodeAudio(samples.data(), 1000, &audioTotal), Ok);
    ASSERT_EQ(encoder.encodeAudio(samples.data(), 600, &audioTotal), Ok);
    EXPECT_EQ(audioTotal, 1600);
    int total = 0;
    ASSERT_EQ(encoder.end(&total), Ok);
    EXPECT_EQ(total, frameSize + 1600);

    AviFileReader avi(path);
    const auto chunks = avi.walkMovi();
    // One video chunk and one for each audio call, in the order of the calls, so the first sound
    // is chunk 1.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].id, "01wb");
    EXPECT_EQ(avi.u32(56), 2u);
    EXPECT_EQ(avi.tag(240), "auds");
    const auto audio = runCommand(
        "ffprobe -v error -select_streams a -show_entries stream=codec_name,channels,sample_rate "
        "-of default=nw=1 '" +
        path + "'");
    EXPECT_NE(audio.output.find("codec_name=pcm_s16le"), std::string::npos) << audio.output;
    EXPECT_NE(audio.output.find("sample_rate=8000"), std::string::npos) << audio.output;

    // With audio off the same calls store nothing.
    const std::string silent = file("silent.avi");
    // The same encoder is started again after end, so its audio state and totals must begin anew.
    ASSERT_EQ(encoder.start(silent, params(1.0f)), Ok);
    EXPECT_EQ(encoder.encodeAudio(samples.data(), 1000, nullptr), Ok);
    ASSERT_EQ(encoder.end(&total), Ok);
    EXPECT_EQ(total, 0);
    // An AVI without any chunk has a fixed size here, so even a few stored audio bytes would show.
    EXPECT_EQ(AviFileReader(silent).bytes.size(), 2056u);
}

// Small pictures encode to more than four bytes per pixel; the output buffer must still hold them.
TEST_F(XvidEncoderTest, TinyPicturesFitTheOutputBuffer) {
    for (const int side : {2, 4, 16}) {
        SCOPED_TRACE(side);
        const std::string path = file("tiny" + std::to_string(side) + ".avi");
        int h = -1;
        ASSERT_EQ(InternalEncoder::create(&h), Ok);
        auto p = params(1.0f);
        p.width = p.height = side;
        ASSERT_EQ(InternalEncoder::start(h, path.c_str(), &p), Ok);
        std::vector<uint8_t> noise(size_t(side) * side * 4);
        for (int t = 0; t < 3; ++t) {
            for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u + t * 40503u) >> 13);
            VideoFrame f{side, side, 4, BGRA, noise.data()};
            int size = 0;
            ASSERT_EQ(InternalEncoder::encodeFrame(h, &f, &size, nullptr), Ok);
            // Makes sure the case is truly reached: a 2 x 2 picture has 16 raw bytes, and its
            // first frame has to come out larger.
            if (t == 0 && side == 2) {
                EXPECT_GT(size, side * side * 4);
            }
        }
        ASSERT_EQ(InternalEncoder::end(h, nullptr), Ok);
        InternalEncoder::destroy(h);
        auto probe = probeVideo(path);
        EXPECT_EQ(probe["nb_read_frames"], "3");
        EXPECT_EQ(probe["width"], std::to_string(side));
    }
}

// The largest side the stream's header holds, across and down: ffmpeg decodes every frame at
// that size.
TEST_F(XvidEncoderTest, TheLargestSideDecodesAtItsSize) {
    for (const auto& [w, h] :
         {std::pair{InternalEncoder::kLargestSide, 16}, std::pair{16, InternalEncoder::kLargestSide}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // Both rounds use this name, so start must replace the first file or the second probe
        // would see the wrong size.
        const std::string path = file("largest.avi");
        int handle = -1;
        ASSERT_EQ(InternalEncoder::create(&handle), Ok);
        auto p = params(0.5f);
        p.width = w;
        p.height = h;
        ASSERT_EQ(InternalEncoder::start(handle, path.c_str(), &p), Ok);
        for (int t = 0; t < 3; ++t) {
            const std::vector<uint8_t> pixels = makeBgraFrame(w, h, t);
            VideoFrame f{w, h, 4, BGRA, pixels.data()};
            ASSERT_EQ(InternalEncoder::encodeFrame(handle, &f, nullptr, nullptr), Ok);
        }
        ASSERT_EQ(InternalEncoder::end(handle, nullptr), Ok);
        InternalEncoder::destroy(handle);
        auto probe = probeVideo(path);
        EXPECT_EQ(probe["nb_read_frames"], "3");
        EXPECT_EQ(probe["width"], std::to_string(w));
        EXPECT_EQ(probe["height"], std::to_string(h));
    }
}

// Odd sides, and sides above the 13 bits the MPEG-4 header stores a side in.
TEST_F(XvidEncoderTest, SizesTheStreamCannotHoldAreRefusedBeforeAnyFileExists) {
    // 8192 is 2 to the 13th, one above the largest 13-bit value 8191. It is even, so those cases
    // fail for their range and not for oddness.
    for (const auto& [w, h] : {std::pair{321, 240}, std::pair{320, 241}, std::pair{1, 1}, std::pair{8192, 16},
                               std::pair{16, 8192}, std::pair{8194, 8194}}) {
        const std::string path = file("odd.avi");
        int handle = -1;
        ASSERT_EQ(InternalEncoder::create(&handle), Ok);
        auto p = params(1.0f);
        p.width = w;
        p.height = h;
        EXPECT_EQ(InternalEncoder::start(handle, path.c_str(), &p), BadParams) << w << "x" << h;
        EXPECT_FALSE(fs::exists(path));
        InternalEncoder::destroy(handle);
    }
}

// A file size limit in a child stands in for a full disk: the frame that does not fit fails,
// and the file still ends as a valid AVI of the frames stored before.
TEST_F(XvidEncoderTest, FullDiskFailsTheFrameAndEndStillFinalisesTheFile) {
    const std::string path = file("full.avi");
    // The child cannot report through the test macros, whose failures would stay in its own
    // memory, so it exits with a code or returns a text that the parent checks.
    const std::optional<std::string> report = runUnderFileSizeLimit(200000, [&] {
        int h = -1;
        InternalEncoder::create(&h);
        auto p = params(1.0f);
        if (InternalEncoder::start(h, path.c_str(), &p) != Ok) _exit(2);
        int stored = 0, sum = 0;
        // The bound ends the loop if the limit never bites; stored would then be 200 and fail the
        // check below.
        for (int t = 0; t < 200; ++t) {
            const auto pixels = makeBgraFrame(kWidth, kHeight, t);
            VideoFrame f{kWidth, kHeight, 4, BGRA, pixels.data()};
            int size = -1;
            const int r = InternalEncoder::encodeFrame(h, &f, &size, nullptr);
            // The frame that did not fit enters neither stored nor sum, so both describe what end
            // should find in the file.
            if (r == EncodeFailed) break;
            if (r != Ok) _exit(3);
            ++stored;
            sum += size;
        }
        int total = -1;
        const int r = InternalEncoder::end(h, &total);
        return std::to_string(r) + " " + std::to_string(stored) + " " + std::to_string(total == sum);
    });
    ASSERT_TRUE(report.has_value()) << "the child did not end normally";

    int result = -1, stored = -1, totalMatches = 0;
    std::istringstream(*report) >> result >> stored >> totalMatches;
    EXPECT_EQ(result, Ok);
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 200);
    EXPECT_EQ(totalMatches, 1);
    AviFileReader avi(path);
    EXPECT_TRUE(avi.hasIdx1());
    // Offset 48 is the frame count in the AVI main header; it must name the stored frames and
    // leave out the failed one.
    EXPECT_EQ(avi.u32(48), uint32_t(stored));
    auto probe = probeVideo(path);
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(stored));
    EXPECT_EQ(probe.count("unparsed"), 0u) << probe["unparsed"];
}

}  // namespace
}  // namespace vistrel
