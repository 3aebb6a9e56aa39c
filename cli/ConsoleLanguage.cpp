/*
 * Lists the *.lng files of the language folder, then settles the language from the profile.
 */
#include "cli/ConsoleLanguage.h"

#include "app/LanguageTable.h"

namespace vistrel::cli {

void chooseConsoleLanguage(const ProfileStore& profile) {
    LanguageTable::listLanguageFiles(LanguageTable::languageFolder(), "*.lng");
    LanguageTable::chooseInitialLanguage(profile);
}

}  // namespace vistrel::cli
