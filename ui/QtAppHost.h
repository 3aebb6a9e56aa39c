#pragma once

#include "app/CaptureApp.h"

namespace vistrel {

// The desktop side of the start-up routine: the screen, message boxes and the main window.
class QtAppHost : public AppHost {
public:
    int colourDepth() override;
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    int runMainWindow(AppSettings& settings, ProfileStore& profile) override;
};

}  // namespace vistrel
