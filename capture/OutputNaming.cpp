#include "capture/OutputNaming.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>

namespace vistrel::OutputNaming {

namespace {

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void replaceAll(std::string& text, const std::string& token, const std::string& value) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

std::string digits(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.*d", width, value);
    return buffer;
}

}  // namespace

std::string normaliseFolder(const std::string& folder) {
    // Blanks and slashes are taken off the end by turns until neither is left ("a/ /" is
    // "a"), so the result is the same however often it is normalised.
    size_t first = 0;
    size_t last = folder.size();
    while (first < last && isWhiteSpace(folder[first])) ++first;
    const bool hadText = first < last;
    while (last > first && (isWhiteSpace(folder[last - 1]) || folder[last - 1] == '/')) --last;
    // A folder of nothing but slashes is the root folder, not the current one.
    if (hadText && last == first) return "/";
    return folder.substr(first, last - first);
}

std::string prepareFolder(std::string& outputFolder) {
    outputFolder = normaliseFolder(outputFolder);
    if (outputFolder.empty() || outputFolder == "/") return outputFolder;
    return outputFolder + '/';
}

std::string expandTemplate(const std::string& nameTemplate, const std::tm& utc, const char* extension) {
    const int year = utc.tm_year + 1900;
    if (nameTemplate.empty()) {
        return digits(year, 4) + digits(utc.tm_mon + 1, 2) + digits(utc.tm_mday, 2) + digits(utc.tm_hour, 2) +
               digits(utc.tm_min, 2) + digits(utc.tm_sec, 2) + extension;
    }
    std::string name = nameTemplate;
    replaceAll(name, "%Y", digits(year, 4));
    replaceAll(name, "%y", digits(year % 100, 2));
    replaceAll(name, "%M", digits(utc.tm_mon + 1, 2));
    replaceAll(name, "%D", digits(utc.tm_mday, 2));
    replaceAll(name, "%h", digits(utc.tm_hour, 2));
    replaceAll(name, "%m", digits(utc.tm_min, 2));
    replaceAll(name, "%s", digits(utc.tm_sec, 2));
    return name + extension;
}

std::string uniqueFileName(const std::string& folder, const std::string& name, const NamingStop& stop) {
    const std::string path = folder + name;
    if (!fileExists(path)) return name;

    const size_t lastSlash = path.rfind('/');
    const size_t nameStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot >= nameStart;
    const std::string base = hasExtension ? path.substr(0, dot) : path;
    const std::string ext = hasExtension ? path.substr(dot) : std::string();

    for (int n = 1; n <= kMaxNumber; ++n) {
        if (stop && stop()) break;
        const std::string candidate = base + " [" + std::to_string(n) + "]" + ext;
        // Keep a template's subfolder: the free name was found there, and the bare name
        // could belong to an existing file in the output folder itself.
        if (!fileExists(candidate)) return candidate.substr(folder.size());
    }
    return std::string();
}

bool fileExists(const std::string& path) {
    // Existence, not readability: a file we may not read must still not be overwritten.
    // A path with a NUL inside names nothing that can be made: never free.
    if (path.find('\0') != std::string::npos) return true;
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string creationProblem(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const size_t nameLength = slash == std::string::npos ? path.size() : path.size() - slash - 1;
    struct stat info;
    int error = 0;
    if (::stat(folder.c_str(), &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode))
        error = ENOTDIR;
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    else if (const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX); longest > 0 && long(nameLength) > longest)
        error = ENAMETOOLONG;
    return error ? path + ": " + std::strerror(error) : std::string();
}

std::string expandTemplateNow(const std::string& nameTemplate, const char* extension) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    return expandTemplate(nameTemplate, utc, extension);
}

std::string makeOutputPath(const std::string& folder, const std::string& nameTemplate, const NamingStop& stop) {
    const std::string name = uniqueFileName(folder, expandTemplateNow(nameTemplate), stop);
    return name.empty() ? std::string() : folder + name;
}

}  // namespace vistrel::OutputNaming
