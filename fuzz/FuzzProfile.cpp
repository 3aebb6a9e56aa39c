// A profile of any text: loading never breaks the settings record, what is loaded saves to a
// profile that loads back the same (a second round changes nothing), and hex blocks that decode
// encode back to the same digits.
#include "app/AppSettings.h"
#include "app/ProfileStore.h"
#include "fuzz/FuzzFile.h"

#include <algorithm>

using namespace vistrel;

namespace {

// Loads `from` into a fresh record and saves it into `to`; returns the saved text.
std::string loadAndSave(const std::string& from, const std::string& to) {
    AppSettings settings;
    {
        ProfileStore source(from);
        settings.loadFromProfile(source);
    }
    std::remove(to.c_str());
    {
        ProfileStore target(to);
        settings.saveToProfile(target);
    }
    return fuzz::fileBytes(to);
}

int hexValue(char c) { return c >= '0' && c <= '9' ? c - '0' : static_cast<unsigned char>(c) - 55; }
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Any text of even length decodes pair by pair as the stored form defines it; text of digits and
// upper-case letters only encodes back to itself.
void checkHexRoundTrip(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
    uint8_t bytes[256];
    const int count = AppSettings::decodeHex(text, bytes, static_cast<int>(sizeof bytes));
    fuzz::require((count < 0) == (text.size() % 2 != 0), "decoding refused an even text or took an odd one");
    if (count < 0) return;
    for (int i = 0; i < count; ++i) {
        const int expected = (hexValue(text[2 * i]) * 16 + hexValue(text[2 * i + 1])) & 0xFF;
        fuzz::require(bytes[i] == expected, "a hex pair decodes to another byte");
    }
    if (std::all_of(text.begin(), text.end(), isHexDigit))
        fuzz::require(AppSettings::encodeHex(bytes, count) == text, "a decoded hex block encodes to other digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzFile input("input.ini");
    static fuzz::FuzzFile first("first.ini");
    static fuzz::FuzzFile second("second.ini");
    input.write(data, size);

    const std::string once = loadAndSave(input.path(), first.path());
    const std::string twice = loadAndSave(first.path(), second.path());
    fuzz::require(once == twice, "a saved profile does not load back the same");

    checkHexRoundTrip(data, size);
    return 0;
}
