#pragma once

#include <cstdint>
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
    };

    struct Result {
        Outcome outcome = Outcome::Failed;
        int32_t frames = 0;    // video frames in the file afterwards
        int64_t bytesCut = 0;  // torn or foreign bytes dropped from the end
        std::string message;   // why, when refused or failed
    };

    // A recording still being written (its marker locked by a live process) is refused.
    // `heldMarker`: the caller already holds the recording's marker (a start-up scan). The
    // marker goes once the file is whole.
    static Result repair(const std::string& path, RecordingMarker* heldMarker = nullptr);

    // The outcome in one line for the user: "made whole, 143 frames kept", ...
    static std::string describe(const std::string& path, const Result& result);
};

}  // namespace vistrel
