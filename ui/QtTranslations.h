#pragma once

#include <string>

namespace vistrel {

// Qt's own dialogs and buttons (the folder chooser's "Look in", "Cancel", ...) in the language
// of the chosen language file, where the system has Qt's translations for it. The file's
// base name is the language's English name ("german.lng"), as the start-up choice assumes.
// Switching again replaces the translation; a language without one leaves Qt in English.
// GUI thread. True when a translation was installed.
bool applyQtTranslations(const std::string& languageFile);

}  // namespace vistrel
