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
    // The screen's colour depth as the display reports it (CaptureApp::bitsPerPixel maps it).
    virtual int colourDepth() = 0;
    virtual void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // Makes the main window and runs it modally until it ends; the window may read and write
    // "Language". The window object stays until destroyMainWindow.
    virtual int runMainWindow(AppSettings& settings, ProfileStore& profile) = 0;
    // Tears the main window down (its camera and engine with it). Called after the settings
    // are saved, so that a teardown that fails cannot lose them.
    virtual void destroyMainWindow() = 0;
};

// The application object: checks the display, loads the settings, runs the main window for
// the whole run and saves the settings however the window ended.
class CaptureApp {
public:
    static constexpr int kMinimumColourDepth = 16;
    static constexpr const char* kColourDepthText = "Use \"High Color\" or \"True Color\" video mode";
    static constexpr const char* kColourDepthCaption = "Error";

    // Bits per pixel of a display of `depth`: a 15-bit (5-5-5) display stores 16 bits per
    // pixel and a 24-bit one 32, so they count as such.
    static int bitsPerPixel(int depth);

    // Returns the process exit code. The profile file is opened only once the display passed.
    static int run(AppHost& host, const std::string& profilePath);
    static int run(AppHost& host);  // the user's default profile
};

}  // namespace vistrel
