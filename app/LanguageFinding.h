#pragma once

#include <string>

namespace vistrel {

// One thing a translator should fix in a language file.
struct LanguageFinding {
    std::string kind;  // "missing key", "unknown key", "broken escape", "access key", ...
    std::string text;  // what and where, for people
};

}  // namespace vistrel
