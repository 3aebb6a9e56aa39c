#include "app/IniReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vistrel::IniReader {

namespace {

// Longer lines are kept only up to here; no legitimate key plus value comes near it.
constexpr size_t kMaxLine = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(const char* a, size_t aLen, const std::string& b)
{
    if (aLen != b.size())
        return false;
    for (size_t i = 0; i < aLen; ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The length of the longest start of [begin, begin + length) that holds at most `characters`
// UTF-8 characters, so that a cut never splits one. A byte that does not continue a
// sequence starts a character of its own.
size_t cutAtCharacters(const char* begin, size_t length, size_t characters)
{
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    size_t at = 0;
    for (size_t count = 0; at < length && count < characters; ++count) {
        ++at;
        for (int extra = 0; extra < 3 && at < length && continuation(begin[at]); ++extra)
            ++at;
    }
    return at;
}

void trim(const char*& begin, const char*& end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
}

class Scanner {
public:
    Scanner(const std::string& section, const std::string& key) : section_(section), key_(key) {}

    // True once the key has been found; `result` then holds the value.
    bool line(const char* begin, const char* end, std::string& result)
    {
        // A NUL ends the line's text, as it would end a C string.
        if (const void* nul = std::memchr(begin, '\0', static_cast<size_t>(end - begin)))
            end = static_cast<const char*>(nul);
        trim(begin, end);
        if (begin == end)
            return false;
        if (*begin == '[') {
            const char* close = static_cast<const char*>(std::memchr(begin, ']', static_cast<size_t>(end - begin)));
            const char* nameBegin = begin + 1;
            const char* nameEnd = close ? close : end;
            trim(nameBegin, nameEnd);
            inSection_ = equalNoCase(nameBegin, static_cast<size_t>(nameEnd - nameBegin), section_);
            return false;
        }
        if (!inSection_)
            return false;
        const char* eq = static_cast<const char*>(std::memchr(begin, '=', static_cast<size_t>(end - begin)));
        if (!eq)
            return false;
        const char* keyBegin = begin;
        const char* keyEnd = eq;
        trim(keyBegin, keyEnd);
        if (!equalNoCase(keyBegin, static_cast<size_t>(keyEnd - keyBegin), key_))
            return false;
        const char* valueBegin = eq + 1;
        const char* valueEnd = end;
        trim(valueBegin, valueEnd);
        if (valueEnd - valueBegin >= 2 && (*valueBegin == '"' || *valueBegin == '\'') && valueEnd[-1] == *valueBegin) {
            ++valueBegin;
            --valueEnd;
        }
        const size_t length = cutAtCharacters(valueBegin, static_cast<size_t>(valueEnd - valueBegin), kMaxValue);
        result.assign(valueBegin, length);
        return true;
    }

private:
    const std::string& section_;
    const std::string& key_;
    bool inSection_ = false;
};

}  // namespace

std::string readValue(const std::string& filePath, const std::string& section, const std::string& key)
{
    std::string result;
    FILE* file = std::fopen(filePath.c_str(), "rb");
    if (!file)
        return result;

    Scanner scanner(section, key);
    std::string line;
    line.reserve(4096);
    bool overflow = false;  // the current line has passed kMaxLine: the rest of it is dropped
    bool first = true;
    char chunk[16 * 1024];
    bool found = false;
    size_t got = 0;
    while (!found && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        const char* p = chunk;
        const char* end = chunk + got;
        if (first) {
            first = false;
            if (got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
                p += 3;  // UTF-8 byte order mark
        }
        while (p < end && !found) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* stop = nl ? nl : end;
            if (!overflow) {
                const size_t room = kMaxLine - line.size();
                const size_t take = std::min(room, static_cast<size_t>(stop - p));
                line.append(p, take);
                overflow = take < static_cast<size_t>(stop - p);
            }
            if (!nl)
                break;
            found = scanner.line(line.data(), line.data() + line.size(), result);
            line.clear();
            overflow = false;
            p = nl + 1;
        }
    }
    if (!found && !line.empty())
        scanner.line(line.data(), line.data() + line.size(), result);
    std::fclose(file);
    return result;
}

}  // namespace vistrel::IniReader
