#pragma once

#include "app/TextDecoder.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// Reads values from an INI-style text file the way the language files expect it, following the
// Windows profile-string functions the files were first written for:
// - the file is decoded once into UTF-8 (TextDecoder); a legacy 8-bit file may name its code page
//   with a "CodePage" key in the section; keys are matched in the decoded text;
// - a line ends at a line feed, at a carriage return and at a carriage return plus line feed; a NUL
//   ends the line's text;
// - section and key names match without regard to case, with blanks around them ignored; a header
//   may lack its "]" or have text after it;
// - only the first section of a name is searched; within it the first matching key wins;
// - the value is the text after the first "=", blanks trimmed, one pair of enclosing quotes (either
//   kind) removed, cut at kMaxValue characters (a cut never splits a
//   UTF-8 character); lines without "=" and comment lines are skipped.
namespace IniReader {

inline constexpr size_t kMaxValue = 10239;
// No language file comes near this; a larger file reads as if it were missing.
inline constexpr size_t kMaxFileSize = 64 * 1024 * 1024;
inline constexpr const char* kCodePageKey = "CodePage";

struct Entry {
    std::string key;
    std::string value;
};

// The file's text in UTF-8, or nothing when it cannot be read (or exceeds kMaxFileSize).
std::optional<DecodedText> readFile(const std::string& filePath, const std::string& section);

// The value of `key` in the first section named `section` of `text`, or "".
std::string findValue(std::string_view text, const std::string& section, const std::string& key);

// Every "key=value" line of the first section named `section`, in file order.
std::vector<Entry> entries(std::string_view text, const std::string& section);

// How many sections of `text` are named `section`.
int countSections(std::string_view text, const std::string& section);

// The value, or "" when the file, the section or the key is missing.
std::string readValue(const std::string& filePath, const std::string& section, const std::string& key);

}  // namespace IniReader

}  // namespace vistrel
