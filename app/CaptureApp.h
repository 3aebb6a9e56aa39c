#pragma once

#include "app/MainView.h"

#include <string>

namespace vistrel {

class AppSettings;
class ProfileStore;

// What the start-up routine needs of the desktop; the Qt side implements it, tests fake it.
class AppHost {
public:
    virtual ~AppHost() = default;
    // Bits per pixel of the screen (24 counts as 32: such a display stores 32 bits per pixel).
    virtual int colourDepth() = 0;
    virtual void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // Runs the main window modally until it ends; the window may read and write "Language".
    virtual int runMainWindow(AppSettings& settings, ProfileStore& profile) = 0;
};

// The application object: checks the display, loads the settings, runs the main window for
// the whole run and saves the settings however the window ended.
class CaptureApp {
public:
    static constexpr int kMinimumColourDepth = 16;
    static constexpr const char* kColourDepthText = "Use \"High Color\" or \"True Color\" video mode";
    static constexpr const char* kColourDepthCaption = "Error";

    // Returns the process exit code. The profile file is opened only once the display passed.
    static int run(AppHost& host, const std::string& profilePath);
    static int run(AppHost& host);  // the user's default profile
};

}  // namespace vistrel
