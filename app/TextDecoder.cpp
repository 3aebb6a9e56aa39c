#include "app/TextDecoder.h"

#include "app/ByteOrder.h"

#include <iconv.h>
#include <uchardet.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vistrel::TextDecoder {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Writes `c` at `out` in UTF-8 (up to four bytes); returns the end.
inline char* putUtf8(char* out, char32_t c) {
    if (c < 0x80) [[likely]] {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    char buffer[4];
    out.append(buffer, static_cast<size_t>(putUtf8(buffer, c) - buffer));
}

void fromUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t units = bytes.size() / 2;
    out.resize(units * 3 + 3);  // no unit takes more than three bytes; a pair takes four
    char* o = out.data();
    auto unit = [&](size_t i) -> char32_t {
        return bigEndian ? char32_t(p[2 * i] << 8 | p[2 * i + 1]) : char32_t(p[2 * i + 1] << 8 | p[2 * i]);
    };
    for (size_t i = 0; i < units; ++i) {
        const char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            o = putUtf8(o, 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            o = putUtf8(o, c >= 0xD800 && c <= 0xDFFF ? kReplacement : c);
        }
    }
    if (bytes.size() % 2) o = putUtf8(o, kReplacement);  // half a character at the end
    out.resize(static_cast<size_t>(o - out.data()));
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter openConverter(const std::string& from) {
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    return Converter(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

// Multi-byte code pages (932, 936, ...) go through iconv; an undecodable byte (or a sequence cut
// off at the end) becomes U+FFFD and decoding goes on after it.
void convertWithIconv(std::string_view bytes, const Converter& converter, std::string& out) {
    auto* cd = static_cast<iconv_t>(converter.get());
    out.clear();
    char buffer[16 * 1024];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            ++in;
            --inLeft;
            appendUtf8(out, kReplacement);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
        }
    }
    // A stateful encoding may still hold a character.
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
}

// The character of each byte of a single-byte code page; nothing for a multi-byte one.
using ByteTable = std::array<char32_t, 256>;

std::optional<ByteTable> makeByteTable(const std::string& iconvName) {
    iconv_t cd = iconv_open("UCS-4LE", iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const Converter converter(cd);
    ByteTable table;
    for (int byte = 0; byte < 256; ++byte) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in[1] = {static_cast<char>(byte)};
        unsigned char out[4] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        const bool decoded = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
        if (!decoded && errno == EINVAL) return std::nullopt;  // a lead byte: the code page is a multi-byte one
        // Code pages with combining marks (1255, 1258) hold a letter back, waiting for a mark
        // that may join it: the flush lets it out.
        if (decoded) iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        // A byte the code page leaves undefined (or turns into nothing) reads as U+FFFD.
        table[byte] = decoded && outLeft == 0 ? char32_t(readLe32(out)) : kReplacement;
    }
    return table;
}

// What is known of one legacy encoding; built once per encoding and kept, so decoding a
// single-byte code page costs a table step per byte and no converter is opened again.
struct LegacyEncoding {
    bool known = false;              // iconv can decode it
    std::optional<ByteTable> table;  // single-byte code pages only
};

const LegacyEncoding& legacyEncoding(const std::string& iconvName) {
    static std::mutex mutex;
    static std::map<std::string, LegacyEncoding> encodings;
    std::lock_guard lock(mutex);
    auto it = encodings.find(iconvName);
    if (it == encodings.end()) {
        LegacyEncoding encoding;
        if (const Converter converter = openConverter(iconvName)) {
            encoding.known = true;
            encoding.table = makeByteTable(iconvName);
        }
        it = encodings.emplace(iconvName, std::move(encoding)).first;
    }
    return it->second;  // map nodes stay where they are
}

// False when iconv does not know the encoding.
bool fromLegacy(std::string_view bytes, const std::string& iconvName, std::string& out) {
    const LegacyEncoding& encoding = legacyEncoding(iconvName);
    if (!encoding.known) return false;
    if (encoding.table) {
        out.resize(bytes.size() * 3);
        char* o = out.data();
        for (const char byte : bytes) o = putUtf8(o, (*encoding.table)[static_cast<unsigned char>(byte)]);
        out.resize(static_cast<size_t>(o - out.data()));
    } else {
        convertWithIconv(bytes, openConverter(iconvName), out);
    }
    return true;
}

std::string codePageName(int codePage) { return "CP" + std::to_string(codePage); }

// "CP1251" reads "Windows-1251"; other names stay as they are.
std::string displayName(const std::string& iconvName) {
    return startsWith(iconvName, "CP") ? "Windows-" + iconvName.substr(2) : iconvName;
}

std::string runDetector(std::string_view bytes) {
    uchardet_t detector = uchardet_new();
    if (!detector) return {};
    std::string name;
    if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
        uchardet_data_end(detector);
        name = uchardet_get_charset(detector);
    }
    uchardet_delete(detector);
    return name;
}

// The detector reads some 3 MB a second, far too slow to run on every lookup of a text; its
// verdict on bytes it has seen is kept (by their hash and size), so a lookup in an unchanged
// file costs a hash. Edited files are new bytes and are looked at again.
std::string detectorVerdict(std::string_view bytes) {
    static std::mutex mutex;
    static std::map<std::pair<size_t, size_t>, std::string> verdicts;
    const std::pair<size_t, size_t> id{std::hash<std::string_view>{}(bytes), bytes.size()};
    {
        std::lock_guard lock(mutex);
        if (const auto it = verdicts.find(id); it != verdicts.end()) return it->second;
    }
    std::string name = runDetector(bytes);
    std::lock_guard lock(mutex);
    if (verdicts.size() >= 64) verdicts.clear();
    verdicts[id] = name;
    return name;
}

// The detector's name of a legacy encoding, as an iconv name; "" when it found none that helps.
// ISO-8859-1 files are read as Windows-1252, which agrees with it on every letter and also has
// the quotation marks, dashes and euro sign that Windows editors put at 0x80..0x9F.
std::string detectEncoding(std::string_view bytes) {
    const std::string name = detectorVerdict(bytes);
    if (name == "ISO-8859-1") return codePageName(kDefaultCodePage);
    if (name.empty() || name == "ASCII" || name == "UTF-8") return {};
    if (startsWith(name, "WINDOWS-")) return "CP" + name.substr(8);
    return name;
}

// The detector guesses wildly on a few letters ("Dansk øæå" reads as Hebrew): below this many
// bytes above 0x7F its verdict is not trusted over Windows-1252.
constexpr size_t kDetectorSureBytes = 24;

// Whether Windows-1252 is the better guess than the detector's: the detector saw few letters
// to go by, and every byte is one that Windows-1252 defines.
bool preferWindows1252(std::string_view bytes) {
    size_t high = 0;
    for (const char c : bytes) high += static_cast<unsigned char>(c) >= 0x80;
    if (high >= kDetectorSureBytes) return false;
    const LegacyEncoding& windows1252 = legacyEncoding(codePageName(kDefaultCodePage));
    if (!windows1252.table) return false;
    for (const char c : bytes)
        if ((*windows1252.table)[static_cast<unsigned char>(c)] == kReplacement) return false;
    return true;
}

std::string decodeLegacy(std::string_view bytes, int codePage, std::string& out) {
    if (codePage > 0 && fromLegacy(bytes, codePageName(codePage), out))
        return displayName(codePageName(codePage)) + " (CodePage key)";
    if (const std::string detected = detectEncoding(bytes); !detected.empty()) {
        if (detected != codePageName(kDefaultCodePage) && preferWindows1252(bytes) &&
            fromLegacy(bytes, codePageName(kDefaultCodePage), out))
            return displayName(codePageName(kDefaultCodePage)) + " (assumed: too few letters to detect)";
        if (fromLegacy(bytes, detected, out)) return displayName(detected) + " (detected)";
    }
    fromLegacy(bytes, codePageName(kDefaultCodePage), out);
    return displayName(codePageName(kDefaultCodePage)) + " (default)";
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII, eight bytes at a time: the common case in language files.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (const uint64_t high = word & 0x8080808080808080ull) {
                p += std::countr_zero(high) / 8;  // straight to the first byte above 0x7F
                break;
            }
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // no overlong forms
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += length;
    }
    return true;
}

int parseCodePage(const std::string& value) {
    char* end = nullptr;
    const long codePage = std::strtol(value.c_str(), &end, 10);
    return !value.empty() && *end == '\0' && codePage > 0 && codePage < 100000 ? static_cast<int>(codePage) : 0;
}

bool isKnownCodePage(int codePage) { return codePage > 0 && legacyEncoding(codePageName(codePage)).known; }

std::string decodeInto(std::string& bytes, const std::function<int()>& codePage, std::string& utf8) {
    if (startsWith(bytes, kUtf8Bom)) {
        // The mark settles it: stray bytes that are not UTF-8 become U+FFFD.
        if (isValidUtf8(std::string_view(bytes).substr(kUtf8Bom.size()))) {
            utf8.swap(bytes);
            utf8.erase(0, kUtf8Bom.size());
        } else {
            fromLegacy(std::string_view(bytes).substr(kUtf8Bom.size()), "UTF-8", utf8);
        }
        return "UTF-8 with byte-order mark";
    }
    // The UTF-8 mark is checked first: no UTF-16 mark is a prefix of it.
    if (startsWith(bytes, kUtf16LeBom)) {
        fromUtf16(std::string_view(bytes).substr(2), false, utf8);
        return "UTF-16LE with byte-order mark";
    }
    if (startsWith(bytes, kUtf16BeBom)) {
        fromUtf16(std::string_view(bytes).substr(2), true, utf8);
        return "UTF-16BE with byte-order mark";
    }
    if (isValidUtf8(bytes)) {
        utf8.swap(bytes);
        return "UTF-8";
    }
    return decodeLegacy(bytes, codePage(), utf8);
}

DecodedText decode(std::string_view bytes, int codePage) {
    DecodedText text;
    std::string copy(bytes);
    text.encoding = decodeInto(
        copy, [codePage] { return codePage; }, text.utf8);
    return text;
}

}  // namespace vistrel::TextDecoder
