#pragma once

#include <string>

namespace vistrel {

// A message box drawn with plain X11 calls, for displays that Qt cannot paint on (fewer
// than 16 bits per pixel): there a Qt message box would stay blank. Returns false, showing
// nothing, when no X display can be opened.
bool showPlainXMessage(const std::string& text, const std::string& caption);

}  // namespace vistrel
