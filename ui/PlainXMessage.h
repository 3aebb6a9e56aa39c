#pragma once

#include <string>

#include "app/MainView.h"

namespace vistrel {

// A message box drawn with plain X11 calls, for displays that Qt cannot paint on (fewer
// than 16 bits per pixel): there a Qt message box would stay blank. Returns false, showing
// nothing, when no X display can be opened. An error shows the error sign left of the text.
bool showPlainXMessage(const std::string& text, const std::string& caption, MessageIcon icon);

}  // namespace vistrel
