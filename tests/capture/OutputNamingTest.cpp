#include "capture/OutputNaming.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using namespace vistrel;

namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// The folder as the naming functions take it: with its trailing slash.
std::string withSlash(const TempFolder& folder) { return folder.path() + "/"; }

}  // namespace

TEST(OutputNaming, ExpandsTokensOfTheTemplate) {
    const std::tm t = at(2006, 1, 7, 9, 5, 3);
    const struct {
        const char* nameTemplate;
        const char* expected;
    } cases[] = {
        {"%Y-%M-%D %h-%m-%s", "2006-01-07 09-05-03.avi"},
        {"clip_%y%M%D", "clip_060107.avi"},
        {"take", "take.avi"},
        {"%M%m", "0105.avi"},                // month, then minute
        {"%S%d%x%%Y%", "%S%d%x%2006%.avi"},  // not tokens: left as they are
        {"%Y%Y/%s", "20062006/03.avi"},      // every occurrence
        {"", "20060107090503.avi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputNaming::expandTemplate(c.nameTemplate, t), c.expected) << c.nameTemplate;

    EXPECT_EQ(OutputNaming::expandTemplate("%y", at(2000, 12, 31, 23, 59, 59)), "00.avi");
    EXPECT_EQ(OutputNaming::expandTemplate("", at(1999, 12, 31, 23, 59, 59)), "19991231235959.avi");
}

TEST(OutputNaming, PreparesTheFolderInPlace) {
    const struct {
        const char* stored;
        const char* trimmed;   // what the settings keep
        const char* prepared;  // what goes in front of the name
    } cases[] = {
        {" /videos// ", "/videos", "/videos/"},
        {"\t/videos\r\n", "/videos", "/videos/"},
        {"/videos /", "/videos", "/videos/"},
        {"a/ /", "a", "a/"},  // blanks between trailing slashes go with them
        {" a / / \t", "a", "a/"},
        {"videos", "videos", "videos/"},
        {"", "", ""},
        {" \t\n", "", ""},
        {"//", "/", "/"},  // the root folder stays the root folder
    };
    for (const auto& c : cases) {
        std::string folder = c.stored;
        EXPECT_EQ(OutputNaming::prepareFolder(folder), c.prepared) << '"' << c.stored << '"';
        EXPECT_EQ(folder, c.trimmed) << '"' << c.stored << '"';
        // Once normalised, a folder stays as it is: what is stored is what is used.
        EXPECT_EQ(OutputNaming::prepareFolder(folder), c.prepared) << '"' << c.stored << '"';
        EXPECT_EQ(folder, c.trimmed) << '"' << c.stored << '"';
    }
}

// A NUL in the template cuts the path short for the file system, where the folder itself
// always exists: the numbering must give up instead of trying numbers for ever.
TEST(OutputNaming, NameWithANulGivesUpInsteadOfNumberingForEver) {
    TempFolder dir;
    for (const std::string& nameTemplate : {std::string("\0", 1), std::string("%Y\0x", 5),
                                            std::string("\0"
                                                        "00",
                                                        3)}) {
        EXPECT_EQ(OutputNaming::makeOutputPath(withSlash(dir), nameTemplate), "");
        EXPECT_EQ(OutputNaming::uniqueFileName(withSlash(dir), nameTemplate + ".avi"), "");
    }
}

TEST(OutputNaming, NumberingStopsWhenAskedTo) {
    TempFolder dir;
    for (const char* name : {"take.avi", "take [1].avi", "take [2].avi", "take [3].avi"}) dir.write(name, "x");
    int asked = 0;
    EXPECT_EQ(OutputNaming::uniqueFileName(withSlash(dir), "take.avi", [&] { return ++asked > 2; }), "");
    EXPECT_EQ(asked, 3) << "asked before each numbered try";
    EXPECT_EQ(OutputNaming::uniqueFileName(withSlash(dir), "take.avi", [] { return false; }), "take [4].avi");
}

TEST(OutputNaming, NumberingStopsAfterTheLastNumber) {
    TempFolder dir;
    dir.write("take.avi", "x");
    for (int n = 1; n <= OutputNaming::kMaxNumber; ++n) dir.write("take [" + std::to_string(n) + "].avi", "x");
    EXPECT_EQ(OutputNaming::uniqueFileName(withSlash(dir), "take.avi"), "");
    fs::remove(withSlash(dir) + "take [" + std::to_string(OutputNaming::kMaxNumber) + "].avi");
    EXPECT_EQ(OutputNaming::uniqueFileName(withSlash(dir), "take.avi"),
              "take [" + std::to_string(OutputNaming::kMaxNumber) + "].avi");
}

TEST(OutputNaming, NumbersTakenNamesFromOne) {
    TempFolder dir;
    const std::string folder = withSlash(dir);
    EXPECT_EQ(OutputNaming::uniqueFileName(folder, "take.avi"), "take.avi");
    dir.write("take.avi", "x");
    EXPECT_EQ(OutputNaming::uniqueFileName(folder, "take.avi"), "take [1].avi");
    dir.write("take [1].avi", "x");
    dir.write("take [3].avi", "x");
    EXPECT_EQ(OutputNaming::uniqueFileName(folder, "take.avi"), "take [2].avi");

    // A dot in the folder is not the name's extension.
    TempFolder other;
    fs::create_directory(withSlash(other) + "v.1");
    std::ofstream(withSlash(other) + "v.1/clip.avi") << "x";
    EXPECT_EQ(OutputNaming::uniqueFileName(withSlash(other) + "v.1/", "clip.avi"), "clip [1].avi");
}

TEST(OutputNaming, NumberedNameStaysInTheTemplatesSubfolder) {
    TempFolder dir;
    fs::create_directory(withSlash(dir) + "sub");
    dir.write("sub/take.avi", "x");
    dir.write("take [1].avi", "x");  // an unrelated file of the same bare name in the output folder
    EXPECT_EQ(OutputNaming::uniqueFileName(withSlash(dir), "sub/take.avi"), "sub/take [1].avi");
}

TEST(OutputNaming, AnythingThatExistsIsTaken) {
    TempFolder dir;
    EXPECT_FALSE(OutputNaming::fileExists(withSlash(dir) + "missing.avi"));
    dir.write("present.avi", "x");
    EXPECT_TRUE(OutputNaming::fileExists(withSlash(dir) + "present.avi"));
    fs::create_directory(withSlash(dir) + "folder.avi");
    EXPECT_TRUE(OutputNaming::fileExists(withSlash(dir) + "folder.avi"));
    fs::permissions(withSlash(dir) + "present.avi", fs::perms::none);
    EXPECT_TRUE(OutputNaming::fileExists(withSlash(dir) + "present.avi"));
}

TEST(OutputNaming, OutputPathUsesUtcWhateverTheLocalZone) {
    // Fourteen hours ahead of UTC: a name from local time would differ in day or hour.
    const char* oldZone = std::getenv("TZ");
    const std::string saved = oldZone ? oldZone : "";
    ::setenv("TZ", "XYZ-14", 1);
    ::tzset();

    TempFolder dir;
    auto utcName = [] {
        std::time_t now = std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        return OutputNaming::expandTemplate("%Y-%M-%D %h-%m-%s", utc);
    };
    const std::string before = utcName();
    const std::string path = OutputNaming::makeOutputPath(withSlash(dir), "%Y-%M-%D %h-%m-%s");
    const std::string after = utcName();
    EXPECT_TRUE(path == withSlash(dir) + before || path == withSlash(dir) + after) << path;

    // Same second, same name: the second recording gets a number.
    dir.write("take.avi", "x");
    EXPECT_EQ(OutputNaming::makeOutputPath(withSlash(dir), "take"), withSlash(dir) + "take [1].avi");
    EXPECT_TRUE(std::regex_match(OutputNaming::makeOutputPath("", ""), std::regex(R"(\d{14}\.avi)")));

    if (oldZone)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
