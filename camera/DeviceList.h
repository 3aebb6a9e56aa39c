#pragma once

#include <cstdint>
#include <vector>

#include "camera/DeviceRecord.h"

namespace vistrel {

// Lists the cameras the SDK finds, in enumeration order, for the camera selection dialog.
// Returns 0, or the whole 32-bit code of the first failing enumeration call; on failure the
// list is empty and the caller shows the camera error report. `reportedCount` receives the
// count the SDK gave: the dialog shows "(None)" when it is 0 and accepts at once when it is 1.
// A camera whose record cannot be fetched is left out, so the list may be shorter.
uint32_t enumerateDevices(std::vector<DeviceRecord>& cameras, uint32_t* reportedCount = nullptr);

}  // namespace vistrel
