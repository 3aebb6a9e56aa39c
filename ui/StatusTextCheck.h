#pragma once

#include "app/MainView.h"
#include "ui/DialogCheck.h"

#include <string>
#include <utility>
#include <vector>

namespace vistrel {

class MainDialog;

// The main window's status bar with the longest texts each of its parts shows, in the current
// language: every one must be readable whole, and none may make the window wider than its
// template (where the window cannot grow, the text would be cut instead). GUI thread only.
namespace StatusTextCheck {

// The longest texts of each part, built from the current language's keys in the shapes the
// program builds them in (the viewfinder's rate and size, the recording's elapsed time and
// summary with a sound note, the repair's progress, the reconnect's count-down, ...).
std::vector<std::pair<StatusPart, std::string>> longestTexts();

// Shows each text of longestTexts() in its part of the shown window and measures it there.
// The window's texts are left as the last measurement set them.
std::vector<DialogFinding> check(MainDialog& window);

}  // namespace StatusTextCheck

}  // namespace vistrel
