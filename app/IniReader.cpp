#include "app/IniReader.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace vistrel::IniReader {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The length of the longest start of [begin, begin + length) that holds at most `characters`
// UTF-8 characters, so that a cut never splits one. A byte that does not continue a
// sequence starts a character of its own.
size_t cutAtCharacters(const char* begin, size_t length, size_t characters) {
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    size_t at = 0;
    for (size_t count = 0; at < length && count < characters; ++count) {
        ++at;
        for (int extra = 0; extra < 3 && at < length && continuation(begin[at]); ++extra) ++at;
    }
    return at;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Calls `line` with each line of `text`, without its line end, until it returns false.
void forEachLine(std::string_view text, const std::function<bool(std::string_view)>& line) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = lf ? lf : end;
        if (const void* cr = std::memchr(p, '\r', static_cast<size_t>(stop - p))) stop = static_cast<const char*>(cr);
        std::string_view content(p, static_cast<size_t>(stop - p));
        // A NUL ends the line's text, as it would end a C string.
        if (const size_t nul = content.find('\0'); nul != std::string_view::npos) content = content.substr(0, nul);
        if (!line(trimmed(content))) return;
        p = stop + 1;
    }
}

// The name of a section header line ("[ name ]"), or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    return trimmed(line.substr(0, line.find(']')));
}

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string cutValue(std::string_view value) {
    return std::string(value.substr(0, cutAtCharacters(value.data(), value.size(), kMaxValue)));
}

// Calls `entry` with the key and value of each "key=value" line of the first section named
// `section`, until it returns false.
void forEachEntry(std::string_view text, const std::string& section,
                  const std::function<bool(std::string_view, std::string_view)>& entry) {
    bool inSection = false;
    forEachLine(text, [&](std::string_view line) {
        if (const auto name = sectionName(line)) {
            if (inSection) return false;  // the first section of the name has ended: later ones are not searched
            inSection = equalNoCase(*name, section);
            return true;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string_view::npos) return true;
        return entry(trimmed(line.substr(0, eq)), unquoted(trimmed(line.substr(eq + 1))));
    });
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The whole file into `bytes` (storage reused); false when it cannot be read.
bool readBytes(const std::string& filePath, std::string& bytes) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(filePath.c_str(), "rb"));
    if (!file) return false;
    bytes.clear();
    char chunk[64 * 1024];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (bytes.size() + got > kMaxFileSize) return false;
        bytes.append(chunk, got);
    }
    return !std::ferror(file.get());
}

// The code page a legacy file names for itself; 0 for none. The key is plain ASCII, so it is
// found in the undecoded bytes of any 8-bit code page.
int declaredCodePage(std::string_view bytes, const std::string& section) {
    return TextDecoder::parseCodePage(findValue(bytes, section, kCodePageKey));
}

// Decodes the file's `bytes` into `text`; returns the encoding.
std::string decodeFile(std::string& bytes, const std::string& section, std::string& text) {
    return TextDecoder::decodeInto(
        bytes, [&] { return declaredCodePage(bytes, section); }, text);
}

}  // namespace

std::optional<DecodedText> readFile(const std::string& filePath, const std::string& section) {
    std::string bytes;
    if (!readBytes(filePath, bytes)) return std::nullopt;
    DecodedText text;
    text.encoding = decodeFile(bytes, section, text.utf8);
    return text;
}

std::string findValue(std::string_view text, const std::string& section, const std::string& key) {
    std::string result;
    forEachEntry(text, section, [&](std::string_view entryKey, std::string_view value) {
        if (!equalNoCase(entryKey, key)) return true;
        result = cutValue(value);
        return false;
    });
    return result;
}

std::vector<Entry> entries(std::string_view text, const std::string& section) {
    std::vector<Entry> found;
    forEachEntry(text, section, [&](std::string_view key, std::string_view value) {
        found.push_back({std::string(key), cutValue(value)});
        return true;
    });
    return found;
}

int countSections(std::string_view text, const std::string& section) {
    int count = 0;
    forEachLine(text, [&](std::string_view line) {
        const auto name = sectionName(line);
        count += name && equalNoCase(*name, section);
        return true;
    });
    return count;
}

std::string readValue(const std::string& filePath, const std::string& section, const std::string& key) {
    // Lookups come one after another for every text shown: the buffers are kept per thread so
    // that reading a file does not cost fresh memory each time.
    thread_local std::string bytes;
    thread_local std::string text;
    if (!readBytes(filePath, bytes)) return {};
    decodeFile(bytes, section, text);
    return findValue(text, section, key);
}

}  // namespace vistrel::IniReader
