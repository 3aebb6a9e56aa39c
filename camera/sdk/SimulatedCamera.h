#pragma once

#include <memory>

#include "camera/sdk/CameraDriver.h"

namespace vistrel {

// The built-in simulated camera: listed after every real camera, it answers every call the
// program makes and sends a living 320 x 240 scene as bitmap file images from a thread of
// its own. SimulatedCameraControl steers it in tests.
std::unique_ptr<CameraDriver> makeSimulatedCameraDriver();

// Size of one picture as the simulated camera sends it: file header, info header, pixels.
inline constexpr int kSimulatedPictureBytes = 14 + 40 + 320 * 240 * 3;

}  // namespace vistrel
