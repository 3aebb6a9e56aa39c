/*
 * Runs CaptureApp::run against a scripted host and checks what passes between the ini file and the
 * main window. A run takes the colour depth from the host, then either shows one message and
 * stops, or loads the settings, hands them to the window, saves them and has the window destroyed.
 * The tests judge the outcome by what the host recorded and by rereading the ini file.
 * LanguageTable keeps its state for the whole process, so a test that sets a language has to reset
 * it.
 */
#include "app/AppSettings.h"
#include "app/CaptureApp.h"
#include "app/LanguageTable.h"
#include "app/ProfileStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace vistrel;

namespace {

// Answers the app from fields a test fills in beforehand. Both callbacks may stay empty: the
// window then ends at once with 0 and the teardown does nothing.
class FakeHost : public AppHost {
public:
    int depth = 32;
    std::function<int(AppSettings&, ProfileStore&)> window;
    std::function<void()> teardown;  // the window object's destruction
    std::vector<std::string> messages;
    int windowRuns = 0;

    int colourDepth() override { return depth; }
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
        // The parts are joined with bars so that one string comparison checks text, caption and
        // icon; an icon other than Error is recorded as "other".
        messages.push_back(text + "|" + caption + "|" + (icon == MessageIcon::Error ? "error" : "other"));
    }
    int runMainWindow(AppSettings& settings, ProfileStore& profile) override {
        ++windowRuns;
        return window ? window(settings, profile) : 0;
    }
    void destroyMainWindow() override {
        if (teardown) teardown();
    }
};

}  // namespace

TEST(CaptureApp, LowColourDepthShowsOnlyTheMessageAndTouchesNoProfile) {
    TempFolder dir;
    const std::string original = "[General]\ncodec_fps=15\n";
    for (int depth : {1, 4, 8}) {
        dir.write("vistrel.ini", original);
        // The time stamp catches a profile rewritten with the same bytes, which comparing the text
        // alone would miss.
        const auto stamp = std::filesystem::last_write_time(dir.file("vistrel.ini"));
        FakeHost host;
        host.depth = depth;
        EXPECT_EQ(CaptureApp::run(host, dir.file("vistrel.ini")), 0);
        EXPECT_EQ(host.windowRuns, 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "Use \"High Color\" or \"True Color\" video mode|Error|error");
        EXPECT_EQ(dir.read("vistrel.ini"), original);
        EXPECT_EQ(std::filesystem::last_write_time(dir.file("vistrel.ini")), stamp);
        // And a missing profile is not created.
        FakeHost again;
        again.depth = depth;
        CaptureApp::run(again, dir.file("absent.ini"));
        EXPECT_FALSE(std::filesystem::exists(dir.file("absent.ini")));
    }
}

TEST(CaptureApp, WindowSeesTheLoadedSettingsAndItsChangesAreSaved) {
    TempFolder dir;
    dir.write("vistrel.ini", "[General]\ncodec_fps=15\n");
    FakeHost host;
    host.depth = 16;
    host.window = [](AppSettings& s, ProfileStore& profile) {
        EXPECT_EQ(s.codec_fps, 15);
        s.codec_fps = 30;
        // The single byte 0xAB is expected in the file as the two hex digits "AB".
        s.compressorOptions.setParmsBlock({0xAB});
        LanguageTable::setCurrentLanguageFile("german.lng");
        LanguageTable::storeLanguage(profile);
        return 1;
    };
    CaptureApp::run(host, dir.file("vistrel.ini"));
    EXPECT_EQ(host.windowRuns, 1);
    EXPECT_TRUE(host.messages.empty());
    // A second store reads the file itself, so a change that stayed in memory would not pass.
    ProfileStore saved(dir.file("vistrel.ini"));
    EXPECT_EQ(saved.getInt("codec_fps", 0), 30);
    EXPECT_EQ(saved.getString("avi_compessor_params", ""), "AB");
    EXPECT_EQ(saved.getString("Language", ""), "german.lng");
    LanguageTable::resetForTests();
}

// A window that ends in its own start-up (no language file, for instance) still has the
// settings written back, unchanged, and no "Language" value appears.
TEST(CaptureApp, WindowEndingAtOnceStillSavesTheSettingsUnchanged) {
    TempFolder dir;
    dir.write("vistrel.ini", "[General]\nbeep=1\npriority=32\noutput_folder=/videos\n");
    FakeHost host;
    host.window = [](AppSettings&, ProfileStore&) { return 0; };
    CaptureApp::run(host, dir.file("vistrel.ini"));

    ProfileStore saved(dir.file("vistrel.ini"));
    EXPECT_EQ(saved.getInt("beep", 0), 1);
    EXPECT_EQ(saved.getString("output_folder", ""), "/videos");
    // The file gave no codec_fps, so the default 24 has to be written out; the fallback 0 would
    // reveal a missing value.
    EXPECT_EQ(saved.getInt("codec_fps", 0), 24);
    EXPECT_EQ(saved.getString("avi_compessor_options", ""), std::string(88, '0'));
    // This window does not call storeLanguage, as the one in the test above does, so no value may
    // appear.
    EXPECT_FALSE(saved.contains("Language"));
}

// A 15-bit display stores 16 bits per pixel and a 24-bit one 32: both are High or True Color.
TEST(CaptureApp, ColourDepthsCountByTheirBitsPerPixel) {
    struct Case {
        int depth;
        int bitsPerPixel;
        bool windowRuns;
    };
    for (const Case& c :
         {Case{8, 8, false}, Case{15, 16, true}, Case{16, 16, true}, Case{24, 32, true}, Case{32, 32, true}}) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(CaptureApp::bitsPerPixel(c.depth), c.bitsPerPixel);
        TempFolder dir;
        FakeHost host;
        host.depth = c.depth;
        CaptureApp::run(host, dir.file("vistrel.ini"));
        EXPECT_EQ(host.windowRuns, c.windowRuns ? 1 : 0);
        EXPECT_EQ(host.messages.empty(), c.windowRuns);
    }
}

// The settings reach the profile before the window object (camera, engine) is torn down,
// so a teardown that never returns or crashes cannot lose them.
TEST(CaptureApp, SettingsAreSavedBeforeTheWindowIsTornDown) {
    TempFolder dir;
    FakeHost host;
    host.window = [](AppSettings& s, ProfileStore&) {
        s.codec_fps = 30;
        s.file_format = "%h-%m";
        return 0;
    };
    bool tornDown = false;
    // Runs inside destroyMainWindow, so a save that came later would leave only the fallbacks, 0
    // and an empty string, to be read here.
    host.teardown = [&] {
        tornDown = true;
        ProfileStore onDisk(dir.file("vistrel.ini"));
        EXPECT_EQ(onDisk.getInt("codec_fps", 0), 30);
        EXPECT_EQ(onDisk.getString("file_format", ""), "%h-%m");
    };
    CaptureApp::run(host, dir.file("vistrel.ini"));
    // The checks above sit in the callback and would be skipped silently if it never ran.
    EXPECT_TRUE(tornDown);
}
