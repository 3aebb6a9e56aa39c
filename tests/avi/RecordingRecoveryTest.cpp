/*
 * Checks how abandoned recordings are found and repaired. cutRecording builds a torn file with a
 * marker beside it; recoverFolder then looks for markers in a folder, and recoverFile takes one
 * path. The tests look at the outcome, at the repaired index and at what remains in the folder:
 * hidden markers and repair copies should be gone, except after a cancelled repair, whose marker
 * lets the next run try again.
 */
#include "avi/AviWriter.h"
#include "avi/RecordingMarker.h"
#include "avi/RecordingRecovery.h"
#include "tests/avi/AviFileReader.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using Outcome = AviRepair::Outcome;

// A recording cut by a crash: `frames` frames of `frameBytes` each, the last one torn, and a
// marker nobody holds.
void cutRecording(const std::string& path, int frames, size_t frameBytes = 64) {
    // frameBytes has to exceed 10, so that the cut below stays inside the last frame and the start
    // bytes fit.
    AviWriter* w = AviWriter::open(path.c_str());
    ASSERT_NE(w, nullptr);
    w->setVideo(320, 240, 30.0, "xvid");
    w->setAudio(0, 44100, 16, 0);
    std::vector<uint8_t> frame(frameBytes, 0x5A);
    for (int i = 0; i < frames; ++i) {
        const uint8_t start[] = {0, 0, 1, 0xB6, uint8_t(i == 0 ? 0x10 : 0x50)};
        std::copy(std::begin(start), std::end(start), frame.begin());
        ASSERT_EQ(w->writeFrame(frame.data(), int32_t(frame.size()), i == 0), 0);
    }
    // Measured before close() appends the index, so the size is the end of the last frame. Cutting
    // to size - 10 removes the index and 10 bytes of that frame: three frames of 64 end at 2048 +
    // 3 * 72 = 2264, the file is cut to 2254, and the third chunk still announces 64 bytes with 54
    // there.
    const uintmax_t size = fs::file_size(path);
    ASSERT_EQ(w->close(), 0);
    fs::resize_file(path, size - 10);
    std::ofstream(RecordingMarker::markerPathFor(path)) << "12345\n";
}

// Markers and unfinished repair copies have names starting with a dot, so an empty result means
// neither was left. Notes are not hidden and do not show up here.
std::vector<std::string> hiddenEntries(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path()))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

// Keyed by bare file name, so the checks do not depend on the order in which the folder was
// searched.
std::map<std::string, Outcome> outcomes(const std::vector<RecordingRecovery::Item>& items) {
    std::map<std::string, Outcome> out;
    for (const auto& item : items) out[fs::path(item.path).filename().string()] = item.result.outcome;
    return out;
}

TEST(RecordingRecovery, EachAbandonedRecordingIsReportedOnceAndWhatCannotBeRepairedGetsANote) {
    TempFolder folder;
    cutRecording(folder.file("cut.avi"), 3);
    struct Case {
        const char* name;
        const char* contents;  // nullptr: the file is gone, only its marker is left
        Outcome outcome;
        bool note;
    };
    const Case cases[] = {
        {"gone.avi", nullptr, Outcome::Failed, false},
        {"empty.avi", "", Outcome::Refused, true},
        {"text.avi", "not a recording at all", Outcome::Refused, true},
    };
    for (const Case& c : cases) {
        if (c.contents) folder.write(c.name, c.contents);
        std::ofstream(RecordingMarker::markerPathFor(folder.file(c.name))) << "12345\n";
    }

    const auto first = outcomes(RecordingRecovery::recoverFolder(folder.path(), 0));
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first.at("cut.avi"), Outcome::Repaired);
    // Two of the three frames are indexed; the torn one is dropped.
    EXPECT_EQ(testing::AviFileReader(folder.file("cut.avi")).index().size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first.at(c.name), c.outcome);
        const std::string note = RecordingRecovery::notePathFor(folder.file(c.name));
        EXPECT_EQ(fs::exists(note), c.note);
        if (c.note) {
            EXPECT_NE(folder.read(fs::path(note).filename()).find(folder.file(c.name) + ": not repaired"),
                      std::string::npos);
            EXPECT_EQ(folder.read(c.name), c.contents);  // the file itself untouched
        }
    }
    EXPECT_TRUE(hiddenEntries(folder).empty());  // no marker left behind
    // With the markers gone a second run finds nothing, so a file that cannot be repaired is not
    // reported at each start.
    EXPECT_TRUE(RecordingRecovery::recoverFolder(folder.path(), 0).empty());
}

TEST(RecordingRecovery, CopiesOfRepairsThatNeverFinishedAreRemovedButNotOneStillBeingWritten) {
    TempFolder folder;
    const std::string stale = folder.write(".cut.avi.repair-a1B2c3", std::string(4096, 'x'));
    const std::string live = folder.write(".other.avi.repair-Zz9Yy8", std::string(4096, 'y'));
    // Each name misses the pattern of a repair copy in one way: seven characters after "repair-"
    // instead of six, no leading dot, or another suffix.
    const std::string lookalikes[] = {folder.write(".cut.avi.repair-toolong", "z"),
                                      folder.write("cut.avi.repair-a1B2c3", "z"),
                                      folder.write(".cut.avi.recording-x", "z")};
    // flock locks belong to the open file description, so this one also blocks a lock attempted
    // through a separate open in the same process.
    const int held = ::open(live.c_str(), O_RDWR);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a repair running in another process holds it

    EXPECT_TRUE(RecordingRecovery::recoverFolder(folder.path(), 0).empty());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    for (const std::string& path : lookalikes) EXPECT_TRUE(fs::exists(path)) << path;
    ::close(held);
}

TEST(RecordingRecovery, AStoppedRepairLeavesTheFileAndItsMarkerAsTheyWereAndNoCopy) {
    TempFolder folder;
    const std::string path = folder.file("long.avi");
    cutRecording(path, 40, 1 << 20);  // over two progress steps of copying
    const std::string before = folder.read("long.avi");

    std::vector<std::pair<int64_t, int64_t>> reports;
    // Returning false stops the repair. The report with done at 0 lets it go on, and the first one
    // with bytes copied cancels it, so at least two reports must arrive and the last lies strictly
    // between 0 and total.
    auto stopMidway = [&](const std::string& file, int64_t done, int64_t total) {
        EXPECT_EQ(file, path);
        reports.emplace_back(done, total);
        return done == 0;
    };
    const auto items = RecordingRecovery::recoverFolder(folder.path(), 0, stopMidway);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].result.outcome, Outcome::Cancelled);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_GT(reports.back().first, 0);
    EXPECT_LT(reports.back().first, reports.back().second);
    // A plain comparison, since EXPECT_EQ would print both strings of about 40 MiB on a mismatch.
    EXPECT_TRUE(folder.read("long.avi") == before);
    EXPECT_EQ(hiddenEntries(folder), std::vector<std::string>{".long.avi.recording"});

    // Starting at -1 and 0 makes the later equality fail if no progress was ever reported.
    int64_t lastDone = -1, total = 0;
    const auto again =
        RecordingRecovery::recoverFolder(folder.path(), 0, [&](const std::string&, int64_t d, int64_t t) {
            EXPECT_GE(d, lastDone);
            lastDone = d;
            total = t;
            return true;
        });
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].result.outcome, Outcome::Repaired);
    EXPECT_EQ(lastDone, total);
    // 39 of the 40 frames survive, as the last one was torn.
    EXPECT_EQ(testing::AviFileReader(path).index().size(), 39u);
    EXPECT_TRUE(hiddenEntries(folder).empty());
}

// recoverFile follows the folder search's rule: a refused file loses its marker and gains a note.
// A file without a marker is refused as well but gets no note, so the later folder run has nothing
// to report.
TEST(RecordingRecovery, ARecordingNamedByHandThatCannotBeRepairedHasItsMarkerPutAsideToo) {
    TempFolder folder;
    const std::string path = folder.write("text.avi", "not a recording");
    std::ofstream(RecordingMarker::markerPathFor(path)) << "12345\n";
    const std::string plain = folder.write("plain.avi", "no marker either");

    EXPECT_EQ(RecordingRecovery::recoverFile(path).outcome, Outcome::Refused);
    EXPECT_TRUE(fs::exists(RecordingRecovery::notePathFor(path)));
    EXPECT_EQ(RecordingRecovery::recoverFile(plain).outcome, Outcome::Refused);
    EXPECT_FALSE(fs::exists(RecordingRecovery::notePathFor(plain)));  // nothing to put aside: no note
    EXPECT_TRUE(hiddenEntries(folder).empty());
    EXPECT_TRUE(RecordingRecovery::recoverFolder(folder.path(), 0).empty());
}

}  // namespace
}  // namespace vistrel
