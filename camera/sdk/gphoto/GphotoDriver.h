#pragma once

#include <memory>

#include "camera/sdk/CameraDriver.h"
#include "camera/sdk/gphoto/GphotoCalls.h"

namespace vistrel {

// Real cameras through libgphoto2: the cameras attached over USB whose libgphoto2 driver is
// the PTP one and offers live-view capture (other drivers' "preview" may fire the shutter).
// Each gets a device id of its own (kept per port for the run), its model as its name, and
// its port path in the record's driver data.
std::unique_ptr<CameraDriver> makeGphotoCameraDriver(std::shared_ptr<GphotoCalls> calls);

// The same over libgphoto2 itself.
std::unique_ptr<CameraDriver> makeGphotoCameraDriver();

// The camera families the driver serves, one per line, for the Cameras support message.
const char* gphotoCameraFamilies();

}  // namespace vistrel
