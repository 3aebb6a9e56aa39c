#pragma once

#include <optional>
#include <string>
#include <vector>

#include "camera/DeviceRecord.h"

namespace vistrel::cli {

// The cameras as the camera selection dialog lists them, for the command line.
class CameraList {
public:
    // Starts the camera layer and lists its cameras. On failure prints one line on stderr
    // and returns false.
    bool load();

    const std::vector<DeviceRecord>& cameras() const { return cameras_; }

    // The camera a --camera value names: the exact name, else the one name that matches
    // without regard to case, else a number counting the list from 1, else a network camera's
    // address (ptpip:A.B.C.D[:PORT[:PORT]]), which no listing finds. Without a value, the
    // first camera (the one the dialog preselects). When nothing matches, `problem` (if given)
    // receives why in one line.
    std::optional<DeviceRecord> find(const std::optional<std::string>& wanted, std::string* problem = nullptr) const;

private:
    std::vector<DeviceRecord> cameras_;
};

}  // namespace vistrel::cli
