/*
 * Runs the repair command inside the test process on a torn AVI recording, a text file and an
 * empty list, and compares exit codes and both output streams. AviWriter makes the recording that
 * is then torn. The calls share files on disk, so their order counts: what one call repairs is
 * already whole for the next.
 */
#include "avi/AviWriter.h"
#include "cli/ExitCode.h"
#include "cli/RepairCommand.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

// A recording of three frames as a crash leaves it: still open, the last chunk torn.
std::string cutRecording(const TempFolder& folder, const std::string& name) {
    AviWriter* w = AviWriter::open(folder.file(name).c_str());
    w->setVideo(320, 240, 30.0, "xvid");
    w->setAudio(0, 44100, 16, 0);
    const uint8_t frame[40] = {0, 0, 1, 0xB6};
    for (int i = 0; i < 3; ++i) w->writeFrame(frame, sizeof frame, i == 0);
    // Read before close, so these are the bytes of an unfinished recording. Dropping the last 10
    // tears the third frame, which leaves two to keep.
    const std::string bytes = folder.read(name);
    w->close();
    return folder.write(name, bytes.substr(0, bytes.size() - 10));
}

TEST(RepairCommand, ReportsEachFileAndExitsWithTheWorstOutcome) {
    TempFolder folder;
    const std::string cut = cutRecording(folder, "cut.avi");
    const std::string text = folder.write("notes.avi", "just text");

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cli::runRepair({cut}), cli::kExitDone);
    // cut is already whole by now, yet the text file alone makes the call end in kExitFileError.
    EXPECT_EQ(cli::runRepair({cut, text}), cli::kExitFileError);
    EXPECT_EQ(cli::runRepair({}), cli::kExitBadArguments);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(out, cut + ": made whole, 2 frames kept\n" + cut + ": already whole (2 frames), left unchanged\n");
    EXPECT_EQ(err, "vistrel: " + text +
                       ": not repaired, not an AVI file; left unchanged\n"
                       "vistrel: --repair needs the file to repair (see vistrel --help)\n");
    EXPECT_EQ(folder.read("notes.avi"), "just text");
}

}  // namespace
}  // namespace vistrel
