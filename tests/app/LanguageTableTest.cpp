/*
 * Checks the lookup of interface texts: how a language file is found and parsed, how files are
 * listed and one is chosen, and whether the shipped files match the program's keys. Most tests
 * write small files into the fixture's folder and read them through LanguageTable, whose folder,
 * file list and current language are shared by the whole process. A lookup that finds nothing
 * returns its key, so in the tables below an expected text equal to the key means "not found". The
 * last tests use the shipped translations instead.
 */
#include "app/IniReader.h"
#include "app/LanguageTable.h"
#include "tests/support/PrivateLanguageFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

using namespace vistrel;

namespace {

using LanguageTableTest = PrivateLanguageFolder;

// The keys are compared letter for letter with the program's list and the shipped files, so odd
// spellings such as "VWF error while writing frame" have to stay. A key added or removed here also
// changes the count of 105 checked further down.
const char* const kAllKeys[] = {"Camera",
                                "Connect",
                                "Disconnect",
                                "Exit",
                                "Settings",
                                "Language",
                                "Capture",
                                "Help",
                                "About",
                                "Cameras support",
                                "Start",
                                "Pause",
                                "AE/AF",
                                "Zoom",
                                "Video frame sizes",
                                "CPU Features",
                                "API Error",
                                "ErrorCode",
                                "Stop",
                                "Error",
                                "VFW initialize error",
                                "VFW create file error",
                                "VWF error while writing frame",
                                "Encoder Error while creating encoder",
                                "Encoder Error while starting encoding",
                                "No sound server",
                                "Sound source not found",
                                "Sound source cannot be opened",
                                "Sound source lost",
                                "Sound",
                                "None",
                                "Encoder Error while writing frame",
                                "Encoder Error while ending encoding",
                                "frames",
                                "sec",
                                "live view",
                                "Repairing a recording",
                                "A recording that was not closed was made whole:",
                                "A recording that was not closed could not be repaired:",
                                "kept",
                                "Recording repaired",
                                "Recording not repaired",
                                "Capture Settings",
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
                                "Cancel",
                                "Priority_RealTime",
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
                                "Communication setting",
                                "Camera2",
                                "(None)",
                                "Network Camera...",
                                "Network Camera",
                                "Camera address",
                                "NetworkAddressHint",
                                "NetworkAddressInvalid",
                                "the camera stopped sending pictures",
                                "Reconnect when the camera returns",
                                "Waiting for the camera to return",
                                "The camera did not return",
                                "The camera answers but sends no live view.",
                                "FocalLengthUnit",
                                "Set Interval",
                                "days",
                                "hours",
                                "minutes",
                                "Reset",
                                "Pause before capture",
                                "seconds remain",
                                "License",
                                "AboutDlg",
                                "LanguageName"};

// Texts of the video compression chooser, which stands in for a dialog the desktop used to supply.
const char* const kChooserKeys[] = {"Video Compression", "Compressor", "Key frame every",
                                    "Data rate",         "KB/sec",     "Encoder options"};

// Texts the window gained beyond the original ones: Resume, the file type and its encoders, the
// About box's static lines and the Cameras support message, the webcam's, the viewfinder's and the
// camera controls' texts.
const char* const kAddedKeys[] = {
    "Camera Controls...",
    "Camera Controls",
    "No camera connected",
    "No camera controls",
    "Camera controls unreadable",
    "Camera refused the value",
    "Camera rounded the value",
    "Camera did not answer",
    "ISO speed",
    "Aperture",
    "Shutter speed",
    "Exposure compensation",
    "White balance",
    "Focus mode",
    "Manual focus",
    "Battery level",
    "Share as Webcam",
    "Webcam size",
    "Webcam shared",
    "reading",
    "Webcam: no PipeWire server",
    "frames dropped",
    "Start at login sharing the webcam",
    "Autostart entry error",
    "No camera",
    "Resume",
    "File type",
    "Video encoder",
    "FileType_Avi",
    "FileType_Mp4",
    "FileType_Mkv",
    "VideoEncoder_H264",
    "VideoEncoder_Hevc",
    "VideoEncoder_Av1",
    "VideoEncoder_Camera",
    "Picture too large for the internal encoder",
    "Free software: use it, share it, and let us know how it went.",
    "Based on:",
    "XviD core library (https://www.xvid.com)",
    "Qt application framework (https://www.qt.io)",
    "Vistrel cameras support",
    "Vistrel can work with next digital cameras (but is not guaranteed!):",
    "Real cameras over USB through libgphoto2's PTP driver, with live view:",
    "Interchangeable-lens PTP bodies with a live-view extension (live view; no optical zoom)",
    "Compact PTP cameras on the same live-view extension (zoom where the camera reports a real range)",
    "Older PTP compacts with remote capture (live view and optical zoom)",
    "PTP cameras in a PC-remote mode (live view)",
    "Not supported: cameras on libgphoto2's older non-PTP drivers (their preview may fire the shutter)",
    "Vistrel Simulated Camera (built in, always available; its own live view is 1024 x 680, recorded at that size with "
    "Picture size \"Camera's own\")",
    "View",
    "Large Viewfinder",
    "Full Screen",
    "Magnifier",
    "Magnifier Scale",
    "Focus Peaking",
    "Peaking Colour",
    "Peaking Sensitivity",
    "Zebras",
    "Zebra Level",
    "Histogram",
    "Grid",
    "Focus Score",
    "1:1",
    "2:1",
    "Red",
    "Green",
    "Yellow",
    "Blue",
    "Low",
    "Medium",
    "High",
    "70%",
    "75%",
    "80%",
    "85%",
    "90%",
    "95%",
    "100%",
    "Focus",
    "Vistrel Viewfinder",
    "of video",
    "next frame in",
    "Armed",
    "Recording (motion)",
    "events",
    "Time-lapse: one frame every",
    "Record when the picture moves",
    "Sensitivity",
    "Pre-roll",
    "Post-roll"};

}  // namespace

TEST_F(LanguageTableTest, ReaderRules) {
    // One file holds all the cases, with CRLF line ends down to the last section and plain LF
    // after it. The missing line end after "Last" is deliberate.
    dir.write("english.lng",
              "; a comment\r\n"
              "[Other]\r\n"
              "Start=from the wrong section\r\n"
              "[vIsTrEl]\r\n"
              "START =   Go  \t\r\n"
              "Quoted=\"  spaced  \"\r\n"
              "Single='x'\r\n"
              "Half=\"open\r\n"
              "Empty=\r\n"
              "Blank=    \r\n"
              "EmptyQuotes=\"\"\r\n"
              "Twice=first\r\n"
              "twice=second\r\n"
              "Multi=Line 1\\nLine 2\r\n"
              "CRLF=a\\r\\nb\r\n"
              "Backslash=c:\\\\new\r\n"
              "Eq=a=b\r\n"
              "NoEquals line here\r\n"
              "   Indented = yes\r\n"
              "[Later]\r\n"
              "Late=not ours\r\n"
              "[Vistrel]\n"
              "Again=second section\n"
              "Last=no newline at the end");
    struct Case {
        const char* key;
        std::string expected;
    };
    // Empty, blank and empty-quoted values count as missing and give the key. A quote without its
    // partner stays part of the value. In "Backslash" the file holds c:, two backslashes and new:
    // the first backslash is not followed by n and stays, the second forms \n with the letter
    // after it, so the result is c:, one backslash, a line feed and "ew".
    const Case cases[] = {
        {"Start", "Go"},
        {"start", "Go"},
        {"Quoted", "  spaced  "},
        {"Single", "x"},
        {"Half", "\"open"},
        {"Empty", "Empty"},
        {"Blank", "Blank"},
        {"EmptyQuotes", "EmptyQuotes"},
        {"Twice", "first"},
        {"Multi", "Line 1\nLine 2"},
        {"CRLF", "a\r\nb"},
        {"Backslash", "c:\\\new"},
        {"Eq", "a=b"},
        {"NoEquals line here", "NoEquals line here"},
        {"Indented", "yes"},
        {"Late", "Late"},
        // Only the first section of a name is searched.
        {"Again", "Again"},
        {"Last", "Last"},
        {"Missing", "Missing"},
    };
    // An empty file name leads to english.lng here.
    for (const Case& c : cases) EXPECT_EQ(LanguageTable::lookup(c.key, ""), c.expected) << c.key;
}

TEST_F(LanguageTableTest, ValuesAreCutAt10239CharactersBeforeEscapesAreReplaced) {
    const std::string exact(10239, 'x');
    // "Exact" just fits the limit of 10,239 characters and must come back whole. "EscapeAtCut"
    // stores 10,238 + 2 = 10,240 characters, one too many, so its final n is lost.
    dir.write("english.lng", "[Vistrel]\nLong=" + std::string(20000, 'y') + "\nExact=" + exact +
                                 "\nEscapeAtCut=" + std::string(10238, 'z') + "\\n\nAfter=still read\n");
    EXPECT_EQ(LanguageTable::lookup("Long", ""), std::string(10239, 'y'));
    EXPECT_EQ(LanguageTable::lookup("Exact", ""), exact);
    // The cut falls between the backslash and the n, so no line feed appears.
    EXPECT_EQ(LanguageTable::lookup("EscapeAtCut", ""), std::string(10238, 'z') + "\\");
    // The cut drops the rest of that one value only; the lines after it are still found.
    EXPECT_EQ(LanguageTable::lookup("After", ""), "still read");
}

// The cut counts characters: a long value of two-, three- or four-byte UTF-8 characters keeps
// 10,239 whole ones and never ends inside one.
TEST_F(LanguageTableTest, ValuesAreCutAtWholeUtf8Characters) {
    // The value read must be "units" whole repeats of "unit" followed by "tail", the part of one
    // more repeat that still fits.
    struct Case {
        const char* name;
        std::string unit;
        int units;
        std::string tail;
    };
    // Counted in bytes the results differ widely: 10,239 characters are 20,478 bytes in "Two",
    // 30,717 in "Three" and 40,956 in "Four". A limit on bytes would fail these rows.
    const Case cases[] = {{"Two", "\xC3\xA9", 10239, ""},
                          {"Three", "\xE2\x82\xAC", 10239, ""},
                          {"Four", "\xF0\x9F\x8E\xA5", 10239, ""},
                          {"Mixed", "a\xC3\xA9", 5119, "a"}};  // 5119 x 2 characters + 1
    auto repeat = [](const std::string& unit, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += unit;
        return out;
    };
    std::string file = "[Vistrel]\n";
    // 11,000 repeats put each value over the limit, even those with one character per repeat.
    for (const Case& c : cases) file += std::string(c.name) + "=" + repeat(c.unit, 11000) + "\n";
    dir.write("english.lng", file);
    for (const Case& c : cases)
        EXPECT_EQ(LanguageTable::lookup(c.name, ""), repeat(c.unit, c.units) + c.tail) << c.name;
}

TEST_F(LanguageTableTest, BinaryAndHugeFilesFallBackToTheKey) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(2 * 1024 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    dir.write("noise.lng", noise);
    // Noise without the section must end in the ordinary fallback to the key, not in an exception
    // or a crash.
    EXPECT_EQ(LanguageTable::lookup("Start", "noise.lng"), "Start");

    // One 8 MiB line without "=" before the entry, and a NUL inside a value.
    dir.write("huge.lng", "[Vistrel]\n" + std::string(8 * 1024 * 1024, 'a') + "\nStart=found\nNul=ab" +
                              std::string(1, '\0') + "cd\n");
    EXPECT_EQ(LanguageTable::lookup("Start", "huge.lng"), "found");
    // The value ends at the zero byte: "ab", zero, "cd" is read as "ab".
    EXPECT_EQ(LanguageTable::lookup("Nul", "huge.lng"), "ab");

    dir.write("nosection.lng", "Start=loose\n");
    // A key that stands before any section header belongs to no section and is not found.
    EXPECT_EQ(LanguageTable::lookup("Start", "nosection.lng"), "Start");
    dir.write("empty.lng", "");
    EXPECT_EQ(LanguageTable::lookup("Start", "empty.lng"), "Start");
}

TEST_F(LanguageTableTest, FileNamesAreLowerCasedAndGetTheExtension) {
    dir.write("Deutsch.LNG", "[Vistrel]\nStart=Los\n");
    dir.write("a.lng.bak", "[Vistrel]\nStart=backup\n");
    dir.write("english.lng", "[Vistrel]\nStart=Go\n");
    // A folder whose name fits must not be opened as a language file; the "folder" row below
    // expects the key.
    std::filesystem::create_directory(dir.file("folder.lng"));
    struct Case {
        const char* file;
        const char* expected;
    };
    // The name asked for is matched without regard to case, so "DEUTSCH" gets its extension and
    // finds Deutsch.LNG on disk. "a.lng.bak" is used as it stands, without a second extension. A
    // named file that is missing gives the key, not the text from english.lng.
    const Case cases[] = {
        {"Deutsch.LNG", "Los"}, {"deutsch.lng", "Los"},   {"DEUTSCH", "Los"},  {"a.lng.bak", "backup"}, {"", "Go"},
        {"english", "Go"},      {"missing.lng", "Start"}, {"folder", "Start"},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageTable::lookup("Start", c.file), c.expected) << c.file;

    // Without a file argument, lookup reads the current language file.
    LanguageTable::setCurrentLanguageFile("deutsch.lng");
    EXPECT_EQ(LanguageTable::lookup("Start"), "Los");
}

TEST_F(LanguageTableTest, EveryLookupReadsTheFileAgain) {
    dir.write("english.lng", "[Vistrel]\nStart=one\n");
    EXPECT_EQ(LanguageTable::lookup("Start", ""), "one");
    // The second text must show although nothing was reset in between: a cache of texts or files
    // would break this.
    dir.write("english.lng", "[Vistrel]\nStart=two\n");
    EXPECT_EQ(LanguageTable::lookup("Start", ""), "two");
}

TEST_F(LanguageTableTest, ListingFindsLanguageFilesOnlyAndAppends) {
    // Three of the six names match. "lng" lacks the dot, and "a.lng.bak" has the extension only in
    // the middle.
    for (const char* name : {"french.lng", "Deutsch.LNG", "english.lng", "notes.txt", "a.lng.bak", "lng"})
        dir.write(name, "[Vistrel]\n");
    std::filesystem::create_directory(dir.file("sub.lng"));

    EXPECT_EQ(LanguageTable::listLanguageFiles(dir.path(), "*.lng"), 3);
    // The list is sorted, whatever order the folder gives, and keeps each name as spelled on disk.
    // Menu-style selection by index relies on that order.
    EXPECT_EQ(LanguageTable::languageFiles(), (std::vector<std::string>{"Deutsch.LNG", "english.lng", "french.lng"}));
    // The result counts the files found by this call, while the list grows: 3 + 3 = 6 entries,
    // each name twice. A caller that wants a fresh list has to reset the table first.
    EXPECT_EQ(LanguageTable::listLanguageFiles(dir.path(), "*.lng"), 3);
    EXPECT_EQ(LanguageTable::languageFiles().size(), 6u);
    // A folder that does not exist counts as one without files; it raises no error.
    EXPECT_EQ(LanguageTable::listLanguageFiles(dir.file("nowhere"), "*.lng"), 0);
}

TEST_F(LanguageTableTest, InitialChoice) {
    struct Case {
        std::vector<std::string> files;
        std::string stored, userLanguage, expected;
        // Index of the chosen file in the sorted list, or -1 when the file is not in it.
        int marked;
    };
    // A stored name wins. Without one, the file named after the user's language is taken, then
    // english.lng, then the first in the list, all without regard to case. In the first row the
    // list is english, FRENCH, german, so "French" picks index 1; in the third, English.LNG sorts
    // before German.lng and is index 0.
    const Case cases[] = {
        {{"english.lng", "FRENCH.lng", "german.lng"}, "", "French", "FRENCH.lng", 1},
        {{"english.lng", "german.lng"}, "", "French", "english.lng", 0},
        {{"German.lng", "English.LNG"}, "", "Italian", "English.LNG", 0},
        {{"german.lng", "zulu.lng"}, "", "French", "german.lng", 0},
        {{"german.lng", "zulu.lng"}, "", "", "german.lng", 0},
        {{"english.lng", "german.lng"}, "GERMAN.LNG", "French", "german.lng", 1},
        // A stored name is kept even when the file is gone: nothing is marked.
        {{"english.lng"}, "ghost.lng", "English", "ghost.lng", -1},
    };
    for (const Case& c : cases) {
        // Listing appends, so without the reset the files of earlier rows would stay in the list
        // and shift the indices.
        LanguageTable::resetForTests();
        TempFolder folder;
        for (const std::string& f : c.files) folder.write(f, "[Vistrel]\n");
        LanguageTable::listLanguageFiles(folder.path(), "*.lng");
        SCOPED_TRACE(c.stored + "/" + c.userLanguage);
        EXPECT_TRUE(LanguageTable::chooseInitialLanguage(c.stored, c.userLanguage));
        EXPECT_EQ(LanguageTable::currentLanguageFile(), c.expected);
        EXPECT_EQ(LanguageTable::markCurrentLanguage(), c.marked);
    }
    LanguageTable::resetForTests();
    // With no files listed the choice reports failure, yet english.lng stays the current name, so
    // lookups still have a file to ask for.
    EXPECT_FALSE(LanguageTable::chooseInitialLanguage("", "English"));
    EXPECT_EQ(LanguageTable::currentLanguageFile(), "english.lng");
}

TEST_F(LanguageTableTest, OnlyTheFirst31FilesCanBeSelected) {
    // Two digits in each name make the sorted order follow the number, so index 30 is l30.lng.
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "l%02d.lng", i);
        dir.write(name, std::string("[Vistrel]\nLanguageName=Lang ") + name + "\n");
    }
    LanguageTable::listLanguageFiles(dir.path(), "*.lng");
    ASSERT_EQ(LanguageTable::languageFiles().size(), 40u);

    EXPECT_TRUE(LanguageTable::selectLanguage(30));
    EXPECT_EQ(LanguageTable::currentLanguageFile(), "l30.lng");
    EXPECT_EQ(LanguageTable::lookup("LanguageName"), "Lang l30.lng");
    // 31 is the first index past the limit, 39 is the last file listed, 40 lies just past the list
    // and -1 before it. A refused index must leave the earlier choice in place.
    for (int index : {31, 39, 40, -1}) {
        EXPECT_FALSE(LanguageTable::selectLanguage(index)) << index;
        EXPECT_EQ(LanguageTable::currentLanguageFile(), "l30.lng");
    }
}

TEST_F(LanguageTableTest, SelectingAmongFewerFilesThanSelectable) {
    dir.write("english.lng", "[Vistrel]\nStart=Go\n");
    dir.write("german.lng", "[Vistrel]\nStart=Los\n");
    LanguageTable::listLanguageFiles(dir.path(), "*.lng");
    // Index 2 is below the limit of 31 but past the two files listed, so the length of the list
    // has to be checked as well.
    EXPECT_FALSE(LanguageTable::selectLanguage(2));
    EXPECT_TRUE(LanguageTable::selectLanguage(1));
    EXPECT_EQ(LanguageTable::lookup("Start"), "Los");
}

TEST_F(LanguageTableTest, OverlongNamesAreCutTo259Characters) {
    // The overlong name is shortened, not refused; its first 259 characters become the current
    // file.
    LanguageTable::setCurrentLanguageFile(std::string(400, 'n'));
    EXPECT_EQ(LanguageTable::currentLanguageFile(), std::string(259, 'n'));
}

// The program's own key list (what --check-language checks against) is the key table.
TEST(LanguageKeyList, IsTheKeyTableAndTheChooserTexts) {
    std::set<std::string> expected(std::begin(kAllKeys), std::end(kAllKeys));
    expected.insert(std::begin(kChooserKeys), std::end(kChooserKeys));
    expected.insert(std::begin(kAddedKeys), std::end(kAddedKeys));
    const std::vector<std::string> list = LanguageTable::keyList();
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()), expected);
    // The set comparison above hides repeats; a key that the program lists twice is caught only by
    // the lengths.
    EXPECT_EQ(list.size(), expected.size());
}

// The files that ship beside the executable: every key present and non-empty, no key
// that the program does not know (a typo would silently show the English key).
TEST(ShippedLanguageFiles, CarryEveryKeyAndNothingElse) {
    std::set<std::string> known(std::begin(kAllKeys), std::end(kAllKeys));
    // A set drops repeats, so this also fails when a key stands twice in the table. It comes
    // before the other two lists are added, whose sizes are not fixed.
    ASSERT_EQ(known.size(), 105u);
    known.insert(std::begin(kChooserKeys), std::end(kChooserKeys));
    known.insert(std::begin(kAddedKeys), std::end(kAddedKeys));
    // File name to key to raw value, filled in the loop below and compared across languages after
    // it.
    std::map<std::string, std::map<std::string, std::string>> texts;
    for (const char* name : {"english.lng", "german.lng", "french.lng"}) {
        const std::string path = std::string(VISTREL_LANG_SOURCE_DIR) + "/" + name;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        SCOPED_TRACE(name);
        for (const std::string& key : known) {
            // Read through IniReader because LanguageTable::lookup would answer a missing key with
            // the key itself and hide the gap.
            const std::string value = IniReader::readValue(path, "Vistrel", key);
            EXPECT_FALSE(value.empty()) << key;
            texts[name][key] = value;
        }
        // The loop above finds keys the file lacks; this second pass goes line by line to find
        // keys the program lacks.
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == ';' || line[0] == '[') continue;
            // The key is everything before the first "=", neither trimmed nor changed in case. The
            // shipped files must therefore spell keys exactly, although the reader itself would
            // accept other case or blanks.
            const auto eq = line.find('=');
            ASSERT_NE(eq, std::string::npos) << line;
            EXPECT_TRUE(known.count(line.substr(0, eq))) << "unknown key: " << line.substr(0, eq);
        }
    }
    // The status text glues the extension names straight onto this text.
    for (const auto& [name, values] : texts) EXPECT_EQ(values.at("CPU Features").back(), ' ') << name;
    // The template help explains every token, over several lines.
    LanguageTable::setLanguageFolder(VISTREL_LANG_SOURCE_DIR);
    for (const auto& [name, values] : texts) {
        // Taken through lookup, unlike the raw values above, so that the written \n escapes have
        // become real line feeds.
        const std::string help = LanguageTable::lookup("FormatHelp", name);
        for (const char* token : {"%Y", "%y", "%M", "%D", "%h", "%m", "%s", "[1]", "UTC"})
            EXPECT_NE(help.find(token), std::string::npos) << name << " " << token;
        // Eight line feeds make at least nine lines; the next check makes sure that no escape was
        // left as text.
        EXPECT_GE(std::count(help.begin(), help.end(), '\n'), 8) << name;
        EXPECT_EQ(help.find("\\n"), std::string::npos) << name;
    }
    // The shipped folder was set for the whole process and must not reach later tests.
    LanguageTable::resetForTests();
    // The translations are real ones: most texts differ from the English file. The names of file
    // types and video formats are the same in every language.
    const std::set<std::string> formatNames = {"FileType_Avi",      "FileType_Mp4",      "FileType_Mkv",
                                               "VideoEncoder_H264", "VideoEncoder_Hevc", "VideoEncoder_Av1"};
    for (const char* name : {"german.lng", "french.lng"}) {
        // Counts the texts that equal the English ones, leaving out the format names. Up to nine
        // are allowed, since some words are the same in both languages; an untranslated copy of
        // the English file would go far beyond that.
        int same = 0;
        for (const std::string& key : known)
            same += !formatNames.count(key) && texts[name][key] == texts["english.lng"][key];
        EXPECT_LT(same, 10) << name;
    }
}
