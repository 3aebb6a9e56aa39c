#pragma once

namespace vistrel {

// Whether the desktop's own theme draws our push buttons. Clear at start; the main window
// sets it once while it initialises, before any ThemedButton paints.
bool visualStylesActive();
void setVisualStylesActive(bool active);

// True when a platform theme supplied a native widget style, i.e. the application style is
// not one of Qt's built-in fallbacks ("fusion", "windows"). False on offscreen and bare X
// servers, and before a QApplication exists.
bool detectVisualStyles();

}  // namespace vistrel
