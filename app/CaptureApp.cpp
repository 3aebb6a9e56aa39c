#include "app/CaptureApp.h"

#include "app/AppSettings.h"
#include "app/ProfileStore.h"

namespace vistrel {

int CaptureApp::run(AppHost& host, const std::string& profilePath)
{
    if (host.colourDepth() < kMinimumColourDepth) {
        host.showMessage(kColourDepthText, kColourDepthCaption, MessageIcon::Error);
        return 0;
    }
    ProfileStore profile(profilePath);
    AppSettings settings;
    settings.loadFromProfile(profile);
    host.runMainWindow(settings, profile);
    // Whatever way the window ended, even during its own start-up.
    settings.saveToProfile(profile);
    return 0;
}

int CaptureApp::run(AppHost& host)
{
    return run(host, ProfileStore::defaultPath());
}

}  // namespace vistrel
