/*
 * Supplies the fixed table that ties each listed menu title, submenu, menu command and control of
 * the main window to a language key. An entry's kind says what sort of place its id refers to, so
 * the two are read together. The table holds keys rather than translated texts, so it stays the
 * same when the language changes, and nothing here touches a widget.
 */
#include "ui/MainWindowTexts.h"

#include "ui/ControlIds.h"

namespace vistrel {

// An id alone does not identify an entry: kExit stands once as a menu command and once as a
// control, and each Submenu entry shares its number with the first item inside it. The language
// submenu is the single entry of its kind, so its id of 0 carries no information. Choices of one
// group count up from the group's first command: the zebra levels rise by 5 from 70, so "90%" is
// kCmdZebraLevelFirst + 4. A choice put in the middle would shift the numbers of those after it.
const std::vector<MainWindowText>& mainWindowTexts() {
    using Kind = MainWindowText::Kind;
    // No system menu exists on this platform, so its About item has no entry here.
    static const std::vector<MainWindowText> targets = {
        {Kind::MenuTitle, ids::kMenuCamera, "Camera"},
        {Kind::MenuCommand, ids::kCmdConnect, "Connect"},
        {Kind::MenuCommand, ids::kCmdNetworkCamera, "Network Camera..."},
        {Kind::MenuCommand, ids::kCmdShareWebcam, "Share as Webcam"},
        {Kind::MenuCommand, ids::kCmdDisconnect, "Disconnect"},
        {Kind::MenuCommand, ids::kCmdCameraControls, "Camera Controls..."},
        {Kind::MenuCommand, ids::kExit, "Exit"},
        {Kind::MenuTitle, ids::kMenuSettings, "Settings"},
        {Kind::LanguageSubmenu, 0, "Language"},
        {Kind::MenuCommand, ids::kCmdCaptureSettings, "Capture"},
        {Kind::MenuTitle, ids::kMenuView, "View"},
        {Kind::MenuCommand, ids::kCmdLargeViewfinder, "Large Viewfinder"},
        {Kind::MenuCommand, ids::kCmdFullScreen, "Full Screen"},
        {Kind::MenuCommand, ids::kCmdMagnifier, "Magnifier"},
        {Kind::Submenu, ids::kCmdMagnifierScaleFirst, "Magnifier Scale"},
        {Kind::MenuCommand, ids::kCmdMagnifierScaleFirst, "1:1"},
        {Kind::MenuCommand, ids::kCmdMagnifierScaleFirst + 1, "2:1"},
        {Kind::MenuCommand, ids::kCmdPeaking, "Focus Peaking"},
        {Kind::Submenu, ids::kCmdPeakingColourFirst, "Peaking Colour"},
        {Kind::MenuCommand, ids::kCmdPeakingColourFirst, "Red"},
        {Kind::MenuCommand, ids::kCmdPeakingColourFirst + 1, "Green"},
        {Kind::MenuCommand, ids::kCmdPeakingColourFirst + 2, "Yellow"},
        {Kind::MenuCommand, ids::kCmdPeakingColourFirst + 3, "Blue"},
        {Kind::Submenu, ids::kCmdPeakingSensitivityFirst, "Peaking Sensitivity"},
        {Kind::MenuCommand, ids::kCmdPeakingSensitivityFirst, "Low"},
        {Kind::MenuCommand, ids::kCmdPeakingSensitivityFirst + 1, "Medium"},
        {Kind::MenuCommand, ids::kCmdPeakingSensitivityFirst + 2, "High"},
        {Kind::MenuCommand, ids::kCmdZebras, "Zebras"},
        {Kind::Submenu, ids::kCmdZebraLevelFirst, "Zebra Level"},
        {Kind::MenuCommand, ids::kCmdZebraLevelFirst, "70%"},
        {Kind::MenuCommand, ids::kCmdZebraLevelFirst + 1, "75%"},
        {Kind::MenuCommand, ids::kCmdZebraLevelFirst + 2, "80%"},
        {Kind::MenuCommand, ids::kCmdZebraLevelFirst + 3, "85%"},
        {Kind::MenuCommand, ids::kCmdZebraLevelFirst + 4, "90%"},
        {Kind::MenuCommand, ids::kCmdZebraLevelFirst + 5, "95%"},
        {Kind::MenuCommand, ids::kCmdZebraLevelFirst + 6, "100%"},
        {Kind::MenuCommand, ids::kCmdHistogram, "Histogram"},
        {Kind::MenuCommand, ids::kCmdGrid, "Grid"},
        {Kind::MenuCommand, ids::kCmdFocusScore, "Focus Score"},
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
    // The static vector is built on the first call and shared by later ones, so the reference
    // stays good after the call and needs no copy.
    return targets;
}

}  // namespace vistrel
