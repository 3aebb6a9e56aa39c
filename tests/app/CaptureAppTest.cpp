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

class FakeHost : public AppHost {
public:
    int depth = 32;
    std::function<int(AppSettings&, ProfileStore&)> window;
    std::vector<std::string> messages;
    int windowRuns = 0;

    int colourDepth() override { return depth; }
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override
    {
        messages.push_back(text + "|" + caption + "|" + (icon == MessageIcon::Error ? "error" : "other"));
    }
    int runMainWindow(AppSettings& settings, ProfileStore& profile) override
    {
        ++windowRuns;
        return window ? window(settings, profile) : 0;
    }
};

}  // namespace

TEST(CaptureApp, LowColourDepthShowsOnlyTheMessageAndTouchesNoProfile)
{
    TempFolder dir;
    const std::string original = "[General]\ncodec_fps=15\n";
    for (int depth : {1, 4, 8, 15}) {
        dir.write("vistrel.ini", original);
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

TEST(CaptureApp, WindowSeesTheLoadedSettingsAndItsChangesAreSaved)
{
    TempFolder dir;
    dir.write("vistrel.ini", "[General]\ncodec_fps=15\n");
    FakeHost host;
    host.depth = 16;
    host.window = [](AppSettings& s, ProfileStore& profile) {
        EXPECT_EQ(s.codec_fps, 15);
        s.codec_fps = 30;
        s.compressorOptions.setParmsBlock({0xAB});
        LanguageTable::setCurrentLanguageFile("german.lng");
        LanguageTable::storeLanguage(profile);
        return 1;
    };
    CaptureApp::run(host, dir.file("vistrel.ini"));
    EXPECT_EQ(host.windowRuns, 1);
    EXPECT_TRUE(host.messages.empty());
    ProfileStore saved(dir.file("vistrel.ini"));
    EXPECT_EQ(saved.getInt("codec_fps", 0), 30);
    EXPECT_EQ(saved.getString("avi_compessor_params", ""), "AB");
    EXPECT_EQ(saved.getString("Language", ""), "german.lng");
    LanguageTable::resetForTests();
}

// A window that ends in its own start-up (no language file, for instance) still has the
// settings written back, unchanged, and no "Language" value appears.
TEST(CaptureApp, WindowEndingAtOnceStillSavesTheSettingsUnchanged)
{
    TempFolder dir;
    dir.write("vistrel.ini", "[General]\nbeep=1\npriority=32\noutput_folder=/videos\n");
    FakeHost host;
    host.window = [](AppSettings&, ProfileStore&) { return 0; };
    CaptureApp::run(host, dir.file("vistrel.ini"));

    ProfileStore saved(dir.file("vistrel.ini"));
    EXPECT_EQ(saved.getInt("beep", 0), 1);
    EXPECT_EQ(saved.getString("output_folder", ""), "/videos");
    EXPECT_EQ(saved.getInt("codec_fps", 0), 24);
    EXPECT_EQ(saved.getString("avi_compessor_options", ""), std::string(88, '0'));
    EXPECT_FALSE(saved.contains("Language"));
}
