#pragma once

#include <cstdint>
#include <string>

namespace vistrel {

class MainView;

// "ErrorCode" in the current language followed by " = 0x%08X".
std::string cameraErrorText(uint32_t code);
// The application's name: the executable's base name.
std::string applicationName();
// Shows the camera error report: no icon, the application's name as caption. Waits until
// the user has dismissed it.
void reportCameraError(MainView& view, uint32_t code);

}  // namespace vistrel
