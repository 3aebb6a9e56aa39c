/*
 * Keeps the login entry as one file whose existence is the whole state, so nothing is cached and
 * each call works out the path again from the environment. Writing builds the text with the
 * program's path escaped for the Exec line, puts it in a temporary file and renames that over the
 * entry. Failures come back as false with a message; on success `error` is left as it was.
 */
#include "app/AutostartEntry.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vistrel::AutostartEntry {

namespace {

// A relative HOME is passed over like a missing one, and the user database is asked instead. The
// text is copied into the result, as getpwuid's record may be overwritten by a later call.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

// The XDG rule: a config folder that is not an absolute path is ignored.
std::string configFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
    return homeFolder() + "/.config";
}

// Characters that make the launcher's command-line parser read an argument otherwise.
bool needsQuotes(const std::string& text) {
    return text.empty() || text.find_first_of(" \t\n\"'\\><~|&;$*?#()`=") != std::string::npos;
}

}  // namespace

std::string path() { return configFolder() + "/autostart/vistrel.desktop"; }

bool present() {
    std::error_code ignored;
    // The error_code overload keeps a missing or unreadable folder from throwing; such a case
    // counts as not present.
    return std::filesystem::is_regular_file(path(), ignored);
}

std::string execArgument(const std::string& program) {
    std::string argument;
    // Decided on the raw program text. '%' is not among the quoting characters, because doubling
    // it is enough: /opt/50% becomes /opt/50%% without quotes.
    const bool quoted = needsQuotes(program);
    for (const char c : program) {
        if (c == '%') {
            argument += "%%";  // a field code otherwise
            continue;
        }
        // First of two escape layers, needed only inside quotes. For /opt/a$b this step gives
        // /opt/a\$b, and the loop further down doubles the backslash, so the entry holds
        // "/opt/a\\$b".
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        argument += c;
    }
    // No second layer is needed here: a backslash or newline would have forced quoting.
    if (!quoted) return argument;
    // The entry's own string escape comes on top: each backslash of the quoted argument doubles.
    std::string escaped = "\"";
    for (const char c : argument)
        escaped += c == '\\' ? std::string("\\\\") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return escaped + "\"";
}

std::string content(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vistrel\n"
           "Comment=Shares the camera as a webcam from login\n"
           "Exec=" +
           execArgument(program) + " " + kMinimizedOption +
           "\n"
           "Icon=org.vistrel.Vistrel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool write(const std::string& program, std::string& error) {
    const std::filesystem::path file(path());
    std::error_code made;
    std::filesystem::create_directories(file.parent_path(), made);
    if (made) {
        error = "cannot make the folder \"" + file.parent_path().string() + "\": " + made.message();
        return false;
    }
    // The temporary file lies in the entry's own folder, so the rename stays within one file
    // system and a reader sees the old entry or the new one, never half of it.
    const std::string temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content(program);
        // Closing before the test flushes the buffer, so a full disk shows up in the stream's
        // state and not after the rename.
        out.close();
        if (!out) {
            error = "cannot write \"" + temporary + "\": " + std::strerror(errno);
            std::filesystem::remove(temporary, made);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, made);
    if (made) {
        error = "cannot write \"" + file.string() + "\": " + made.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

bool remove(std::string& error) {
    std::error_code failed;
    std::filesystem::remove(path(), failed);
    // Success is judged by the error code, not by the returned bool, which is false for a file
    // that was not there.
    if (!failed) return true;
    error = "cannot remove \"" + path() + "\": " + failed.message();
    return false;
}

}  // namespace vistrel::AutostartEntry
