#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vistrel {

class RecordingMarker;

// Makes a recording of ours whole again after a crash, a kill or a power cut: walks its
// chunks, stops at the first torn one, cuts it off and writes the index and the final header
// exactly as a normal close would. The result is written under a temporary name beside the
// file and renamed over it only when complete, so the original is never made worse.
class AviRepair {
public:
    enum class Outcome {
        Repaired,      // the file now ends with its index and final header
        AlreadyWhole,  // closed normally before: left as it was
        Refused,       // not an AVI, or not one of ours: left as it was
        Failed,        // could not read or write: left as it was
        Cancelled,     // stopped on request before it was done: left as it was
    };

    // Told how far the copy has come, in bytes of the bytes to copy; returning false stops the
    // repair, and the copy made so far goes.
    using Progress = std::function<bool(int64_t done, int64_t total)>;

    struct Result {
        Outcome outcome = Outcome::Failed;
        int32_t frames = 0;    // video frames in the file afterwards
        int64_t bytesCut = 0;  // torn or foreign bytes dropped from the end
        std::string message;   // why, when refused or failed
    };

    // A recording still being written (its marker locked by a live process) is refused.
    // `heldMarker`: the caller already holds the recording's marker (a start-up scan). The
    // marker goes once the file is whole.
    static Result repair(const std::string& path, RecordingMarker* heldMarker = nullptr, const Progress& progress = {});

    // The copy is written as ".NAME.avi.repair-XXXXXX" beside the file and locked while it is
    // written. Removes the copy at `path` (file name `name`) when it is one of those and its
    // repair has ended without finishing (a crash, a kill); true when it went.
    static bool removeStaleCopy(const std::string& path, const std::string& name);

    // The name pattern (for mkostemp) of a copy of `path` being written beside it.
    static std::string copyPattern(const std::string& path);

    // The outcome in one line for the user: "made whole, 143 frames kept", ...
    static std::string describe(const std::string& path, const Result& result);
};

}  // namespace vistrel
