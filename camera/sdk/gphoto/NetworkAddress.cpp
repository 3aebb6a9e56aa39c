/*
 * Checks a user's camera address as text alone: the entry is cut at colons, the host at dots, and
 * each piece must be a decimal number in its range. An accepted entry comes back with the scheme
 * in front and is otherwise unchanged.
 */
#include "camera/sdk/gphoto/NetworkAddress.h"

#include <charconv>
#include <vector>

namespace vistrel {

namespace {

// Empty pieces are kept, so "1..2" cut at '.' gives "1", "" and "2", and an empty text still gives
// one piece; portPath() relies on that when it reads fields[0].
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool number(const std::string& text, int min, int max) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "80x" is refused.
    return error == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

}  // namespace

std::optional<std::string> NetworkAddress::portPath(const std::string& entry) {
    const std::string scheme = kScheme;
    const std::string rest = entry.rfind(scheme, 0) == 0 ? entry.substr(scheme.size()) : entry;
    const std::vector<std::string> fields = split(rest, ':');
    if (fields.size() > 3) return std::nullopt;
    const std::vector<std::string> octets = split(fields[0], '.');
    if (octets.size() != 4) return std::nullopt;
    for (const std::string& octet : octets)
        if (!number(octet, 0, 255)) return std::nullopt;
    // A trailing colon leaves an empty field, which number() refuses.
    for (size_t i = 1; i < fields.size(); ++i)
        if (!number(fields[i], 1, 65535)) return std::nullopt;
    return scheme + rest;
}

bool NetworkAddress::isNetworkPort(const std::string& port) { return port.rfind(kScheme, 0) == 0; }

}  // namespace vistrel
