#include "camera/CameraErrorReport.h"

#include <cstdio>

#include "app/AppEnvironment.h"
#include "app/LanguageTable.h"
#include "app/MainView.h"
#include "camera/sdk/CameraSdk.h"

namespace vistrel {

namespace {

// The first-run trap of real cameras: the desktop mounted the camera and holds it.
const char* const kDeviceInUseHint =
    "\n\nAnother program holds the camera: most often the desktop's file manager, which "
    "mounted it when it was plugged in. Unmount (eject) the camera in the file manager, or end "
    "the gvfs-gphoto2-volume-monitor and gvfsd-gphoto2 processes, then connect again.";

}  // namespace

std::string cameraErrorText(uint32_t code) {
    char number[24];
    std::snprintf(number, sizeof number, " = 0x%08X", code);
    std::string text = LanguageTable::lookup("ErrorCode") + number;
    // Only where a camera library named the holder's refusal (its own number in the high bits).
    if ((code & 0xFFFFu) == kCdDeviceInUse && (code >> 16) != 0) text += kDeviceInUseHint;
    return text;
}

std::string applicationName() {
    std::string name = AppEnvironment::executableBaseName();
    return name.empty() ? "vistrel" : name;
}

void reportCameraError(MainView& view, uint32_t code) {
    view.showMessage(cameraErrorText(code), applicationName(), MessageIcon::None);
}

}  // namespace vistrel
