#include "ui/MainWindowTexts.h"

#include "ui/ControlIds.h"

namespace vistrel {

const std::vector<MainWindowText>& mainWindowTexts() {
    using Kind = MainWindowText::Kind;
    // No system menu exists on this platform, so its About item has no entry here.
    static const std::vector<MainWindowText> targets = {
        {Kind::MenuTitle, ids::kMenuCamera, "Camera"},
        {Kind::MenuCommand, ids::kCmdConnect, "Connect"},
        {Kind::MenuCommand, ids::kCmdNetworkCamera, "Network Camera..."},
        {Kind::MenuCommand, ids::kCmdDisconnect, "Disconnect"},
        {Kind::MenuCommand, ids::kCmdCameraControls, "Camera Controls..."},
        {Kind::MenuCommand, ids::kExit, "Exit"},
        {Kind::MenuTitle, ids::kMenuSettings, "Settings"},
        {Kind::LanguageSubmenu, 0, "Language"},
        {Kind::MenuCommand, ids::kCmdCaptureSettings, "Capture"},
        {Kind::MenuTitle, ids::kMenuHelp, "Help"},
        {Kind::MenuCommand, ids::kCmdAbout, "About"},
        {Kind::MenuCommand, ids::kCmdCamerasSupport, "Cameras support"},
        {Kind::Control, ids::kStartStop, "Start"},
        {Kind::Control, ids::kPause, "Pause"},
        {Kind::Control, ids::kAeAf, "AE/AF"},
        {Kind::Control, ids::kZoomLabel, "Zoom"},
        {Kind::Control, ids::kExit, "Exit"},
        {Kind::Control, ids::kGraphCaption, "Video frame sizes"},
    };
    return targets;
}

}  // namespace vistrel
