#pragma once

#include "avi/AviRepair.h"

#include <string>
#include <vector>

namespace vistrel {

class RecordingMarker;

// What is done about recordings that a crash, a kill or a power cut left open, shared by the
// window's start-up and `--repair`: each is made whole; one that cannot be (its file gone,
// empty, not ours, unreadable) is reported once and its marker put out of the way, with a
// visible note "NAME.avi.unrepaired.txt" beside the file when the file is still there.
class RecordingRecovery {
public:
    struct Item {
        std::string path;  // the recording
        AviRepair::Result result;
    };

    // Told which recording is being copied and how far; returning false stops the whole step.
    using Progress = std::function<bool(const std::string& path, int64_t done, int64_t total)>;

    // The start-up step for the output `folder` and its subfolders down to `depth` levels:
    // copies left by repairs that never finished go, then every abandoned recording is
    // repaired. A stopped step leaves the recordings it did not finish for the next start.
    static std::vector<Item> recoverFolder(const std::string& folder, int depth, const Progress& progress = {});

    // One recording named by the user.
    static AviRepair::Result recoverFile(const std::string& path, const Progress& progress = {});

    static bool isWhole(const AviRepair::Result& result);

    // The note left beside a recording that could not be made whole.
    static std::string notePathFor(const std::string& recordingPath);
};

}  // namespace vistrel
