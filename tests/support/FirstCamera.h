#pragma once

#include <vector>

#include "camera/DeviceList.h"
#include "camera/DeviceRecord.h"

namespace vistrel::test {

// What the camera selection dialog gives when exactly one camera is listed: the first one,
// or an all-zero record when the list is empty or cannot be read.
inline DeviceRecord firstListedCamera() {
    std::vector<DeviceRecord> cameras;
    if (enumerateDevices(cameras) != 0 || cameras.empty()) return DeviceRecord{};
    return cameras.front();
}

}  // namespace vistrel::test
