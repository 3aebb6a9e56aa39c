#pragma once

#include "app/CaptureApp.h"

#include <memory>

namespace vistrel {

class MainDialog;

// The desktop side of the start-up routine: the screen, message boxes and the main window.
class QtAppHost : public AppHost {
public:
    // `minimized`: the window opens minimised and shares the camera as the webcam.
    explicit QtAppHost(bool minimized = false);
    ~QtAppHost() override;

    int colourDepth() override;
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    int runMainWindow(AppSettings& settings, ProfileStore& profile) override;
    void destroyMainWindow() override;

private:
    std::unique_ptr<MainDialog> window_;
    bool minimized_ = false;
};

}  // namespace vistrel
