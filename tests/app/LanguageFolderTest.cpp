/*
 * Checks where the program looks for its language files: in the executable's folder first, then in
 * share/vistrel beside it, and in the executable's folder again when neither has any. Each test
 * builds its own small installation and asks installedLanguageFolder about its bin folder.
 */
#include "app/LanguageTable.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vistrel;

namespace {

// An installed layout: prefix/bin holds the program, prefix/share/vistrel the language files.
struct InstallTree {
    // Must stay the first member: bin and data are built from it, and members are initialised in
    // the order of declaration.
    TempFolder prefix;
    std::string bin = prefix.file("bin");
    std::string data = prefix.file("share/vistrel");
    InstallTree() {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(data);
    }
    void put(const std::string& folder, const std::string& name) const {
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        std::ofstream(folder + "/" + name) << "[Vistrel]\nLanguageName=Test\n";
    }
};

TEST(LanguageFolderTest, ExecutableFolderComesBeforeTheDataFolder) {
    InstallTree tree;
    tree.put(tree.bin, "English.LNG");
    tree.put(tree.data, "english.lng");
    EXPECT_EQ(LanguageTable::installedLanguageFolder(tree.bin), tree.bin);
}

TEST(LanguageFolderTest, InstalledProgramFindsTheDataFolder) {
    InstallTree tree;
    tree.put(tree.data, "german.lng");
    const std::string folder = LanguageTable::installedLanguageFolder(tree.bin);
    // The folder may be spelled differently, for instance by way of "..", so the test asks whether
    // both paths lead to the same place.
    EXPECT_TRUE(std::filesystem::equivalent(folder, tree.data)) << folder;

    LanguageTable::resetForTests();
    LanguageTable::setLanguageFolder(folder);
    EXPECT_EQ(LanguageTable::listLanguageFiles(folder, "*.lng"), 1);
    EXPECT_EQ(LanguageTable::lookup("LanguageName", "german.lng"), "Test");
    LanguageTable::resetForTests();
}

TEST(LanguageFolderTest, WithoutLanguageFilesTheExecutableFolderStays) {
    InstallTree tree;
    // Neither other files nor a folder named like a language file count.
    tree.put(tree.bin, "vistrel.ini");
    std::filesystem::create_directories(tree.data + "/french.lng");
    EXPECT_EQ(LanguageTable::installedLanguageFolder(tree.bin), tree.bin);
    // A program folder that does not exist is handed back unchanged too.
    EXPECT_EQ(LanguageTable::installedLanguageFolder(tree.prefix.file("missing")), tree.prefix.file("missing"));
}

}  // namespace
