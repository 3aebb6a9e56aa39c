/*
 * Turns a text key into the text shown in the chosen language. A lookup takes the language file's
 * name, finds that file in the language folder whatever its case, reads the key's value through
 * IniReader and replaces the line-break escapes; without a value it returns the key itself. The
 * current name, the folder and the list of language files live in one process-wide State. At
 * start-up listLanguageFiles has to fill the list before chooseInitialLanguage can pick from it.
 * The key groups at the end give LanguageCheck the keys to expect and the places where access
 * letters may clash.
 */
#include "app/LanguageTable.h"

#include "app/AppEnvironment.h"
#include "app/IniReader.h"
#include "app/ProfileStore.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace vistrel {

namespace {

// The current name and the folder leave this file as copies made under the lock, but
// languageFiles() returns a reference to the list without locking, which is why the list is bound
// to one thread.
struct State {
    std::mutex mutex;  // guards current and folder: the engine thread looks texts up too
    std::string current = LanguageTable::kDefaultFile;
    std::string folder;
    // Tells a folder given through setLanguageFolder from none given, in which case languageFolder
    // decides for itself.
    bool folderSet = false;
    std::vector<std::string> files;  // filled and read on the GUI thread only
};

// Built at the first call, so a lookup during static initialisation finds it ready. The language
// guarantees that two threads calling at once build it a single time.
State& state() {
    static State s;
    return s;
}

// Changes A to Z alone and keeps the length. The bytes of UTF-8 letters beyond ASCII pass
// unchanged, so names that differ in "Ä" and "ä" stay different.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    // Comparing the sizes first spares two copies for most names in a folder scan; it is valid
    // because lowering keeps the length.
    return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

// '*' and '?' wildcards, without regard to case, as the original file system matched them.
bool matchesPattern(const char* name, const char* pattern) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The pattern just behind the last "*" and the place in the name where that star's match
    // currently ends. Going back to the last star is enough, as an earlier one never needs to take
    // more.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            // The star starts out matching nothing, so "*.lng" also accepts a file named just
            // ".lng".
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name))) {
            // A "?" stands for one byte, not for one UTF-8 character.
            ++pattern;
            ++name;
        } else if (starPattern) {
            // On a mismatch the star takes one more byte and the rest of the pattern is tried
            // again. With "*.lng" and "x.lng.lng", the first ".lng" fits but leaves name over; the
            // star then grows until the second ".lng" ends both together.
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // What is left of the pattern after trailing stars would need more name than there is.
    return *pattern == '\0';
}

// Accepts whatever exists and is not a directory. stat follows symbolic links, so a link to a file
// counts, while a dangling link or one to a directory does not.
bool isRegularEntry(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// One match is enough and ends the scan. A folder that cannot be opened counts as holding none.
bool holdsLanguageFile(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    dirent* entry = nullptr;
    while (!found && (entry = readdir(dir)) != nullptr)
        found = matchesPattern(entry->d_name, "*.lng") && isRegularEntry(folder + "/" + entry->d_name);
    closedir(dir);
    return found;
}

// File names were case-insensitive where the language files come from: "deutsch.lng"
// must still find Deutsch.LNG.
std::string resolvePath(const std::string& folder, const std::string& name) {
    // The exact spelling is tried first, which spares the scan and lets it win over a name that
    // differs in case. A name with a "/" is joined to the folder as it is and not searched for.
    const std::string exact = folder + "/" + name;
    if (name.find('/') != std::string::npos || isRegularEntry(exact)) return exact;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return exact;
    // Stays the exact path when the scan finds nothing; reading it then fails and lookup falls
    // back to the key.
    std::string found = exact;
    while (dirent* entry = readdir(dir)) {
        // If several names differ only in case, the first one readdir returns is taken, and that
        // order is not defined.
        if (equalNoCase(entry->d_name, name) && isRegularEntry(folder + "/" + entry->d_name)) {
            found = folder + "/" + entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Makes "Deutsch" into "deutsch.lng". As the result is in lower case, a file stored as
// "Deutsch.LNG" is found through the scan in resolvePath, not by its exact path.
std::string fileNameFor(const std::string& file) {
    if (file.empty()) return LanguageTable::kDefaultFile;
    std::string name = lowerAscii(file);
    if (name.find(".lng") == std::string::npos) name += ".lng";
    return name;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues behind the inserted text, so it is not searched again. As in any such loop, an
        // empty `from` would never end.
        pos += to.size();
    }
    return text;
}

}  // namespace

// The file is read anew for each call, so an edited language file takes effect at the next lookup.
// An unreadable file, a missing key and an empty value all come back as "" and give the key.
std::string LanguageTable::lookup(const std::string& key, const std::string& file) {
    const std::string path = resolvePath(languageFolder(), fileNameFor(file));
    std::string value = IniReader::readValue(path, kSection, key);
    // The key is returned as it stands, without replacing escapes.
    if (value.empty()) return key;
    value = replaceAll(std::move(value), "\\r", "\r");
    return replaceAll(std::move(value), "\\n", "\n");
}

// Takes a copy of the name under the lock and releases it before the file is read, so a slow read
// does not hold up other threads.
std::string LanguageTable::lookup(const std::string& key) { return lookup(key, currentLanguageFile()); }

std::string LanguageTable::currentLanguageFile() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.current;
}

// The name is not checked against the list of files. The limit counts bytes, and a shorter name is
// kept whole.
void LanguageTable::setCurrentLanguageFile(const std::string& name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.current = name.substr(0, kMaxFileName);
}

const std::vector<std::string>& LanguageTable::languageFiles() { return state().files; }

// Adds to the list instead of replacing it, so listing the same folder twice doubles its entries
// unless forgetLanguageFiles comes between. Returns how many this call added; a folder that cannot
// be opened adds none.
int LanguageTable::listLanguageFiles(const std::string& folder, const std::string& pattern) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        if (matchesPattern(entry->d_name, pattern.c_str()) && isRegularEntry(folder + "/" + entry->d_name))
            found.emplace_back(entry->d_name);
    }
    closedir(dir);
    // The raw directory order here is a hash order; list them as the original file system
    // did, alphabetically without regard to case.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lowerAscii(a), lb = lowerAscii(b);
        // Names that differ only in case are ordered by their bytes, "DEUTSCH.LNG" before
        // "deutsch.lng", so the result does not depend on the directory order.
        return la != lb ? la < lb : a < b;
    });
    auto& files = state().files;
    // Sorting covers this call's finds, not the whole list. The insertion may move the strings, so
    // references to single entries must not be kept across it.
    files.insert(files.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

// The stored language comes first, then a file named after the user's language, then the current
// file if it is listed, then the first file in the list. With an empty list it returns false and
// leaves the current name alone.
bool LanguageTable::chooseInitialLanguage(const std::string& storedLanguage, const std::string& userLanguageName) {
    const auto& files = languageFiles();
    if (files.empty()) return false;
    if (!storedLanguage.empty()) {
        // Used even when no such file exists any more: texts then show their keys.
        setCurrentLanguageFile(storedLanguage);
    } else {
        const std::string wanted = userLanguageName + ".lng";
        const auto match =
            std::find_if(files.begin(), files.end(), [&](const std::string& f) { return equalNoCase(f, wanted); });
        if (match != files.end()) {
            // Takes the list's spelling: for the user language "Deutsch" and a file "DEUTSCH.LNG",
            // the latter becomes current.
            setCurrentLanguageFile(*match);
        } else {
            const std::string current = currentLanguageFile();
            if (std::none_of(files.begin(), files.end(), [&](const std::string& f) { return equalNoCase(f, current); }))
                setCurrentLanguageFile(files.front());
        }
    }
    // Gives a stored name the spelling of the list, such as "Deutsch.LNG" for "deutsch.lng"; the
    // index is not needed here.
    markCurrentLanguage();
    return true;
}

bool LanguageTable::chooseInitialLanguage(const ProfileStore& profile) {
    // The "Language" key has to stay the same as in storeLanguage, or the choice is not found
    // again at the next start.
    return chooseInitialLanguage(profile.getString("Language", ""), AppEnvironment::userLanguageName());
}

void LanguageTable::storeLanguage(ProfileStore& profile) {
    // The name is a copy, so the lock is already released while the profile is changed.
    profile.setString("Language", currentLanguageFile());
    profile.sync();
}

// Finds the current language in the list, adopts the list's spelling and returns its index, or -1
// when it is not listed. The whole name is compared: "deutsch" without its extension gives -1,
// although a lookup would add ".lng".
int LanguageTable::markCurrentLanguage() {
    const auto& files = languageFiles();
    // The getter and the setter each take the mutex, which is not recursive, so neither this
    // method nor its callers may hold it.
    const std::string current = currentLanguageFile();
    for (size_t i = 0; i < files.size(); ++i) {
        if (equalNoCase(files[i], current)) {
            setCurrentLanguageFile(files[i]);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// An index outside the list or beyond the selectable number returns false and changes nothing. A
// valid choice holds for this run until storeLanguage is called.
bool LanguageTable::selectLanguage(int index) {
    const auto& files = languageFiles();
    if (index < 0 || index >= kSelectableLanguages || static_cast<size_t>(index) >= files.size()) return false;
    setCurrentLanguageFile(files[static_cast<size_t>(index)]);
    return true;
}

std::string LanguageTable::languageFolder() {
    {
        // The inner block releases the lock before the folders are scanned below. A folder set by
        // setLanguageFolder wins even after the automatic choice was made.
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.folderSet) return s.folder;
    }
    // The executable does not move during a run; decide once rather than scan its folder
    // (perhaps /usr/bin) at every lookup.
    static const std::string chosen = installedLanguageFolder(AppEnvironment::executableFolder());
    return chosen;
}

// For "/usr/bin" the second candidate is "/usr/bin/../share/vistrel". Language files beside the
// executable win over installed ones, and with none in either place the executable's folder is the
// answer.
std::string LanguageTable::installedLanguageFolder(const std::string& executableFolder) {
    const std::string dataFolder = executableFolder + "/../share/vistrel";
    for (const std::string& folder : {executableFolder, dataFolder})
        if (holdsLanguageFile(folder)) return folder;
    return executableFolder;
}

// Affects later lookups, but the list still holds the files found before; it has to be forgotten
// and filled again to match.
void LanguageTable::setLanguageFolder(const std::string& folder) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.folder = folder;
    s.folderSet = true;
}

// Empties the list alone: the current language stays, so texts keep their language while the list
// is filled again.
void LanguageTable::forgetLanguageFiles() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.files.clear();
}

// The folder languageFolder has worked out for itself is a static there and survives this reset.
void LanguageTable::resetForTests() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.current = kDefaultFile;
    s.folder.clear();
    s.folderSet = false;
    s.files.clear();
}

// The strings must match the keys passed to lookup exactly, and a key left out here makes
// LanguageCheck call it unknown in a language file. The flag after the keys asks for the
// access-letter check and belongs to places whose texts are reachable by Alt together. A key may
// stand in several groups.
const std::vector<LanguageTable::KeyGroup>& LanguageTable::keyGroups() {
    // The main window's buttons and labels share the Alt letters with the menu bar's titles;
    // "Stop" takes the place of "Start" while a recording runs.
    static const std::vector<KeyGroup> groups = {
        {"main window",
         {"Camera", "Settings", "View", "Help", "Start", "Pause", "AE/AF", "Zoom", "Exit", "Video frame sizes"},
         true},
        {"main window while recording",
         {"Camera", "Settings", "View", "Help", "Stop", "Pause", "AE/AF", "Zoom", "Exit", "Video frame sizes"},
         true},
        {"main window while paused",
         {"Camera", "Settings", "View", "Help", "Stop", "Resume", "AE/AF", "Zoom", "Exit", "Video frame sizes"},
         true},
        {"Camera menu",
         {"Connect", "Network Camera...", "Share as Webcam", "Disconnect", "Camera Controls...", "Exit"},
         true},
        {"webcam", {"Webcam shared", "reading", "frames dropped", "Webcam: no PipeWire server", "No camera"}, false},
        {"Settings menu", {"Language", "Capture"}, true},
        {"Help menu", {"About", "Cameras support"}, true},
        {"View menu",
         {"Large Viewfinder", "Full Screen", "Magnifier", "Magnifier Scale", "Focus Peaking", "Peaking Colour",
          "Peaking Sensitivity", "Zebras", "Zebra Level", "Histogram", "Grid", "Focus Score"},
         true},
        {"magnifier scale menu", {"1:1", "2:1"}, true},
        {"peaking colour menu", {"Red", "Green", "Yellow", "Blue"}, true},
        {"peaking sensitivity menu", {"Low", "Medium", "High"}, true},
        {"zebra level menu", {"70%", "75%", "80%", "85%", "90%", "95%", "100%"}, true},
        {"viewfinder", {"Focus", "Vistrel Viewfinder"}, false},
        {"main window at start-up", {"CPU Features", "API Error", "ErrorCode"}, false},
        {"recordings repaired at start-up",
         {"Repairing a recording", "A recording that was not closed was made whole:", "frames", "kept",
          "A recording that was not closed could not be repaired:", "Recording repaired", "Recording not repaired",
          "Error"},
         false},
        {"recording",
         {"Error",
          "VFW initialize error",
          "VFW create file error",
          "VWF error while writing frame",
          "Encoder Error while creating encoder",
          "Encoder Error while starting encoding",
          "Encoder Error while writing frame",
          "Encoder Error while ending encoding",
          "Picture too large for the internal encoder",
          "frames",
          "sec",
          "live view",
          "No sound server",
          "Sound source not found",
          "Sound source cannot be opened",
          "Sound source lost",
          "of video",
          "next frame in",
          "Armed",
          "Recording (motion)",
          "events"},
         false},
        {"Capture Settings dialog",
         {"Capture Settings",
          "Auto AE/AF every",
          "seconds",
          "Pause before capture2",
          "Stop capture after",
          "Calc",
          "Beep on auto start/stop capture",
          "AE/AF on start capture",
          "AE/AF after zoom",
          "Encoding",
          "External",
          "Configure",
          "Internal",
          "Quality",
          "FPS",
          "Show video frame size statistics",
          "Frames compensation (experimental)",
          "Mark artificial frames",
          "Process priority",
          "Output folder",
          "File format",
          "Picture size",
          "Sound",
          "Reconnect when the camera returns",
          "File type",
          "Video encoder",
          "Webcam size",
          "Start at login sharing the webcam",
          "Time-lapse: one frame every",
          "Record when the picture moves",
          "Sensitivity",
          "Pre-roll",
          "Post-roll",
          "Cancel"},
         true},
        {"Capture Settings texts",
         {"Priority_RealTime",
          "Priority_High",
          "Priority_Normal",
          "Priority_Low",
          "Quality_0",
          "Quality_1",
          "Quality_2",
          "Quality_3",
          "Quality_4",
          "Quality_5",
          "Quality_6",
          "Select a folder",
          "FileFormat2",
          "FormatHelp",
          "PictureSize_Classic",
          "PictureSize_Camera",
          "None",
          "FileType_Avi",
          "FileType_Mp4",
          "FileType_Mkv",
          "VideoEncoder_H264",
          "VideoEncoder_Hevc",
          "VideoEncoder_Av1",
          "VideoEncoder_Camera",
          "Autostart entry error"},
         false},
        {"video compression chooser",
         {"Video Compression", "Compressor", "Key frame every", "Data rate", "Quality", "frames", "KB/sec",
          "Encoder options", "Cancel"},
         true},
        {"camera selection dialog", {"Communication setting", "Camera2", "Cancel", "(None)"}, true},
        {"network camera dialog", {"Network Camera", "Camera address", "NetworkAddressHint", "Cancel"}, true},
        {"network camera texts",
         {"NetworkAddressInvalid", "the camera stopped sending pictures", "Waiting for the camera to return",
          "The camera did not return", "The camera answers but sends no live view.", "FocalLengthUnit"},
         false},
        // The labels are the camera layer's keys of the controls every camera family shares.
        {"Camera Controls window",
         {"Camera Controls", "No camera connected", "No camera controls", "Camera controls unreadable",
          "Camera refused the value", "Camera rounded the value", "Camera did not answer", "ISO speed", "Aperture",
          "Shutter speed", "Exposure compensation", "White balance", "Focus mode", "Manual focus", "Battery level"},
         false},
        {"Set Interval dialog", {"Set Interval", "days", "hours", "minutes", "seconds", "Reset", "Cancel"}, true},
        {"countdown dialog", {"Pause before capture", "seconds remain", "Cancel", "Start"}, true},
        {"About dialog",
         {"License", "AboutDlg", "Free software: use it, share it, and let us know how it went.",
          "Based on:", "XviD core library (https://www.xvid.com)", "Qt application framework (https://www.qt.io)"},
         false},
        // The real-camera lines are the camera driver's own texts, used as keys.
        {"Cameras support message",
         {"Vistrel cameras support", "Vistrel can work with next digital cameras (but is not guaranteed!):",
          "Real cameras over USB through libgphoto2's PTP driver, with live view:",
          "Interchangeable-lens PTP bodies with a live-view extension (live view; no optical zoom)",
          "Compact PTP cameras on the same live-view extension (zoom where the camera reports a real range)",
          "Older PTP compacts with remote capture (live view and optical zoom)",
          "PTP cameras in a PC-remote mode (live view)",
          "Not supported: cameras on libgphoto2's older non-PTP drivers (their preview may fire the shutter)",
          "Vistrel Simulated Camera (built in, always available; its own live view is 1024 x 680, recorded at that "
          "size with Picture size \"Camera's own\")"},
         false},
        {"language menu", {"LanguageName"}, false},
    };
    return groups;
}

// Lists each key once, in the order of its first group, though keys such as "Cancel" stand in
// many. The list is built anew at each call, so a caller that needs it repeatedly should keep it.
std::vector<std::string> LanguageTable::keyList() {
    std::vector<std::string> keys;
    for (const KeyGroup& group : keyGroups())
        for (const char* key : group.keys)
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
    return keys;
}

}  // namespace vistrel
