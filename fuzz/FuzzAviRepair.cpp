// A file of any bytes handed to the repair: it is either left byte for byte as it was, or made
// into a whole recording of its own kind (an AVI; an MP4 or Matroska file by its first bytes)
// that a second repair leaves alone.
#include "avi/AviRepair.h"
#include "avi/ContainerRemux.h"
#include "fuzz/FuzzFile.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzFile file("cut.avi");
    file.write(data, size);
    const std::string before(reinterpret_cast<const char*>(data), size);

    const AviRepair::Result result = AviRepair::repair(file.path());
    const std::string after = fuzz::fileBytes(file.path());
    if (result.outcome != AviRepair::Outcome::Repaired) {
        fuzz::require(after == before, "a file the repair did not take was changed");
        fuzz::require(result.outcome == AviRepair::Outcome::AlreadyWhole || !result.message.empty(),
                      "a refusal or failure gives no reason");
        return 0;
    }
    fuzz::require(result.frames >= 0, "a repaired file counts negative frames");
    const auto kindOf = [](const std::string& bytes) {
        return ContainerRemux::kindOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    const ContainerRemux::Kind kind = kindOf(before);
    if (kind == ContainerRemux::Kind::None)
        fuzz::require(after.compare(0, 4, "RIFF") == 0 && after.compare(8, 4, "AVI ") == 0,
                      "a repaired file is not an AVI");
    else
        fuzz::require(kindOf(after) == kind, "a repaired MP4 or Matroska file is of another kind");
    const AviRepair::Result again = AviRepair::repair(file.path());
    fuzz::require(again.outcome == AviRepair::Outcome::AlreadyWhole, "a repaired file is not whole");
    fuzz::require(again.frames == result.frames, "a second look counts other frames");
    fuzz::require(fuzz::fileBytes(file.path()) == after, "repairing a whole file changed it");
    return 0;
}
