/*
 * Finds the running program through the /proc/self/exe link, read anew at each call, and cuts its
 * folder and base name out of that path; the language comes from Qt's system locale.
 */
#include "app/AppEnvironment.h"

#include <QLocale>

#include <unistd.h>
#include <climits>

namespace vistrel::AppEnvironment {

std::string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink adds no terminating NUL, so the text's length is taken from its result.
    return std::string(buffer, static_cast<size_t>(n));
}

std::string executableFolder() {
    const std::string path = executablePath();
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string executableBaseName() {
    std::string name = executablePath();
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot is no extension: ".tool" stays whole, while "vistrel.bin" becomes "vistrel".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? std::string("vistrel") : name;
}

std::string userLanguageName() {
    const QLocale locale = QLocale::system();
    return QLocale::languageToString(locale.language()).toStdString();
}

}  // namespace vistrel::AppEnvironment
