#pragma once

#include "app/LanguageCheck.h"

#include <string>
#include <vector>

namespace vistrel::cli {

// vistrel --check-language FILE [FILE...]: prints, per file, its encoding, its LanguageName and
// every finding; ExitCode 0 when all files are clean, 1 when something needs fixing.
int checkLanguage(const std::vector<std::string>& args);

// Further checks the verb runs over each file, added before the command line runs by a layer
// this one cannot see (the user interface's check that texts fit their controls).
void addLanguageCheck(LanguageCheck::ExtraCheck check);

}  // namespace vistrel::cli
