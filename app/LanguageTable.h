#pragma once

#include <string>
#include <vector>

namespace vistrel {

class ProfileStore;

// Texts of the user interface, looked up by their English key in a language file (*.lng)
// beside the executable. Every lookup reads the file; nothing is cached.
class LanguageTable {
public:
    // Text of `key` in `file` (empty: "english.lng"), or the key itself when missing or empty.
    static std::string lookup(const std::string& key, const std::string& file);
    // Text of `key` in the current language file. Safe from any thread.
    static std::string lookup(const std::string& key);

    static std::string currentLanguageFile();
    static void setCurrentLanguageFile(const std::string& name);

    // File names (no folder) found so far, in enumeration order; entry i is language index i.
    static const std::vector<std::string>& languageFiles();
    // Appends the non-directory entries of `folder` matching `pattern` (such as "*.lng").
    static int listLanguageFiles(const std::string& folder, const std::string& pattern);
    // Empties that list, for a caller that goes on in another folder (the language check builds
    // the windows over each file in a folder of its own).
    static void forgetLanguageFiles();

    // Sets the current file at start-up from the stored "Language" value and the user's
    // language name (for example "German"). False when no language file was found.
    static bool chooseInitialLanguage(const std::string& storedLanguage, const std::string& userLanguageName);
    // The same with the profile's "Language" value and the system locale's language.
    static bool chooseInitialLanguage(const ProfileStore& profile);
    // Writes the current file to the profile's "Language" value (normal exit).
    static void storeLanguage(ProfileStore& profile);
    // Index of the current file in the list (case-insensitive); adopts the entry's own
    // spelling. -1 when it is not listed.
    static int markCurrentLanguage();
    // Makes language `index` the current one; false when the index is not one of the first
    // kSelectableLanguages or names no listed file.
    static bool selectLanguage(int index);

    // The folder language files are read from: the one installedLanguageFolder picks for the
    // running executable, unless overridden.
    static std::string languageFolder();
    // The executable's own folder when it holds a language file (a build tree, a program
    // unpacked into one folder); else the installed data folder ../share/vistrel beside it
    // when that holds one; else the executable's folder, where the start-up check then
    // reports that none is found.
    static std::string installedLanguageFolder(const std::string& executableFolder);
    static void setLanguageFolder(const std::string& folder);  // tests and the language check
    static void resetForTests();

    // The program's keys, by the window, menu or part of the program that shows them. The texts
    // of a group with access keys stand side by side in one window or menu: their "&" letters
    // must differ. A key may stand in several groups.
    struct KeyGroup {
        const char* place;  // "main window", "Camera menu", ...
        std::vector<const char*> keys;
        bool accessKeys;
    };
    static const std::vector<KeyGroup>& keyGroups();
    // Every key of keyGroups(), each once, in that order.
    static std::vector<std::string> keyList();

    // The start-up failure when no language file exists (fixed texts, not translatable).
    static constexpr const char* kNoFilesText = "No language files are found.";
    static constexpr const char* kNoFilesCaption = "Vistrel Error";
    static constexpr const char* kSection = "Vistrel";
    static constexpr const char* kDefaultFile = "english.lng";
    static constexpr size_t kMaxFileName = 259;
    // Only the first this many listed files can be chosen; the others are listed, not selectable.
    static constexpr int kSelectableLanguages = 31;
};

}  // namespace vistrel
