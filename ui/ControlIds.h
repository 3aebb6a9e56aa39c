#pragma once

// Dialog control ids and menu commands of the main window (template 102, menu 129).
namespace vistrel::ids {

inline constexpr int kStartStop = 1;  // the Start button, Stop while a recording runs
inline constexpr int kExit = 2;       // the Exit button and the Exit command
inline constexpr int kPause = 3;
inline constexpr int kPreview = 1000;
inline constexpr int kAeAf = 1017;
inline constexpr int kZoomLabel = 1032;
inline constexpr int kZoomList = 1033;
inline constexpr int kGraph = 1035;
inline constexpr int kGraphScale = 1036;
inline constexpr int kGraphCaption = 1056;

inline constexpr int kCmdConnect = 32771;
inline constexpr int kCmdDisconnect = 32772;
inline constexpr int kCmdNetworkCamera = 32790;
inline constexpr int kCmdShareWebcam = 32791;
inline constexpr int kCmdCameraControls = 32792;
inline constexpr int kCmdCaptureSettings = 32778;
inline constexpr int kCmdAbout = 32780;
inline constexpr int kCmdCamerasSupport = 32781;
// The View menu: the large viewfinder and the aids, then the choices of each submenu in order.
inline constexpr int kCmdLargeViewfinder = 32850;
inline constexpr int kCmdFullScreen = 32851;
inline constexpr int kCmdMagnifier = 32852;
inline constexpr int kCmdMagnifierScaleFirst = 32853;  // 1:1, 2:1
inline constexpr int kCmdPeaking = 32855;
inline constexpr int kCmdPeakingColourFirst = 32856;       // red, green, yellow, blue
inline constexpr int kCmdPeakingSensitivityFirst = 32860;  // low, medium, high
inline constexpr int kCmdZebras = 32863;
inline constexpr int kCmdZebraLevelFirst = 32864;  // 70% to 100% in steps of 5
inline constexpr int kCmdHistogram = 32871;
inline constexpr int kCmdGrid = 32872;
inline constexpr int kCmdFocusScore = 32873;
// Language i of the language menu is command kCmdLanguageFirst + i.
inline constexpr int kCmdLanguageFirst = 10000;
inline constexpr int kCmdLanguageLast = 10030;

inline constexpr int kMenuCamera = 0;
inline constexpr int kMenuSettings = 1;
inline constexpr int kMenuView = 2;
inline constexpr int kMenuHelp = 3;

}  // namespace vistrel::ids
