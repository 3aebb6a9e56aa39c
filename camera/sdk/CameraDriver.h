#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/DeviceRecord.h"
#include "camera/sdk/CameraSdk.h"

namespace vistrel {

// One opened camera as a driver serves it. The SDK layer calls it under its own lock for
// each handle, so a source sees one call at a time except for termViewfinder, which may
// overlap a picture callback in flight and must wait for it.
class CameraSource {
public:
    virtual ~CameraSource() = default;

    virtual CdResult lockUI() = 0;
    virtual CdResult unlockUI() = 0;
    virtual CdResult setEventCallback(CdEventCallback callback, CdContext context) = 0;  // null: none
    virtual CdResult volumes(std::vector<CdVolumeInfo>& list) = 0;
    virtual CdResult propertyData(uint32_t id, uint32_t& size, void* buffer) = 0;
    virtual CdResult enterReleaseControl(CdReleaseCallback callback, CdContext context) = 0;
    virtual CdResult exitReleaseControl() = 0;
    virtual CdResult maximumZoom(uint32_t& opticalMax, uint32_t& maxPosition) = 0;
    virtual CdResult setZoom(uint32_t position) = 0;
    virtual CdResult zoomFocalLength(uint32_t position, uint32_t& tenthsOfMm) {
        (void)position;
        (void)tenthsOfMm;
        return kCdNotSupported;
    }
    // The camera's controls; a camera without any answers an empty list.
    virtual CdResult controls(std::vector<CdControl>& list) {
        list.clear();
        return kCdOk;
    }
    // Sets one control and reports it as the camera shows it afterwards (see CDSetControl).
    virtual CdResult setControl(const std::string& name, const std::string& value, CdControl& reported) {
        (void)name;
        (void)value;
        (void)reported;
        return kCdNotSupported;
    }
    virtual CdResult startViewfinder(uint32_t format, CdViewfinderCallback callback, CdContext context) = 0;
    virtual CdResult autoFunctions(uint32_t functions) = 0;
    virtual CdResult termViewfinder() = 0;
    // Called before the source is destroyed; ends every thread the source runs.
    virtual CdResult close() = 0;
};

// A family of cameras. listDevices fills records whose driverId the layer sets afterwards;
// open receives such a record back unchanged.
class CameraDriver {
public:
    virtual ~CameraDriver() = default;
    virtual CdResult listDevices(std::vector<DeviceRecord>& devices) = 0;
    virtual CdResult open(const DeviceRecord& record, std::unique_ptr<CameraSource>& source) = 0;
    // A camera that no listing finds, named by its network address: fills the record that
    // open() takes, or answers kCdNotSupported when the address is not one this driver serves.
    virtual CdResult describeAddress(const std::string& address, DeviceRecord& record) {
        (void)address;
        (void)record;
        return kCdNotSupported;
    }
};

// Adds a driver whose cameras are listed before the simulated camera's. The real-camera
// driver comes in through here from the executable, so that this library never links libgphoto2.
void registerCameraDriver(std::unique_ptr<CameraDriver> driver);

}  // namespace vistrel
