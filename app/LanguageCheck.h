#pragma once

#include "app/LanguageFinding.h"

#include <functional>
#include <string>
#include <vector>

namespace vistrel {

// A translator's check of one language file against the program's key list
// (LanguageTable::keyGroups): how the file is read, its LanguageName, and what needs fixing.
namespace LanguageCheck {

struct Report {
    std::string path;
    bool readable = false;
    std::string encoding;      // as TextDecoder names it
    std::string languageName;  // "" when the file has none
    std::vector<LanguageFinding> findings;

    bool clean() const { return readable && findings.empty(); }
};

// A further check of the file at `path`, run after the built-in ones: one that measures the
// texts against their controls needs the user-interface layer, which this one cannot see.
using ExtraCheck = std::function<std::vector<LanguageFinding>(const std::string& path)>;

Report checkFile(const std::string& path, const std::vector<ExtraCheck>& extraChecks = {});

// The letter after a single "&" of a text, case-folded ("e" for "&Ende"); "" when it has none.
// "&&" stands for an ampersand itself.
std::string accessKey(const std::string& text);

// The faults of a value's "\r" and "\n" escapes, as written in the file (one line each).
std::vector<std::string> escapeFaults(const std::string& rawValue);

}  // namespace LanguageCheck

}  // namespace vistrel
