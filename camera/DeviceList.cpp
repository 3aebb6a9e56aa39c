/*
 * Walks the SDK's device enumeration into a list of records, releasing the enumeration on the
 * paths that follow a successful reset.
 */
#include "camera/DeviceList.h"

#include "camera/sdk/CameraSdk.h"

namespace vistrel {

uint32_t enumerateDevices(std::vector<DeviceRecord>& cameras, uint32_t* reportedCount) {
    cameras.clear();
    if (reportedCount) *reportedCount = 0;

    // Every result is tested as a whole here: even an informational code ends the listing.
    CdHandle enumeration = 0;
    uint32_t result = CDEnumDeviceReset(kCdDeviceKindCamera, &enumeration);
    if (result != 0) return result;

    uint32_t count = 0;
    result = CDGetDeviceCount(enumeration, &count);
    if (result != 0) {
        CDEnumDeviceRelease(enumeration);
        return result;
    }
    for (uint32_t i = 0; i < count; ++i) {
        DeviceRecord record;
        if (CDEnumDeviceNext(enumeration, &record) == 0) cameras.push_back(record);
    }
    // A failed release discards the records already fetched; `reportedCount` is still 0 then, as
    // it is set after this check.
    result = CDEnumDeviceRelease(enumeration);
    if (result != 0) {
        cameras.clear();
        return result;
    }
    if (reportedCount) *reportedCount = count;
    return 0;
}

}  // namespace vistrel
