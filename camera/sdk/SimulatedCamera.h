#pragma once

#include <memory>

#include "camera/sdk/CameraDriver.h"

namespace vistrel {

// The built-in simulated camera: listed after every real camera, it answers every call the
// program makes and sends a living scene as bitmap file images from a thread of its own:
// 320 x 240, or its own live-view size (1024 x 680 unless set otherwise) when asked for it. SimulatedCameraControl
// steers it in tests.
std::unique_ptr<CameraDriver> makeSimulatedCameraDriver();

// Size of one 320 x 240 picture as the simulated camera sends it: file header, info header, pixels.
inline constexpr int kSimulatedPictureBytes = 14 + 40 + 320 * 240 * 3;

}  // namespace vistrel
