#pragma once

#include <string>

namespace vistrel {

// Reads one value from an INI-style text file the way the language files expect it:
// section and key match without regard to case, the value is the text after the first "="
// with blanks trimmed and one pair of enclosing quotes removed, cut at kMaxValue characters
// (UTF-8: a cut never splits a character).
// The first matching key wins. Lines without "=" are skipped; any byte sequence is safe.
namespace IniReader {

inline constexpr size_t kMaxValue = 10239;

// The value, or "" when the file, the section or the key is missing.
std::string readValue(const std::string& filePath, const std::string& section, const std::string& key);

}  // namespace IniReader

}  // namespace vistrel
