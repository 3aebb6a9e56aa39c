#pragma once

#include "app/LanguageFinding.h"

#include <string>
#include <vector>

namespace vistrel {

// The texts of a language file that would not fit their controls at the application's font:
// every window of DialogCatalog is built with the file as the current language and measured
// by DialogCheck: a text cut by its control, or (since windows make room for their texts) a
// window grown larger than its screen; the main window's status bar is measured with the longest
// text of each part (StatusTextCheck). Access-key clashes are left to LanguageCheck, which names the keys
// and also knows the windows' other states (Stop in place of Start while recording).
// GUI thread only, under a QApplication (the offscreen platform is enough); it changes the
// current language and folder while it runs and puts them back afterwards.
namespace LanguageFitCheck {

std::vector<LanguageFinding> check(const std::string& path);

}  // namespace LanguageFitCheck

}  // namespace vistrel
