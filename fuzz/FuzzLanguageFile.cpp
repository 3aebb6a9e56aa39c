// A language file of any bytes: the reader finds values without reading outside the file's text,
// and every value it returns is one line's text within the length cap, whatever the file's encoding.
#include "app/IniReader.h"
#include "app/LanguageTable.h"
#include "fuzz/FuzzFile.h"

#include <array>
#include <cstring>

using namespace vistrel;

namespace {

// Keys the program looks up, plus a few shapes that stress the key match.
constexpr std::array<const char*, 6> kKeys = {"LanguageName",   "Start", "CPU Features",
                                              "Size of frames", "",      "codepage"};

// Characters of UTF-8 text: every byte that does not continue a sequence starts one.
size_t characters(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

void checkValue(const std::string& value) {
    fuzz::require(characters(value) <= IniReader::kMaxValue, "a value is longer than the cap");
    fuzz::require(value.find('\r') == std::string::npos, "a value holds a carriage return");
    fuzz::require(value.find('\n') == std::string::npos, "a value holds a line feed");
    fuzz::require(value.find('\0') == std::string::npos, "a value holds a NUL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzFile file("fuzz.lng");
    static const bool folderSet = (LanguageTable::setLanguageFolder(file.folder()), true);
    (void)folderSet;
    const std::string& path = file.write(data, size);

    for (const char* key : kKeys) {
        const std::string value = IniReader::readValue(path, LanguageTable::kSection, key);
        checkValue(value);
        fuzz::require(value == IniReader::readValue(path, LanguageTable::kSection, key), "two reads differ");
        // A missing or empty value falls back to the key itself.
        const std::string text = LanguageTable::lookup(key, file.name());
        if (value.empty())
            fuzz::require(text == key, "a missing key does not read as itself");
        else
            fuzz::require(!text.empty(), "a found value reads as empty");
    }
    // A key taken from the input itself: whatever it is, the read stays inside its contract.
    const char* equals = static_cast<const char*>(std::memchr(data, '=', size));
    if (equals) {
        std::string key(reinterpret_cast<const char*>(data),
                        static_cast<size_t>(equals - reinterpret_cast<const char*>(data)));
        checkValue(IniReader::readValue(path, LanguageTable::kSection, key));
    }
    return 0;
}
