/*
 * Checks that AviRepair turns a cut-off recording into the same bytes a normal close would give,
 * and that it leaves finished and foreign files alone. Generated frames go through AviWriter; a
 * test then copies the growing file, damages a closed one or lets a child process end without
 * closing, and runs the repair on the outcome. closedRecording() supplies the bytes to compare
 * with, which works because frame() and openRecording() give the same input each time. The last
 * tests cover how RecordingMarker tells a recording in progress from an abandoned one.
 */
#include "avi/AviRepair.h"
#include "avi/AviWriter.h"
#include "avi/RecordingMarker.h"
#include "tests/avi/AviFileReader.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using Outcome = AviRepair::Outcome;

// Frame i as XviD would start it: a picture start code whose coding type says key (every
// fifth) or predicted, then bytes that differ per frame; odd and even lengths alternate.
std::vector<uint8_t> frame(int i) {
    // Lengths run from 20 to 319, so the five start bytes fit in every frame: frame 0 has 20
    // bytes, frame 1 has 57, frame 2 has 94. The odd ones make the writer add a pad byte.
    std::vector<uint8_t> data(size_t(20 + (i * 37) % 300));
    for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(i * 11 + k * 3);
    const uint8_t start[] = {0, 0, 1, 0xB6, uint8_t(i % 5 == 0 ? 0x10 : 0x50)};
    std::copy(std::begin(start), std::end(start), data.begin());
    return data;
}
bool isKey(int i) { return i % 5 == 0; }

// Writes the frames from `from` up to but not including `to`. A failed ASSERT leaves only this
// helper; the calling test carries on.
void writeFrames(AviWriter* w, int from, int to) {
    for (int i = from; i < to; ++i) {
        const auto data = frame(i);
        ASSERT_EQ(w->writeFrame(data.data(), int32_t(data.size()), isKey(i)), 0);
    }
}

// Live, abandoned and reference recordings all use these settings, since a byte-for-byte
// comparison would fail on any difference in the header.
AviWriter* openRecording(const std::string& path) {
    AviWriter* w = AviWriter::open(path.c_str());
    if (w) {
        w->setVideo(320, 240, 30.0, "xvid");
        w->setAudio(0, 44100, 16, 0);
    }
    return w;
}

// What a normal close writes for the first `frames` frames.
std::string closedRecording(const TempFolder& folder, int frames) {
    // The reference file is made anew on each call, so a test that needs an earlier one must keep
    // the returned bytes.
    const std::string path = folder.file("reference.avi");
    fs::remove(path);
    AviWriter* w = openRecording(path);
    writeFrames(w, 0, frames);
    EXPECT_EQ(w->close(), 0);
    return folder.read("reference.avi");
}

// Sorted because directory iteration has no defined order.
std::vector<std::string> folderEntries(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AviRepair, ACutAtAnyByteBecomesWhatACloseWouldHaveWrittenForTheWholeChunks) {
    TempFolder folder;
    const std::string live = folder.file("live.avi");
    AviWriter* w = openRecording(live);
    constexpr int kFrames = 60;
    writeFrames(w, 0, kFrames);
    // The writer is still open: this is the file as a crash would leave it.
    const std::string grown = folder.read("live.avi");
    // chunkEnds[n] is the file size after n whole frames: an 8-byte header plus the data rounded
    // up to an even length. It starts 2048, 2076 (8 + 20), 2142 (8 + 57 + 1 pad).
    std::vector<size_t> chunkEnds{2048};
    for (int i = 0; i < kFrames; ++i) chunkEnds.push_back(chunkEnds.back() + 8 + (frame(i).size() + 1) / 2 * 2);
    ASSERT_EQ(grown.size(), chunkEnds.back());

    // Besides the bare header and the full file, the cuts fall just before, on and just after a
    // chunk's end. Frame 29 has an odd length, so the cut at chunkEnds[30] - 1 loses nothing but
    // its pad byte, and the frame still counts as incomplete. The fixed seed keeps the random cuts
    // the same on every run.
    std::vector<size_t> cuts{2048, 2049, grown.size()};
    for (size_t end : {chunkEnds[1], chunkEnds[7], chunkEnds[30]}) cuts.insert(cuts.end(), {end - 1, end, end + 3});
    std::mt19937 random(13);
    for (int k = 0; k < 12; ++k) cuts.push_back(2048 + random() % (grown.size() - 2048));

    for (const size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // upper_bound finds the first end beyond the cut, so one less is the number of whole
        // frames. A cut at 2076 gives 1; a cut at 2075 gives 0, with 27 bytes to cut off.
        const int whole = int(std::upper_bound(chunkEnds.begin(), chunkEnds.end(), cut) - chunkEnds.begin()) - 1;
        const std::string cutFile = folder.write("cut.avi", grown.substr(0, cut));
        const AviRepair::Result result = AviRepair::repair(cutFile);
        EXPECT_EQ(result.outcome, Outcome::Repaired);
        EXPECT_EQ(result.frames, whole);
        EXPECT_EQ(result.bytesCut, int64_t(cut - chunkEnds[size_t(whole)]));
        EXPECT_TRUE(folder.read("cut.avi") == closedRecording(folder, whole)) << "differs from a normal close";
        // Repairing again changes nothing.
        EXPECT_EQ(AviRepair::repair(cutFile).outcome, Outcome::AlreadyWhole);
    }
    // The live file's marker is still there because its writer is open. The repairs of cut.avi
    // must leave neither a marker nor a temporary file.
    EXPECT_EQ(folderEntries(folder),
              (std::vector<std::string>{".live.avi.recording", "cut.avi", "live.avi", "reference.avi"}));
    ASSERT_EQ(w->close(), 0);
}

TEST(AviRepair, AWholeFileIsLeftAsItIs) {
    TempFolder folder;
    const std::string before = closedRecording(folder, 12);
    struct stat statBefore;
    ASSERT_EQ(::stat(folder.file("reference.avi").c_str(), &statBefore), 0);
    const AviRepair::Result result = AviRepair::repair(folder.file("reference.avi"));
    EXPECT_EQ(result.outcome, Outcome::AlreadyWhole);
    EXPECT_EQ(result.frames, 12);
    EXPECT_TRUE(folder.read("reference.avi") == before);
    struct stat statAfter;
    ASSERT_EQ(::stat(folder.file("reference.avi").c_str(), &statAfter), 0);
    // The inode number also reveals a file replaced by an identical copy, which comparing the
    // bytes cannot.
    EXPECT_EQ(statAfter.st_ino, statBefore.st_ino);  // not even rewritten
    EXPECT_EQ(AviRepair::describe("x.avi", result), "x.avi: already whole (12 frames), left unchanged");
}

TEST(AviRepair, FilesThatAreNotOurRecordingsAreRefusedAndLeftUntouched) {
    TempFolder folder;
    std::string ours = closedRecording(folder, 3);
    std::string foreignAvi = ours;
    // Bytes 16 to 19 hold the size of the header list. The explicit length is needed because the
    // literal contains zero bytes, where a plain conversion would stop.
    foreignAvi.replace(16, 4, std::string("\x10\x01\0\0", 4));  // a header list of another layout
    std::string oldCrash = ours;
    std::fill(oldCrash.begin(), oldCrash.begin() + 2048, '\0');  // how a crash used to leave a file
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // Each case gives the file's bytes and a part of the reason the refusal must contain.
    const Case cases[] = {
        {"empty.avi", "", "not an AVI file"},
        {"notes.avi", "hello, this is text and no video at all", "not an AVI file"},
        {"sound.avi", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(4000, 'x'), "not an AVI file"},
        {"zero-header.avi", oldCrash, "not an AVI file"},
        {"short.avi", ours.substr(0, 1000), "too short for a Vistrel recording"},
        {"foreign.avi", foreignAvi, "not a Vistrel recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(c.name, c.bytes);
        const AviRepair::Result result = AviRepair::repair(path);
        EXPECT_EQ(result.outcome, Outcome::Refused);
        EXPECT_NE(result.message.find(c.why), std::string::npos) << result.message;
        EXPECT_TRUE(folder.read(c.name) == c.bytes);
        EXPECT_NE(AviRepair::describe(path, result).find("left unchanged"), std::string::npos);
    }
    // A path that exists but is no recording is refused, whereas one that cannot be opened at all
    // counts as failed and carries the system's error text.
    EXPECT_EQ(AviRepair::repair(folder.path()).outcome, Outcome::Refused);  // a folder
    const AviRepair::Result missing = AviRepair::repair(folder.file("missing.avi"));
    EXPECT_EQ(missing.outcome, Outcome::Failed);
    EXPECT_NE(missing.message.find("No such file"), std::string::npos) << missing.message;
    // No temporary file is left behind by any of them.
    EXPECT_EQ(folderEntries(folder).size(), std::size(cases) + 1);
}

// Each round takes a cut copy of a closed recording and overwrites up to four bytes. At least the
// last byte is always missing, so the first repair may answer Refused or Repaired but not
// AlreadyWhole.
TEST(AviRepair, DamagedBytesAnywhereGiveAWholeFileOrARefusalNeverACrash) {
    TempFolder folder;
    const std::string good = closedRecording(folder, 20);
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good.substr(0, 2048 + random() % (good.size() - 2048));
        for (int k = 0; k < 4; ++k) {
            // Mostly the chunk headers and sizes, sometimes the header area.
            const size_t at = round % 3 == 0 ? random() % 2048 : 2048 + random() % (bytes.size() - 2048 + 1);
            // The + 1 above avoids a modulo by zero when only the 2048 header bytes remain; it can
            // also pick the position just past the end, which is skipped here.
            if (at < bytes.size()) bytes[at] = char(random());
        }
        const std::string path = folder.write("damaged.avi", bytes);
        const AviRepair::Result result = AviRepair::repair(path);
        SCOPED_TRACE("round " + std::to_string(round));
        if (result.outcome == Outcome::Refused) {
            EXPECT_TRUE(folder.read("damaged.avi") == bytes);
            continue;
        }
        ASSERT_EQ(result.outcome, Outcome::Repaired) << result.message;
        // Whatever survived is laid out as a close lays it out: chunks, then the index of all of them.
        const testing::AviFileReader avi(path);
        const auto chunks = avi.walkMovi();
        EXPECT_TRUE(avi.hasIdx1());
        // This also catches a walk that misses the list's end, as its extra entry would make the
        // chunks outnumber the index.
        EXPECT_EQ(avi.index().size(), chunks.size());
        // The RIFF size leaves out its own 8-byte header: a file of 1000 bytes stores 992.
        EXPECT_EQ(avi.u32(4) + 8, avi.bytes.size());
        EXPECT_EQ(AviRepair::repair(path).outcome, Outcome::AlreadyWhole);
    }
}

TEST(AviRepair, ARecordingStillBeingWrittenIsRefused) {
    TempFolder folder;
    const std::string path = folder.file("busy.avi");
    AviWriter* w = openRecording(path);
    writeFrames(w, 0, 4);
    const AviRepair::Result result = AviRepair::repair(path);
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_EQ(result.message, "it is still being recorded");
    // The recording has a marker, but its writer is alive, so a scan must not take it for
    // abandoned.
    EXPECT_TRUE(RecordingMarker::findAbandoned(folder.path(), 0).empty());
    ASSERT_EQ(w->close(), 0);
    EXPECT_FALSE(fs::exists(RecordingMarker::markerPathFor(path)));  // gone at close
}

// A child process opens a recording in `sub`, writes frames and ends without closing it.
void abandonRecording(const std::string& path, int frames) {
    // A real process end is needed here: within the test process the writer would still be alive
    // and the recording would count as busy.
    const pid_t pid = ::fork();
    if (pid == 0) {
        AviWriter* w = openRecording(path);
        for (int i = 0; w && i < frames; ++i) {
            const auto data = frame(i);
            w->writeFrame(data.data(), int32_t(data.size()), isKey(i));
        }
        // _exit skips destructors and exit handlers, so nothing closes the recording on the way
        // out and the child does not run on into the remaining tests. The exit code tells the
        // parent whether the file could be opened.
        _exit(w ? 0 : 1);
    }
    // Waiting makes sure that the child is gone before the caller scans for its marker.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(AviRepair, AbandonedRecordingsAreFoundByTheirMarkersAndRepaired) {
    TempFolder folder;
    fs::create_directories(folder.file("2026/12"));
    abandonRecording(folder.file("top.avi"), 7);
    abandonRecording(folder.file("2026/12/deep.avi"), 9);

    // The second argument limits how deep the scan goes: 0 sees only top.avi, while 2 reaches
    // through 2026 and 12 to deep.avi.
    EXPECT_EQ(RecordingMarker::findAbandoned(folder.path(), 0).size(), 1u);
    // The trailing slash must not show up doubled in the paths compared below.
    auto found = RecordingMarker::findAbandoned(folder.path() + "/", 2);
    ASSERT_EQ(found.size(), 2u);
    // The scan's order is not relied on; sorted by path, "2026/..." comes before "top.avi".
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a->recordingPath() < b->recordingPath(); });
    EXPECT_EQ(found[0]->recordingPath(), folder.file("2026/12/deep.avi"));
    EXPECT_EQ(found[1]->recordingPath(), folder.file("top.avi"));
    // Held by this scan: a second one (another start-up) does not get them.
    EXPECT_TRUE(RecordingMarker::findAbandoned(folder.path(), 2).empty());

    for (auto& marker : found) {
        // The marker held by this scan is handed over with the path, and its file must be gone
        // after the repair even though the marker object still exists.
        const AviRepair::Result result = AviRepair::repair(marker->recordingPath(), marker.get());
        EXPECT_EQ(result.outcome, Outcome::Repaired);
        EXPECT_EQ(result.frames, marker->recordingPath().find("deep") != std::string::npos ? 9 : 7);
        EXPECT_FALSE(fs::exists(RecordingMarker::markerPathFor(marker->recordingPath())));
    }
    // Lets go of the markers first, so that the empty result of the last scan cannot come from
    // their still being held.
    found.clear();
    EXPECT_TRUE(folder.read("top.avi") == closedRecording(folder, 7));
    EXPECT_TRUE(RecordingMarker::findAbandoned(folder.path(), 2).empty());
}

}  // namespace
}  // namespace vistrel
