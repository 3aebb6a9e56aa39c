#include "camera/CameraErrorReport.h"

#include <cstdio>

#include "app/AppEnvironment.h"
#include "app/LanguageTable.h"
#include "app/MainView.h"

namespace vistrel {

std::string cameraErrorText(uint32_t code) {
    char number[24];
    std::snprintf(number, sizeof number, " = 0x%08X", code);
    return LanguageTable::lookup("ErrorCode") + number;
}

std::string applicationName() {
    std::string name = AppEnvironment::executableBaseName();
    return name.empty() ? "vistrel" : name;
}

void reportCameraError(MainView& view, uint32_t code) {
    view.showMessage(cameraErrorText(code), applicationName(), MessageIcon::None);
}

}  // namespace vistrel
