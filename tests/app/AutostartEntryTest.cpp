// The autostart entry, judged from outside: desktop-file-validate reads the file as the desktop
// would, and GLib's launcher (gio launch) runs its Exec line, which must start exactly the
// program it names with the minimised start, whatever characters the program's path holds.

#include "app/AutostartEntry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace vistrel;

namespace {

std::string run(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Points the entry at a config folder of the test's own.
class AutostartEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.file("config").c_str(), 1);
    }
    TempFolder home_;
};

TEST_F(AutostartEntryTest, WrittenEntryIsValidStartsTheWindowMinimisedAndGoesOnUncheck) {
    const std::string entry = home_.file("config/autostart/vistrel.desktop");
    EXPECT_EQ(AutostartEntry::path(), entry);
    EXPECT_FALSE(AutostartEntry::present());

    std::string error;
    ASSERT_TRUE(AutostartEntry::write("/usr/bin/vistrel", error)) << error;
    EXPECT_TRUE(AutostartEntry::present());
    const std::string text = home_.read("config/autostart/vistrel.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Vistrel\n",
                             "\nExec=/usr/bin/vistrel --minimized\n", "\nX-GNOME-Autostart-enabled=true\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing in\n" << text;
    EXPECT_EQ(text.find("Hidden=true"), std::string::npos);
    EXPECT_EQ(run("desktop-file-validate " + shellQuoted(entry)), "");

    ASSERT_TRUE(AutostartEntry::remove(error)) << error;
    EXPECT_FALSE(AutostartEntry::present());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(AutostartEntry::remove(error)) << "an entry already gone is no error";
}

TEST_F(AutostartEntryTest, RelativeConfigFolderFallsBackToHome) {
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(AutostartEntry::path(), home_.path() + "/.config/autostart/vistrel.desktop");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutostartEntry::path(), home_.path() + "/.config/autostart/vistrel.desktop");
}

TEST_F(AutostartEntryTest, AFolderThatCannotBeMadeIsNamed) {
    home_.write("config", "a file where the folder should be");
    std::string error;
    EXPECT_FALSE(AutostartEntry::write("/usr/bin/vistrel", error));
    EXPECT_NE(error.find("config/autostart"), std::string::npos) << error;
    EXPECT_FALSE(AutostartEntry::present());
}

// A percent sign is doubled, or the launcher would read a field code. (GLib looks the program up
// before it undoes the doubling, so it cannot start such a path; the entry is still valid.)
TEST_F(AutostartEntryTest, APercentSignIsNoFieldCode) {
    std::string error;
    ASSERT_TRUE(AutostartEntry::write("/opt/100% sure/vistrel", error)) << error;
    EXPECT_NE(home_.read("config/autostart/vistrel.desktop").find("\nExec=\"/opt/100%% sure/vistrel\" --minimized\n"),
              std::string::npos);
    EXPECT_EQ(run("desktop-file-validate " + shellQuoted(AutostartEntry::path())), "");
}

// Each path names a small script that writes down how it was started.
TEST_F(AutostartEntryTest, TheLauncherStartsTheNamedProgramWhateverItsPathHolds) {
    const char* const kFolders[] = {"plain", "with space", "quote \" and 'single'", "dollar $HOME and `tick`",
                                    "back\\slash"};
    for (const char* folder : kFolders) {
        SCOPED_TRACE(folder);
        const std::string dir = home_.file(folder);
        std::filesystem::create_directories(dir);
        const std::string program = dir + "/vistrel";
        const std::string report = home_.file("started");
        std::filesystem::remove(report);
        home_.write(std::string(folder) + "/vistrel", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " +
                                                          shellQuoted(report) + ".part && mv " + shellQuoted(report) +
                                                          ".part " + shellQuoted(report) + "\n");
        ::chmod(program.c_str(), 0755);
        std::string error;
        ASSERT_TRUE(AutostartEntry::write(program, error)) << error;
        EXPECT_EQ(run("desktop-file-validate " + shellQuoted(AutostartEntry::path())), "");
        EXPECT_EQ(run("gio launch " + shellQuoted(AutostartEntry::path())), "");
        for (int i = 0; i < 200 && !std::filesystem::exists(report); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(home_.read("started"), program + "\n--minimized\n")
            << "Exec=" << AutostartEntry::execArgument(program);
    }
}

}  // namespace
