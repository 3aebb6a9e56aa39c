/*
 * Carries one run from the display check to the teardown. Settings and profile live in run() and
 * are lent to the window by reference, so they outlast destroyMainWindow.
 */
#include "app/CaptureApp.h"

#include "app/AppSettings.h"
#include "app/ProfileStore.h"

namespace vistrel {

int CaptureApp::run(AppHost& host, const std::string& profilePath) {
    // A depth of 15 counts as 16 and passes; 8 is refused with a message, and the exit code is 0
    // even then.
    if (bitsPerPixel(host.colourDepth()) < kMinimumColourDepth) {
        host.showMessage(kColourDepthText, kColourDepthCaption, MessageIcon::Error);
        return 0;
    }
    ProfileStore profile(profilePath);
    AppSettings settings;
    settings.loadFromProfile(profile);
    host.runMainWindow(settings, profile);
    // Whatever way the window ended, even during its own start-up; and before its teardown.
    settings.saveToProfile(profile);
    host.destroyMainWindow();
    return 0;
}

int CaptureApp::bitsPerPixel(int depth) {
    switch (depth) {
        case 15:
            return 16;
        case 24:
            return 32;
        default:
            return depth;
    }
}

int CaptureApp::run(AppHost& host) { return run(host, ProfileStore::defaultPath()); }

}  // namespace vistrel
