#include "app/LanguageTable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UncheckedProgramRuns.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

using namespace vistrel;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `platform`: the QT_QPA_PLATFORM the user's environment names, if any.
Outcome checkLanguage(const std::vector<std::string>& files, const QString& platform = {}) {
    QStringList args{"--check-language"};
    for (const std::string& f : files) args << QString::fromStdString(f);
    QProcess process;
    process.setProcessEnvironment([&] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");  // the verb must not need one
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!platform.isEmpty()) env.insert("QT_QPA_PLATFORM", platform);
        return env;
    }());
    process.start(VISTREL_BINARY, args);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every key with a value of its own and no access keys: nothing to find.
std::string cleanFile(const std::string& skipKey = "") {
    std::string text = "[Vistrel]\r\n";
    for (const std::string& key : LanguageTable::keyList())
        if (key != skipKey) text += key + "=" + (key == "LanguageName" ? std::string("Testisch") : "T " + key) + "\r\n";
    return text;
}

}  // namespace

TEST(CheckLanguage, ACleanFilePassesAndABrokenOneListsEachFault) {
    TempFolder dir;
    const std::string clean = dir.write("clean.lng", cleanFile());
    Outcome run = checkLanguage({clean});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "encoding: UTF-8")) << run.out;
    EXPECT_TRUE(contains(run.out, "LanguageName: Testisch")) << run.out;
    EXPECT_TRUE(contains(run.out, "  clean")) << run.out;

    // One fault of each kind, in a Windows-1252 file that names its code page.
    std::string broken = cleanFile("Pause");
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = broken.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        broken.replace(at, from.size(), to);
    };
    replace("Exit=T Exit", "Exit=&Ende");
    replace("Settings=T Settings", "Settings=&Einstellungen");
    replace("FormatHelp=T FormatHelp", "FormatHelp=Zeile 1\\NZeile 2");
    replace("License=T License",
            "License=Gr\xF6\xDF"
            "e\\r der Bilder");
    broken += "Strat=Los\r\nStart=twice\r\nCodePage=1252\r\n[Vistrel]\r\nPause=too late\r\n";
    dir.write("broken.lng", broken);
    run = checkLanguage({clean, dir.file("broken.lng")});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::string report = run.out.substr(run.out.find("broken.lng"));
    for (const char* expected : {
             "encoding: Windows-1252 (CodePage key)",
             "LanguageName: Testisch",
             "missing key: \"Pause\"",
             "unknown key: \"Strat\"",
             "key given twice: \"Start\"",
             "broken escape: \"FormatHelp\": \"\\N\"",
             "broken escape: \"License\": \"\\r\" without \"\\n\"",
             "access key: Alt+E in the main window: \"Settings\" (&Einstellungen), \"Exit\" (&Ende)",
             "ignored section: [Vistrel] appears 2 times",
             "7 to fix",
         })
        EXPECT_TRUE(contains(report, expected)) << expected << "\n" << report;
    // The same clash also stands while recording; it is told once.
    EXPECT_FALSE(contains(report, "while recording")) << report;
}

// Windows make room for long texts; one too long for any room makes its window outgrow the
// screen, and the report names the window, the text's control and its key. A platform named in
// the environment changes nothing: the windows are laid out offscreen.
TEST(CheckLanguage, ATextTooLongForAnyWindowIsReportedWithItsWindowAndKey) {
    TempFolder dir;
    std::string text = cleanFile();
    std::string longStart;
    while (longStart.size() < 160) longStart += "Start the recording now ";
    text.replace(text.find("Start=T Start"), std::string("Start=T Start").size(), "Start=" + longStart);
    const std::string file = dir.write("long.lng", text);
    for (const QString& platform : {QString(), QStringLiteral("xcb")}) {
        const Outcome run = checkLanguage({file}, platform);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        for (const char* expected : {"does not fit: MainWindow \"Vistrel\" is too large for the screen: it is ",
                                     "does not fit: Countdown", "(key \"Start\")", "2 to fix"})
            EXPECT_TRUE(contains(run.out, expected)) << expected << "\n" << run.out;
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
}

TEST(CheckLanguage, FilesThatCannotBeCheckedAreReported) {
    TempFolder dir;
    Outcome run = checkLanguage({dir.file("missing.lng")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "cannot read language file")) << run.err;
    run = checkLanguage({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "--check-language needs")) << run.err;
    run = checkLanguage({dir.write("nosection.lng", "Start=Los\nCodePage=77777\n")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.out, "no section: the file has no [Vistrel] section")) << run.out;
    run = checkLanguage({dir.write("codepage.lng", cleanFile() + "CodePage=77777\r\n")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.out, "unknown code page: CodePage=77777")) << run.out;
}

// The translations that ship with the program are clean: every key, no clashing access keys.
TEST(CheckLanguage, ShippedFilesAreClean) {
    const std::string folder = VISTREL_LANG_SOURCE_DIR;
    const Outcome run = checkLanguage({folder + "/english.lng", folder + "/german.lng", folder + "/french.lng"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

// A legacy file read by a guess says which encoding was taken and that CodePage= settles it;
// a file that names its code page does not.
TEST(CheckLanguage, AGuessedEncodingIsNamedWithTheWayToSettleIt) {
    TempFolder dir;
    const std::string danish = dir.write("danish.lng", "[Vistrel]\r\nLanguageName=Dansk \xF8\xE6\xE5\r\n");
    Outcome run = checkLanguage({danish});
    EXPECT_TRUE(contains(run.out,
                         "encoding: Windows-1252 (assumed: too few letters to detect)\n  note: a line "
                         "CodePage=NUMBER"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "LanguageName: Dansk \xC3\xB8\xC3\xA6\xC3\xA5")) << run.out;
    const std::string named = dir.write("named.lng", "[Vistrel]\r\nCodePage=1252\r\nLanguageName=Dansk \xF8\r\n");
    run = checkLanguage({named});
    EXPECT_FALSE(contains(run.out, "note:")) << run.out;
}
