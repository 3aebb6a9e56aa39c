/*
 * Runs AviWriter against real files and checks the bytes it leaves, field by field and chunk by
 * chunk. A test opens a writer on the fixture's path, declares the streams, writes payloads and
 * closes, then loads the file through AviFileReader; the index and final header are there only
 * after close(). expectChunksAndIndex compares three views of one file: the walked chunks, the
 * idx1 entries and the payloads the test kept. Errors arrive in the static AviWriter::lastError,
 * which outlives a writer, so tests reset it where they need a known start. Full disks are
 * imitated in a child process.
 */
#include "avi/AviWriter.h"
#include "tests/avi/AviFileReader.h"
#include "tests/avi/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vistrel {

// Lets a test jump the writer to a far offset (a sparse hole) to reach the size limit without
// writing gigabytes.
struct AviWriterTestAccess {
    // The descriptor's offset and the writer's own position have to move together, or the position
    // the writer counts with would no longer match where its bytes land. lseek past the end does
    // not lengthen the file by itself; it grows once something is written there.
    static void skipTo(AviWriter* w, int32_t position) {
        ASSERT_EQ(::lseek(w->fd_, position, SEEK_SET), position);
        w->writePosition_ = position;
    }
    static int32_t indexCapacity(const AviWriter* w) { return w->indexCapacity_; }
};

namespace {

namespace fs = std::filesystem;
using testing::AviFileReader;

// A stream header's quality field when the stream names none.
constexpr uint32_t kDefaultQuality = 0xFFFFFFFF;

// Holds the output path and the helpers the tests share. gtest builds a new fixture for each test,
// but static state of the writer carries over from one to the next.
class AviWriterTest : public ::testing::Test {
protected:
    // Without this reset a failure provoked by an earlier test in the same process would still be
    // set, and a test expecting 0 after a clean run would fail.
    void SetUp() override {
        path = (dir / "out.avi").string();
        AviWriter::lastError = 0;
    }

    // Declares audio with zero channels, so the header gets one stream; a test that wants sound
    // calls setAudio again before it writes. The caller has to close() the writer before reading
    // the finished file.
    AviWriter* openVideo(double fps = 30.0) {
        AviWriter* w = AviWriter::open(path.c_str());
        EXPECT_NE(w, nullptr);
        if (w) {
            w->setVideo(320, 240, fps, "xvid");
            w->setAudio(0, 44100, 16, 0);
        }
        return w;
    }

    // Byte i is seed + 7 * i + 1 modulo 256, so seed 5 gives 6, 13, 20. Neighbouring bytes differ,
    // so data written one byte off fails the comparison. Length 0 gives an empty vector.
    static std::vector<uint8_t> payload(size_t length, uint8_t seed) {
        std::vector<uint8_t> v(length);
        for (size_t i = 0; i < length; ++i) v[i] = uint8_t(seed + i * 7 + 1);
        return v;
    }

    // Members are built in the order they are declared and dir is made from folder, so folder has
    // to stay ahead of it.
    TempFolder folder;
    fs::path dir{folder.path()};
    std::string path;
};

// Checks the chunks found by walking "movi" against the idx1 entries and against what was written.
void expectChunksAndIndex(const AviFileReader& avi,
                          const std::vector<std::pair<std::string, std::vector<uint8_t>>>& written) {
    const auto chunks = avi.walkMovi();
    const auto index = avi.index();
    // A failed ASSERT leaves this helper at once, so the loop never indexes past a shorter list.
    // The calling test still goes on.
    ASSERT_EQ(chunks.size(), written.size());
    ASSERT_EQ(index.size(), written.size());
    // Offsets count from the start of the file and point at a chunk's 8-byte header. The file
    // header fills the first 2048 bytes, so the first chunk begins there.
    uint32_t expectedOffset = 2048;
    for (size_t i = 0; i < written.size(); ++i) {
        const auto& [id, data] = written[i];
        SCOPED_TRACE("chunk " + std::to_string(i));
        EXPECT_EQ(chunks[i].id, id);
        EXPECT_EQ(chunks[i].offset, expectedOffset);
        EXPECT_EQ(chunks[i].size, data.size());
        // Keeps the comparison below from reading past the end of a file that came out too short.
        ASSERT_LE(expectedOffset + 8 + data.size(), avi.bytes.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), avi.bytes.begin() + expectedOffset + 8));
        // The pad byte is zero and is not counted in the chunk's size field.
        if (data.size() % 2) {
            EXPECT_EQ(avi.bytes[expectedOffset + 8 + data.size()], 0);
        }
        EXPECT_EQ(index[i].id, id);
        // Expects the key flag on every video chunk, so this helper suits recordings whose frames
        // were written without a third argument or with true.
        EXPECT_EQ(index[i].flags, id == "00db" ? 0x10u : 0u);
        EXPECT_EQ(index[i].offset, expectedOffset);
        EXPECT_EQ(index[i].size, data.size());
        // Header, data and pad: 5 bytes of data advance the offset by 8 + 5 + 1 = 14, 4 bytes by
        // 12 and an empty chunk by 8.
        expectedOffset += 8 + data.size() + (data.size() & 1);
    }
    EXPECT_EQ(avi.moviEnd(), expectedOffset);
    // After the last chunk come the 8-byte idx1 header and 16 bytes per entry, and nothing else.
    EXPECT_EQ(avi.bytes.size(), expectedOffset + 8 + 16 * written.size());
}

// The smallest file is the 2048-byte header plus an idx1 header of 8 bytes, 2056 in all. The RIFF
// size leaves out its own 8 bytes, giving 2048, and the movi list size of 4 covers just its "movi"
// tag. The video stream is counted even with no frame.
TEST_F(AviWriterTest, FileWithoutFramesHasHeaderAndEmptyIndex) {
    AviWriter* w = openVideo();
    ASSERT_EQ(w->close(), 0);

    AviFileReader avi(path);
    ASSERT_EQ(avi.bytes.size(), 2056u);
    EXPECT_EQ(avi.tag(0), "RIFF");
    EXPECT_EQ(avi.u32(4), 2048u);
    EXPECT_EQ(avi.u32(44), 0x10010u);
    EXPECT_EQ(avi.u32(48), 0u);
    EXPECT_EQ(avi.u32(56), 1u);
    EXPECT_EQ(avi.u32(140), 0u);
    EXPECT_EQ(avi.u32(2040), 4u);
    EXPECT_EQ(avi.tag(2048), "idx1");
    EXPECT_EQ(avi.u32(2052), 0u);
    EXPECT_EQ(AviWriter::lastError, 0);
}

TEST_F(AviWriterTest, VideoHeaderAndChunksLaidOutByteByByte) {
    AviWriter* w = openVideo(25.0);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> written;
    // Odd lengths need a pad byte; a zero length is still a chunk.
    for (size_t length : {5u, 4u, 1u, 0u, 1001u, 6u}) {
        auto data = payload(length, uint8_t(length));
        ASSERT_EQ(w->writeFrame(data.data(), int32_t(data.size())), 0);
        written.emplace_back("00db", data);
    }
    ASSERT_EQ(w->close(), 0);

    AviFileReader avi(path);
    expectChunksAndIndex(avi, written);
    const uint32_t fileSize = uint32_t(avi.bytes.size());

    struct Field {
        size_t offset;
        uint32_t value;
    };
    // Offsets are absolute. The list sizes nest: 200 at 16 counts from 20 to 220, where JUNK
    // starts, and 124 at 92 counts from 96 to the same 220. 25 fps gives 1000000 / 25 = 40000
    // microseconds, and 320 * 240 gives 76800. A change in the length of one header part shifts
    // the offsets after it.
    const Field u32Fields[] = {
        {4, fileSize - 8},
        {16, 200},
        {28, 56},
        {32, 40000},
        {36, 10000000},
        {40, 0},
        {44, AviWriter::kHasIndex | AviWriter::kWasCaptureFile},
        {48, 6},
        {52, 0},
        {56, 1},
        {60, 0},
        {64, 320},
        {68, 240},
        {72, 0},
        {76, 0},
        {80, 0},
        {84, 0},
        {92, 124},
        {104, 64},
        {116, 0},
        {120, 0},
        {124, 0},
        {128, 40000},
        {132, 1000000},
        {136, 0},
        {140, 6},
        {144, 0},
        {148, kDefaultQuality},
        {152, 0},
        {156, 0},
        {160, 0},
        {164, 0},
        {168, 0},
        {176, 40},
        {180, 40},
        {184, 320},
        {188, 240},
        {200, 76800},
        {204, 0},
        {208, 0},
        {212, 0},
        {216, 0},
        {224, 1808},
        {2040, avi.moviEnd() - 2044},
    };
    for (const auto& f : u32Fields) EXPECT_EQ(avi.u32(f.offset), f.value) << "offset " << f.offset;
    const std::pair<size_t, const char*> tags[] = {
        {0, "RIFF"},   {8, "AVI "},   {12, "LIST"},  {20, "hdrl"},   {24, "avih"},
        {88, "LIST"},  {96, "strl"},  {100, "strh"}, {108, "vids"},  {112, "xvid"},
        {172, "strf"}, {196, "xvid"}, {220, "JUNK"}, {2036, "LIST"}, {2044, "movi"},
    };
    for (const auto& [offset, text] : tags) EXPECT_EQ(avi.tag(offset), text) << "offset " << offset;
    EXPECT_EQ(avi.u16(192), 1);
    EXPECT_EQ(avi.u16(194), 24);
    // JUNK fills the gap up to the movi list: its data starts at 228, and 228 + 1808 = 2036. This
    // is what keeps the first chunk at 2048 whatever the stream lists take.
    for (size_t i = 228; i < 2036; ++i) ASSERT_EQ(avi.bytes[i], 0) << "JUNK byte at " << i;
}

TEST_F(AviWriterTest, AudioStreamListFollowsVideoWhenAudioWasWritten) {
    AviWriter* w = AviWriter::open(path.c_str());
    ASSERT_NE(w, nullptr);
    w->setVideo(320, 240, 30.0, "xvid");
    w->setAudio(2, 44100, 16, 1);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> written;
    // Video and audio alternate with odd and even lengths, so padding is exercised in both kinds
    // of chunk: frames of 101, 102 and 103 bytes, audio of 400, 403 and 406.
    for (int i = 0; i < 3; ++i) {
        auto frame = payload(101 + i, uint8_t(i));
        auto audio = payload(400 + 3 * i, uint8_t(50 + i));
        ASSERT_EQ(w->writeFrame(frame.data(), int32_t(frame.size())), 0);
        ASSERT_EQ(w->writeAudio(audio.data(), int32_t(audio.size())), 0);
        written.emplace_back("00db", frame);
        written.emplace_back("01wb", audio);
    }
    const int32_t audioBytes = 400 + 403 + 406;
    EXPECT_EQ(w->audioBytes(), audioBytes);
    ASSERT_EQ(w->close(), 0);

    AviFileReader avi(path);
    expectChunksAndIndex(avi, written);
    // The second stream list takes 8 + 100 bytes, so the header list grows from 200 to 308 and
    // JUNK shrinks from 1808 to 1700. Two channels of 16 bits make 4 bytes per sample block, 44100
    // * 4 = 176400 bytes per second, and 1209 / 4 rounds down to 302 blocks.
    const std::pair<size_t, uint32_t> u32Fields[] = {
        {16, 308},    {48, 3},
        {56, 2},      {140, 3},
        {224, 100},   {236, 64},
        {244, 0},     {248, 0},
        {252, 0},     {256, 0},
        {260, 4},     {264, 176400},
        {268, 0},     {272, audioBytes / 4},
        {276, 0},     {280, kDefaultQuality},
        {284, 4},     {288, 0},
        {300, 0},     {308, 16},
        {316, 44100}, {320, 176400},
        {332, 1700},
    };
    for (const auto& [offset, value] : u32Fields) EXPECT_EQ(avi.u32(offset), value) << "offset " << offset;
    for (const auto& [offset, text] : std::vector<std::pair<size_t, const char*>>{
             {220, "LIST"}, {228, "strl"}, {232, "strh"}, {240, "auds"}, {304, "strf"}, {328, "JUNK"}})
        EXPECT_EQ(avi.tag(offset), text) << "offset " << offset;
    EXPECT_EQ(avi.u16(312), 1);
    EXPECT_EQ(avi.u16(314), 2);
    EXPECT_EQ(avi.u16(324), 4);
    EXPECT_EQ(avi.u16(326), 16);
}

TEST_F(AviWriterTest, StreamCountMatchesTheStreamListsWritten) {
    struct Case {
        int channels;
        int audioLength;
        uint32_t streams, hdrlSize;
    };
    // Audio declared but never written, and audio written without channels, both give one stream.
    for (const Case c : {Case{2, 0, 1, 200}, Case{0, 64, 1, 200}, Case{1, 64, 2, 308}}) {
        SCOPED_TRACE(c.channels);
        AviWriter* w = openVideo();
        w->setAudio(c.channels, 8000, 8, 1);
        auto audio = payload(size_t(c.audioLength), 3);
        if (c.audioLength) {
            ASSERT_EQ(w->writeAudio(audio.data(), c.audioLength), 0);
        }
        ASSERT_EQ(w->close(), 0);
        AviFileReader avi(path);
        EXPECT_EQ(avi.u32(56), c.streams);
        EXPECT_EQ(avi.u32(16), c.hdrlSize);
        // The header list's data starts at 20, so JUNK follows at hdrlSize + 20. For 200 that is
        // 220 with a size of 2028 - 220 = 1808; for 308 it is 328 with 1700.
        EXPECT_EQ(avi.tag(c.hdrlSize + 20), "JUNK");
        EXPECT_EQ(avi.u32(c.hdrlSize + 24), 2028 - (c.hdrlSize + 20));
        fs::remove(path);
    }
}

// The result is rounded to the nearest microsecond: 29.97 gives 33366.7 and so 33367, while 30
// gives 33333.3 and so 33333. Zero, negative and NaN rates give 0 instead of a division result.
// The main header at 32 and the stream header at 128 must agree.
TEST_F(AviWriterTest, MicrosecondsPerFrameFromRate) {
    const std::pair<double, uint32_t> cases[] = {
        {0.0, 0}, {-5.0, 0}, {NAN, 0}, {0.001, 1000000000}, {25.0, 40000}, {29.97, 33367}, {30.0, 33333}, {15.0, 66667},
    };
    for (const auto& [fps, us] : cases) {
        AviWriter* w = openVideo(fps);
        ASSERT_EQ(w->close(), 0);
        AviFileReader avi(path);
        EXPECT_EQ(avi.u32(32), us) << fps;
        EXPECT_EQ(avi.u32(128), us) << fps;
    }
}

// The index has room for 4096 entries at first and doubles when entry 4097 arrives. Comparing all
// the entries afterwards shows that the old ones survived the move to the larger block.
TEST_F(AviWriterTest, IndexGrowsPastItsFirstBlockKeepingEveryEntry) {
    AviWriter* w = openVideo();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> written;
    for (int i = 0; i < 4097; ++i) {
        // Lengths cycle through 0, 1 and 2, so empty, padded and even chunks all occur on both
        // sides of the growth.
        auto data = payload(size_t(i % 3), uint8_t(i));
        ASSERT_EQ(w->writeFrame(data.data(), int32_t(data.size())), 0);
        written.emplace_back("00db", data);
        if (i == 4095) {
            EXPECT_EQ(AviWriterTestAccess::indexCapacity(w), 4096);
        }
    }
    EXPECT_EQ(AviWriterTestAccess::indexCapacity(w), 8192);
    ASSERT_EQ(w->close(), 0);
    AviFileReader avi(path);
    expectChunksAndIndex(avi, written);
    EXPECT_EQ(avi.u32(48), 4097u);
}

TEST_F(AviWriterTest, SizeLimitAcceptsAChunkEndingExactlyAtItAndRefusesOneByteMore) {
    // With the writer at P and an empty index, a chunk of L bytes needs P + 8 + L + 8 + 16.
    const int32_t start = int32_t(AviWriter::kFileSizeLimit - 100);
    // The 32 bytes are the chunk header (8), the idx1 header (8) and one index entry (16). The
    // writer has to reserve the index while accepting chunks, so that close() can still write it
    // below the limit.
    const int32_t fits = 100 - 32;
    for (const int32_t length : {fits + 1, fits}) {
        SCOPED_TRACE(length);
        AviWriter* w = openVideo();
        AviWriterTestAccess::skipTo(w, start);
        auto data = payload(size_t(length), 9);
        const bool accepted = length == fits;
        AviWriter::lastError = 0;
        EXPECT_EQ(w->writeFrame(data.data(), length), accepted ? 0 : -1);
        EXPECT_EQ(AviWriter::lastError, accepted ? 0 : 1);
        // A refused chunk must not put a single byte at the far offset, so the file keeps the 2048
        // bytes written by open. An accepted one ends at start + 8 + 68.
        EXPECT_EQ(fs::file_size(path), accepted ? uint64_t(start) + 8 + uint64_t(length) : 2048u);
        if (accepted) {
            // At the limit nothing more fits, not even an empty chunk.
            EXPECT_EQ(w->writeFrame(nullptr, 0), -1);
            EXPECT_EQ(AviWriter::lastError, 1);
        }
        ASSERT_EQ(w->close(), 0);

        // Only the tail is read back: the rest of the file is a hole.
        const uint64_t idx1At = accepted ? uint64_t(start) + 8 + uint64_t(length) : uint64_t(start);
        EXPECT_EQ(fs::file_size(path), idx1At + 8 + (accepted ? 16 : 0));
        if (accepted) {
            EXPECT_EQ(fs::file_size(path), uint64_t(AviWriter::kFileSizeLimit));
        }
        std::ifstream in(path, std::ios::binary);
        in.seekg(std::streamoff(start));
        std::vector<char> tail(size_t(fs::file_size(path) - uint64_t(start)));
        in.read(tail.data(), std::streamsize(tail.size()));
        AviFileReader avi;
        avi.bytes.assign(tail.begin(), tail.end());
        // The reader holds only the bytes from start on, so positions in it are relative: idx1 is
        // at 76 after the accepted chunk and at 0 after the refused one. The offset stored in the
        // index entry stays absolute.
        const size_t at = size_t(idx1At - uint64_t(start));
        EXPECT_EQ(avi.tag(at), "idx1");
        if (accepted) {
            EXPECT_EQ(avi.tag(0), "00db");
            EXPECT_EQ(avi.u32(4), uint32_t(length));
            EXPECT_EQ(avi.u32(at + 4), 16u);
            EXPECT_EQ(avi.u32(at + 16), uint32_t(start));
        } else {
            EXPECT_EQ(avi.u32(at + 4), 0u);
        }
        fs::remove(path);
    }
}

// The third argument of writeFrame decides the flag, not the frame's contents: the same six bytes
// are written each time. Audio chunks get 0 as well.
TEST_F(AviWriterTest, OnlyFramesTheEncoderCallsKeyAreFlaggedAsKeyInTheIndex) {
    AviWriter* w = openVideo();
    const auto data = payload(6, 3);
    ASSERT_EQ(w->writeFrame(data.data(), 6, true), 0);
    ASSERT_EQ(w->writeFrame(data.data(), 6, false), 0);
    ASSERT_EQ(w->writeAudio(data.data(), 6), 0);
    ASSERT_EQ(w->writeFrame(data.data(), 6, true), 0);
    ASSERT_EQ(w->close(), 0);
    std::vector<uint32_t> flags;
    for (const auto& e : AviFileReader(path).index()) flags.push_back(e.flags);
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x10, 0, 0, 0x10}));
}

TEST_F(AviWriterTest, SizeLimitCountsThePadByteOfAnOddChunk) {
    // From an odd position an odd chunk without its pad byte would end exactly at the limit.
    const int32_t start = int32_t(AviWriter::kFileSizeLimit - 99);
    // 67 bytes need 8 + 67 + 1 + 8 + 16 = 100, one more than the 99 left, and are refused. 65
    // bytes need 98, so the finished file ends one byte below the limit.
    for (const int32_t length : {67, 65}) {
        SCOPED_TRACE(length);
        AviWriter* w = openVideo();
        AviWriterTestAccess::skipTo(w, start);
        auto data = payload(size_t(length), 5);
        const bool accepted = length == 65;
        AviWriter::lastError = 0;
        EXPECT_EQ(w->writeFrame(data.data(), length), accepted ? 0 : -1);
        EXPECT_EQ(AviWriter::lastError, accepted ? 0 : 1);
        ASSERT_EQ(w->close(), 0);
        EXPECT_EQ(fs::file_size(path), accepted ? uint64_t(AviWriter::kFileSizeLimit - 1) : uint64_t(start) + 8);
        fs::remove(path);
    }
}

// A recording must be readable while it is still being written, so the header on disk is rewritten
// now and then. The file is read here with the writer still open.
TEST_F(AviWriterTest, GrowingFileCarriesAHeaderOfItsLastRefresh) {
    AviWriter* w = openVideo(25.0);
    {
        // Right after open: a header without streams' data, no zeros.
        AviFileReader avi(path);
        EXPECT_EQ(avi.tag(0), "RIFF");
        EXPECT_EQ(avi.tag(2044), "movi");
        EXPECT_EQ(avi.u32(2040), 4u);
    }
    // Takes the frame count and end of movi that the header should state, which may lag behind the
    // chunks already in the file. The index flag stays off until close() has written idx1.
    auto checkRefreshed = [&](uint32_t frames, uint32_t moviEnd) {
        AviFileReader avi(path);
        EXPECT_EQ(avi.u32(4), moviEnd - 8);
        EXPECT_EQ(avi.u32(2040), moviEnd - 2044);
        EXPECT_EQ(avi.u32(44), 0x10000u);  // no index yet
        EXPECT_EQ(avi.u32(48), frames);
        EXPECT_EQ(avi.u32(140), frames);
        EXPECT_EQ(avi.u32(32), 40000u);
        EXPECT_EQ(avi.u32(64), 320u);
        EXPECT_EQ(avi.tag(112), "xvid");
    };
    const auto data = payload(101, 1);
    ASSERT_EQ(w->writeFrame(data.data(), 101), 0);
    checkRefreshed(1, 2048 + 8 + 102);  // the first chunk refreshes at once
    ASSERT_EQ(w->writeFrame(data.data(), 101), 0);
    checkRefreshed(1, 2048 + 8 + 102);  // within the second: unchanged
    std::this_thread::sleep_for(AviWriter::kRefreshInterval + std::chrono::milliseconds(50));
    ASSERT_EQ(w->writeFrame(data.data(), 101), 0);
    // The refresh covers the second frame too, which had been written without one: three chunks of
    // 8 + 101 + 1 = 110 bytes.
    checkRefreshed(3, 2048 + 3 * 110);
    ASSERT_EQ(w->close(), 0);
    EXPECT_EQ(AviFileReader(path).u32(44), 0x10010u);
}

// open writes over an existing file without emptying it, so old bytes remain past the new data
// until close() cuts the file at the end of the index.
TEST_F(AviWriterTest, OpeningAnOlderLongerFileCutsItsTailAtClose) {
    {
        std::ofstream old(path, std::ios::binary);
        std::vector<char> junk(100000, char(0xAB));
        old.write(junk.data(), std::streamsize(junk.size()));
    }
    AviWriter* w = openVideo();
    auto data = payload(10, 1);
    ASSERT_EQ(w->writeFrame(data.data(), 10), 0);
    EXPECT_EQ(fs::file_size(path), 100000u);  // untouched until close
    ASSERT_EQ(w->close(), 0);
    AviFileReader avi(path);
    expectChunksAndIndex(avi, {{"00db", data}});
    EXPECT_EQ(avi.bytes.size(), 2048u + 18 + 8 + 16);
}

TEST_F(AviWriterTest, OpenFailureAndBadArgumentsSetTheirErrors) {
    EXPECT_EQ(AviWriter::open((dir / "missing" / "x.avi").c_str()), nullptr);
    EXPECT_EQ(AviWriter::lastError, 2);
    EXPECT_EQ(AviWriter::open(nullptr), nullptr);
    EXPECT_EQ(AviWriter::lastError, 2);

    AviWriter* w = openVideo();
    AviWriter::lastError = 0;
    EXPECT_EQ(w->writeFrame("abc", -1), -1);
    EXPECT_EQ(AviWriter::lastError, 4);
    EXPECT_EQ(w->writeAudio(nullptr, 4), -1);
    // The refused audio must not count towards the total, nor leave a chunk: the closed file below
    // is as long as one without frames.
    EXPECT_EQ(w->audioBytes(), 0);
    ASSERT_EQ(w->close(), 0);
    EXPECT_EQ(AviFileReader(path).bytes.size(), 2056u);
    // A success leaves the last failure in place.
    EXPECT_EQ(AviWriter::lastError, 4);
}

// Numbers outside the table, negative ones included, get the same text as 14 instead of reading
// past its ends.
TEST(AviErrorText, NumbersMapToTheirTexts) {
    EXPECT_STREQ(aviErrorText(0), "AviWriter - No Error");
    EXPECT_STREQ(aviErrorText(1), "AviWriter - AVI file size limit reached");
    EXPECT_STREQ(aviErrorText(5), "AviWriter - Error writing index (file may still be useable)");
    EXPECT_STREQ(aviErrorText(8), "AviWriter - Out of memory (malloc failed)");
    EXPECT_STREQ(aviErrorText(13), "AviWriter - operation needs an index");
    EXPECT_STREQ(aviErrorText(14), "AviWriter - Unkown Error");
    EXPECT_STREQ(aviErrorText(15), "AviWriter - Unkown Error");
    EXPECT_STREQ(aviErrorText(-1), "AviWriter - Unkown Error");
}

// Runs the writer in a child whose file size limit stands in for a full disk. The child reports
// each call's result as one character through a pipe; the parent judges the file it left.
std::string writeUnderFileSizeLimit(const std::string& path, rlim_t limit,
                                    const std::vector<std::vector<uint8_t>>& frames) {
    // The body runs in the forked child, where a failed gtest check would be lost to the parent.
    // Results therefore travel back as text.
    const auto childReport = testing::runUnderFileSizeLimit(limit, [&] {
        std::string report;
        AviWriter* w = AviWriter::open(path.c_str());
        if (!w) _exit(3);
        w->setVideo(16, 16, 30.0, "xvid");
        w->setAudio(0, 44100, 16, 0);
        for (const auto& f : frames) {
            AviWriter::lastError = 0;
            const int r = w->writeFrame(f.data(), int32_t(f.size()));
            // One character per call: '+' for success, otherwise the digit of lastError, which
            // fits one character only up to 9. A space sets the result of close() apart.
            report += r == 0 ? '+' : char('0' + AviWriter::lastError);
        }
        AviWriter::lastError = 0;
        const int r = w->close();
        report += ' ';
        report += r == 0 ? '+' : char('0' + AviWriter::lastError);
        return report;
    });
    return childReport.value_or("child failed");
}

TEST_F(AviWriterTest, FullDiskRefusesTheChunkAndStillClosesIntoAValidFile) {
    const auto a = payload(1000, 1), b = payload(1000, 2), c = payload(1000, 3), d = payload(101, 4);
    // Room for a, b and half of c; then d and the index still fit.
    const rlim_t limit = 2048 + 2 * 1008 + 500;
    // The limit is 4564. a and b end at 4064, and c would need 1008 more, so it fails with error
    // 4. d then takes c's place and ends at 4174, and the index of 8 + 3 * 16 bytes ends at 4230.
    EXPECT_EQ(writeUnderFileSizeLimit(path, limit, {a, b, c, d}), "++4+ +");

    AviFileReader avi(path);
    expectChunksAndIndex(avi, {{"00db", a}, {"00db", b}, {"00db", d}});
    EXPECT_EQ(avi.u32(48), 3u);
    EXPECT_EQ(avi.u32(44), 0x10010u);
    EXPECT_EQ(avi.u32(4), avi.bytes.size() - 8);
}

TEST_F(AviWriterTest, FullDiskAtCloseGivesAFileWithoutIndex) {
    const auto a = payload(1000, 1), b = payload(999, 2);
    // Both frames fit, the idx1 chunk does not.
    const rlim_t limit = 2048 + 1008 + 1008 + 20;
    // The frames end at 4064 and the limit is 4084, but the index needs 8 + 2 * 16 = 40 bytes.
    // close() reports error 5, cuts off the part of the index it had written and leaves the index
    // flag off, so the chunks remain readable by walking movi.
    EXPECT_EQ(writeUnderFileSizeLimit(path, limit, {a, b}), "++ 5");

    AviFileReader avi(path);
    ASSERT_EQ(avi.bytes.size(), 2048u + 1008 + 1008);
    EXPECT_EQ(avi.u32(44), 0x10000u);
    EXPECT_EQ(avi.u32(48), 2u);
    EXPECT_EQ(avi.u32(4), avi.bytes.size() - 8);
    EXPECT_FALSE(avi.hasIdx1());
    const auto chunks = avi.walkMovi();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].offset, 2048u + 1008);
    EXPECT_EQ(chunks[1].size, 999u);
}

}  // namespace
}  // namespace vistrel
