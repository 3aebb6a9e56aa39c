#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vistrel {

// A text file's bytes turned into UTF-8, and how they were read.
struct DecodedText {
    std::string utf8;
    // For people: "UTF-8", "UTF-8 with byte-order mark", "UTF-16LE with byte-order mark",
    // "Windows-1251 (CodePage key)", "Windows-1252 (detected)", "Windows-1252 (default)",
    // "Windows-1252 (assumed: too few letters to detect)", ...
    std::string encoding;
};

// Reads the text files users write for the program in whatever their editor saved:
// 1. a UTF-8 or UTF-16 byte-order mark decides;
// 2. bytes that are valid UTF-8 are UTF-8;
// 3. anything else is a legacy 8-bit file: in the code page the file names itself (`codePage`,
//    such as 1251, 0 for none), else the one the detector finds in the text, else Windows-1252;
//    Windows-1252 also where the detector had only a few letters to go by and the bytes are
//    valid Windows-1252.
// Bytes the chosen encoding cannot decode become U+FFFD; nothing is dropped silently.
// Safe from any thread.
namespace TextDecoder {

inline constexpr int kDefaultCodePage = 1252;

DecodedText decode(std::string_view bytes, int codePage);

// The same into `utf8`, whose earlier content is replaced and whose storage is reused (a caller
// that decodes again and again keeps its buffers); `bytes` may be taken over and is left
// unspecified. Returns the encoding as decode() names it. `codePage` is asked only for a legacy file.
std::string decodeInto(std::string& bytes, const std::function<int()>& codePage, std::string& utf8);

bool isValidUtf8(std::string_view bytes);

// The code page a "CodePage" value names ("1251"); 0 when it is not a number.
int parseCodePage(const std::string& value);

// Whether `codePage` (1250, 1251, 932, ...) can be decoded here.
bool isKnownCodePage(int codePage);

}  // namespace TextDecoder

}  // namespace vistrel
