/*
 * Gives recordings left open another chance to become playable and settles what is left to tell
 * the user. The folder step first clears stale repair copies, then takes the abandoned markers one
 * by one; the single-file step must claim the recording before it may touch it. Both pass the
 * claimed marker to AviRepair::repair and let settleMarker decide from the outcome whether the
 * marker goes and a note is written.
 */
#include "avi/RecordingRecovery.h"

#include "avi/FolderWalk.h"
#include "avi/RecordingMarker.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

namespace vistrel {

namespace {

using Outcome = AviRepair::Outcome;

// Only ENOENT counts as gone: after a permission or I/O error the file may still be there. lstat
// does not follow links, so a dangling link counts as present.
bool fileIsGone(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool writeNote(const std::string& recordingPath, const AviRepair::Result& result) {
    std::ofstream note(RecordingRecovery::notePathFor(recordingPath), std::ios::trunc);
    note << "Vistrel found this recording left open by a crash, a kill or a power cut, and could not\n"
            "make it whole:\n\n"
         << AviRepair::describe(recordingPath, result)
         << "\n\nThe file itself was not changed. Once the cause is dealt with, try again with\n"
            "    vistrel --repair FILE\n"
            "This note can be deleted.\n";
    // Closing flushes the buffer, so a full disk shows in the stream state tested next.
    note.close();
    return bool(note);
}

// A marker whose recording could not be made whole is reported once: it goes, and a note
// beside the file keeps the news. A file that is gone needs no note. A stopped repair keeps
// its marker, so the next start tries again.
void settleMarker(RecordingMarker& marker, const AviRepair::Result& result) {
    if (RecordingRecovery::isWhole(result) || result.outcome == Outcome::Cancelled) return;
    // If the note cannot be written, the marker stays, so the news is not lost.
    if (fileIsGone(marker.recordingPath()) || writeNote(marker.recordingPath(), result)) marker.remove();
}

AviRepair::Progress progressFor(const std::string& path, const RecordingRecovery::Progress& progress) {
    if (!progress) return {};
    // Holds the caller's callback by reference, so it must not outlive the repair call; the path
    // is copied.
    return [&progress, path](int64_t done, int64_t total) { return progress(path, done, total); };
}

}  // namespace

bool RecordingRecovery::isWhole(const AviRepair::Result& result) {
    return result.outcome == Outcome::Repaired || result.outcome == Outcome::AlreadyWhole;
}

std::string RecordingRecovery::notePathFor(const std::string& recordingPath) {
    return recordingPath + ".unrepaired.txt";
}

std::vector<RecordingRecovery::Item> RecordingRecovery::recoverFolder(const std::string& folder, int depth,
                                                                      const Progress& progress) {
    walkRegularFiles(folder, depth,
                     [](const std::string& path, const std::string& name) { AviRepair::removeStaleCopy(path, name); });
    std::vector<Item> items;
    for (const auto& marker : RecordingMarker::findAbandoned(folder, depth)) {
        const std::string& path = marker->recordingPath();
        AviRepair::Result result = AviRepair::repair(path, marker.get(), progressFor(path, progress));
        settleMarker(*marker, result);
        const bool stopped = result.outcome == Outcome::Cancelled;
        items.push_back({path, std::move(result)});
        if (stopped) break;
    }
    return items;
}

AviRepair::Result RecordingRecovery::recoverFile(const std::string& path, const Progress& progress) {
    std::unique_ptr<RecordingMarker> marker;
    if (!RecordingMarker::claim(path, marker)) return {Outcome::Refused, 0, 0, "it is still being recorded"};
    AviRepair::Result result = AviRepair::repair(path, marker.get(), progressFor(path, progress));
    // A claim can succeed without handing over a marker; then no note is written and the caller
    // has just the result.
    if (marker) settleMarker(*marker, result);
    return result;
}

}  // namespace vistrel
