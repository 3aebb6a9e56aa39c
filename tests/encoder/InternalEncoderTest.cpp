/*
 * Drives the encoder's C-style handle API through create, start, encodeFrame, end and destroy, and
 * checks the return codes, the order of the checks and the AVI files left on disk. The fixture
 * gives each test default parameters at 320 x 240, one matching BGRA frame and a temporary folder.
 * Tests change copies of these, so one field at a time departs from a valid call. Results are
 * judged both by reading the AVI bytes directly and by probing the file as a video.
 */
#include "encoder/InternalEncoder.h"
#include "encoder/PixelFormat.h"
#include "tests/avi/AviFileReader.h"
#include "tests/encoder/MediaJudge.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <functional>

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using namespace vistrel::testing;
namespace IE = vistrel::InternalEncoder;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class InternalEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        IE::initParams(&params);
        params.width = kWidth;
        params.height = kHeight;
        pixels = makeBgraFrame(kWidth, kHeight, 0);
        // The frame only points into pixels, so pixels must not be resized or reassigned while the
        // frame is in use.
        frame = VideoFrame{kWidth, kHeight, 4, BGRA, pixels.data()};
    }
    void TearDown() override {
        // Runs even after a failed ASSERT, and before the fixture's members are destroyed, so an
        // encoding left open is ended while its folder still exists. Handles a test has already
        // destroyed are harmless here, because destroying one again returns Ok.
        for (int h : handles) IE::destroy(h);
    }

    int newHandle() {
        int h = -1;
        EXPECT_EQ(IE::create(&h), Ok);
        handles.push_back(h);
        return h;
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    // Must stay declared above dir, whose initialiser reads its path.
    TempFolder folder;
    fs::path dir{folder.path()};
    EncoderParams params{};
    std::vector<uint8_t> pixels;
    VideoFrame frame{};
    std::vector<int> handles;
};

TEST(InternalEncoderParams, DefaultsAndMissingPointer) {
    EncoderParams p;
    // Fills the struct with a non-zero pattern first, so a field that initParams failed to set
    // could not pass as 0 by luck.
    std::memset(&p, 0x5A, sizeof p);
    IE::initParams(&p);
    EXPECT_EQ(p.width, 1);
    EXPECT_EQ(p.height, 1);
    EXPECT_EQ(p.frameRate, 30.0f);
    EXPECT_EQ(p.quality, 1.0f);
    EXPECT_EQ(p.codec, 0);
    EXPECT_EQ(p.hasAudio, 0);
    EXPECT_EQ(p.audioRate, 44100);
    EXPECT_EQ(p.audioBits, 16);
    EXPECT_EQ(p.audioChannels, 2);
    EXPECT_EQ(p.audioFormat, 0);
    // Nothing to compare: the test passes if the call returns without crashing.
    IE::initParams(nullptr);
}

bool firstTwoHandlesAreZeroAndOne() {
    int a = -1;
    int b = -1;
    IE::create(&a);
    IE::create(&b);
    return a == 0 && b == 1;
}

TEST(InternalEncoderHandles, FirstHandleOfARunIsZero) {
    // The threadsafe style starts the test binary again for the child instead of only forking, so
    // handle numbers taken by earlier tests in this process are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so no other test has taken a handle yet.
    EXPECT_EXIT(std::_Exit(firstTwoHandlesAreZeroAndOne() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(InternalEncoderTest, HandlesCountUpAndAreNeverReused) {
    EXPECT_EQ(IE::create(nullptr), BadParams);
    const int a = newHandle();
    const int b = newHandle();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(IE::destroy(b), Ok);
    EXPECT_EQ(IE::destroy(b), Ok);  // no longer in the table: ignored
    // The number of the destroyed handle is not given out again: with a = 5 and b = 6, the next
    // handle is 7.
    EXPECT_EQ(newHandle(), b + 1);
    EXPECT_EQ(IE::destroy(a), Ok);  // never started
    // BadHandle rather than WrongState shows that destroy removed the handle, even though it had
    // never been started.
    EXPECT_EQ(IE::end(a, nullptr), BadHandle);
}

TEST_F(InternalEncoderTest, StartChecksInOrder) {
    const int h = newHandle();
    // Handles count up by one, so a number 1000 ahead has not been handed out.
    const int unknown = h + 1000;
    const std::string path = file("a.avi");
    struct Case {
        const char* name;
        int handle;
        const char* fileName;
        std::function<void(EncoderParams&)> change;
        bool nullParams;
        int expected;
        bool fileLeft;
    };
    const auto keep = [](EncoderParams&) {};
    // The first row breaks two rules at once and expects BadParams, which fixes the order:
    // pointers are checked before the handle is looked up. The audio rows expect a file to be
    // left, since those values are refused only after the file has been created.
    const Case cases[] = {
        {"no file name, unknown handle", unknown, nullptr, keep, false, BadParams, false},
        {"no params", h, path.c_str(), keep, true, BadParams, false},
        {"unknown handle", unknown, path.c_str(), keep, false, BadHandle, false},
        {"codec 1", h, path.c_str(), [](EncoderParams& p) { p.codec = 1; }, false, BadParams, false},
        {"width 0", h, path.c_str(), [](EncoderParams& p) { p.width = 0; }, false, BadParams, false},
        {"height 0", h, path.c_str(), [](EncoderParams& p) { p.height = 0; }, false, BadParams, false},
        {"negative width", h, path.c_str(), [](EncoderParams& p) { p.width = -320; }, false, BadParams, false},
        {"audio bits 300", h, path.c_str(), [](EncoderParams& p) { p.hasAudio = 1, p.audioBits = 300; }, false,
         BadParams, true},
        {"audio channels 257", h, path.c_str(), [](EncoderParams& p) { p.hasAudio = 1, p.audioChannels = 257; }, false,
         BadParams, true},
        {"audio rate -1", h, path.c_str(), [](EncoderParams& p) { p.hasAudio = 1, p.audioRate = -1; }, false, BadParams,
         true},
        {"no directory", h, "/nonexistent-dir/x.avi", keep, false, FileError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier audio row left, so the existence check below speaks for this row
        // alone.
        fs::remove(path);
        EncoderParams p = params;
        c.change(p);
        EXPECT_EQ(IE::start(c.handle, c.fileName, c.nullParams ? nullptr : &p), c.expected);
        EXPECT_EQ(fs::exists(path), c.fileLeft);
        if (c.fileLeft) {
            // Finalised, without frames.
            AviFileReader avi(path);
            // 8 bytes more than the 2048 that a started file without frames holds in
            // FrameChecksWriteNothing.
            EXPECT_EQ(avi.bytes.size(), 2056u);
            EXPECT_EQ(avi.tag(0), "RIFF");
            // Offset 48 is the total frame count of the AVI main header: 12 bytes of RIFF header,
            // 12 of list header, 8 of chunk header, then 16 into the fields.
            EXPECT_EQ(avi.u32(48), 0u);
        }
        // Every failure leaves the handle idle.
        EXPECT_EQ(IE::encodeFrame(h, &frame, nullptr, nullptr), WrongState);
        EXPECT_EQ(IE::end(h, nullptr), WrongState);
    }
    // Once an encoder exists, a later start reuses it whatever codec says.
    EncoderParams p = params;
    // Has to follow the loop: on this same handle, codec 1 was refused with BadParams while no
    // encoder existed.
    p.codec = 7;
    fs::remove(path);
    EXPECT_EQ(IE::start(h, path.c_str(), &p), Ok);
    EXPECT_EQ(IE::end(h, nullptr), Ok);
}

TEST_F(InternalEncoderTest, FrameChecksWriteNothing) {
    const int idle = newHandle();
    // Three calls pin the order of checks: the frame pointer first, then the handle, then whether
    // it has been started.
    EXPECT_EQ(IE::encodeFrame(idle + 1000, nullptr, nullptr, nullptr), BadParams);
    EXPECT_EQ(IE::encodeFrame(idle + 1000, &frame, nullptr, nullptr), BadHandle);
    EXPECT_EQ(IE::encodeFrame(idle, &frame, nullptr, nullptr), WrongState);

    const int h = newHandle();
    const std::string path = file("checks.avi");
    ASSERT_EQ(IE::start(h, path.c_str(), &params), Ok);
    struct Case {
        const char* name;
        std::function<void(VideoFrame&)> change;
    };
    const Case cases[] = {
        {"narrower", [](VideoFrame& f) { f.width = kWidth - 16; }},
        {"taller", [](VideoFrame& f) { f.height = kHeight + 2; }},
        {"format 7", [](VideoFrame& f) { f.pixelFormat = 7; }},
        {"format -1", [](VideoFrame& f) { f.pixelFormat = -1; }},
        {"3 bytes for BGRA", [](VideoFrame& f) { f.bytesPerPixel = 3; }},
    };
    for (const Case& c : cases) {
        VideoFrame f = frame;
        c.change(f);
        // Values a real result would not have, so an unchanged size shows that a refused frame
        // leaves the output alone.
        int size = -5, flags = -5;
        EXPECT_EQ(IE::encodeFrame(h, &f, &size, &flags), BadParams) << c.name;
        EXPECT_EQ(size, -5) << c.name;
    }
    // Measured before end, while the file holds just what start wrote; a refused frame that
    // reached the file would make it longer.
    EXPECT_EQ(fs::file_size(path), 2048u);
    int total = -1;
    ASSERT_EQ(IE::end(h, &total), Ok);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(AviFileReader(path).u32(48), 0u);
}

TEST_F(InternalEncoderTest, SecondStartLeavesTheFirstEncodingUndisturbed) {
    const int h = newHandle();
    const std::string first = file("first.avi"), second = file("second.avi");
    ASSERT_EQ(IE::start(h, first.c_str(), &params), Ok);
    ASSERT_EQ(IE::encodeFrame(h, &frame, nullptr, nullptr), Ok);
    EncoderParams other = params;
    // A different width makes a mix-up visible: the probe below must still report 320, not 160.
    other.width = 160;
    EXPECT_EQ(IE::start(h, second.c_str(), &other), WrongState);
    EXPECT_FALSE(fs::exists(second));
    ASSERT_EQ(IE::encodeFrame(h, &frame, nullptr, nullptr), Ok);
    ASSERT_EQ(IE::end(h, nullptr), Ok);
    EXPECT_EQ(IE::end(h, nullptr), WrongState);
    auto probe = probeVideo(first);
    EXPECT_EQ(probe["nb_read_frames"], "2");
    EXPECT_EQ(probe["width"], "320");
}

TEST_F(InternalEncoderTest, OneHandleRecordsSeveralFilesInTurn) {
    const int h = newHandle();
    const int frameCounts[] = {3, 2};
    for (int i = 0; i < 2; ++i) {
        const std::string path = file("take" + std::to_string(i) + ".avi");
        ASSERT_EQ(IE::start(h, path.c_str(), &params), Ok);
        int sum = 0;
        for (int t = 0; t < frameCounts[i]; ++t) {
            // The offset gives the second take other pictures than the first: frames 0, 1, 2 and
            // then 10, 11.
            const auto px = makeBgraFrame(kWidth, kHeight, t + 10 * i);
            VideoFrame f{kWidth, kHeight, 4, BGRA, px.data()};
            int size = 0, flags = 0;
            ASSERT_EQ(IE::encodeFrame(h, &f, &size, &flags), Ok);
            // Every file begins a new stream with a key frame.
            if (t == 0) {
                EXPECT_EQ(flags & 2, 2);
            }
            sum += size;
        }
        int total = -1;
        ASSERT_EQ(IE::end(h, &total), Ok);
        EXPECT_EQ(total, sum);
        // The total counts chunk payloads only.
        uint32_t payload = 0;
        for (const auto& c : AviFileReader(path).walkMovi()) payload += c.size;
        EXPECT_EQ(payload, uint32_t(sum));
    }
    EXPECT_EQ(IE::destroy(h), Ok);
    for (int i = 0; i < 2; ++i) {
        auto probe = probeVideo(file("take" + std::to_string(i) + ".avi"));
        EXPECT_EQ(probe["nb_read_frames"], std::to_string(frameCounts[i]));
    }
}

TEST_F(InternalEncoderTest, DestroyWhileEncodingFinalisesTheFile) {
    // Created directly rather than through newHandle, so TearDown does not know this handle and
    // the destroy below is its only one.
    int h = -1;
    ASSERT_EQ(IE::create(&h), Ok);
    const std::string path = file("destroyed.avi");
    ASSERT_EQ(IE::start(h, path.c_str(), &params), Ok);
    ASSERT_EQ(IE::encodeFrame(h, &frame, nullptr, nullptr), Ok);
    EXPECT_EQ(IE::destroy(h), Ok);
    EXPECT_EQ(IE::encodeFrame(h, &frame, nullptr, nullptr), BadHandle);
    auto probe = probeVideo(path);
    EXPECT_EQ(probe["nb_read_frames"], "1");
    // The index comes after the frame data in an AVI, so its presence shows that destroy closed
    // the file properly; a playable frame alone would not prove that.
    EXPECT_TRUE(AviFileReader(path).hasIdx1());
}

}  // namespace
}  // namespace vistrel
