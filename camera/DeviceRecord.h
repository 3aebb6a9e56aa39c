#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vistrel {

// The SDK's 400-byte description of one camera. The program reads only the first word
// (non-zero for a camera) and the name; the rest belongs to the driver that filled it and
// is handed back unchanged when the camera is opened.
struct DeviceRecord {
    static constexpr int kSize = 400;
    static constexpr int kNameOffset = 8;
    static constexpr int kNameCapacity = 256;

    uint32_t deviceId = 0;  // 0: no camera
    uint32_t driverId = 0;  // which driver of the SDK layer serves this camera
    char deviceName[kNameCapacity] = {};
    uint8_t driverData[kSize - kNameOffset - kNameCapacity] = {};

    uint32_t firstWord() const { return deviceId; }
    // Never reads past the name field, even when the driver left it unterminated.
    std::string name() const { return std::string(deviceName, strnlen(deviceName, sizeof deviceName)); }
    void setName(const std::string& text) {
        std::memset(deviceName, 0, sizeof deviceName);
        std::memcpy(deviceName, text.data(), text.size() < sizeof deviceName ? text.size() : sizeof deviceName - 1);
    }
    void clear() { *this = DeviceRecord{}; }
};

static_assert(sizeof(DeviceRecord) == DeviceRecord::kSize);
static_assert(offsetof(DeviceRecord, deviceName) == DeviceRecord::kNameOffset);

}  // namespace vistrel
