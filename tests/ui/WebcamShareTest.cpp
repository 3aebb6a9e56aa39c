// Camera > "Share as Webcam" in the real window, with a PipeWire and WirePlumber of the test's
// own and GStreamer reading the node: published at start when the profile says so, the "No
// camera" card in the window's language while no camera is connected, the live picture once one
// is, the readers in the status bar, and the node gone when the item is turned off.

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "app/ProfileStore.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "tests/support/PipeWireReader.h"
#include "tests/support/PipeWireServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"
#include "tests/ui/WaitFor.h"
#include "ui/ControlIds.h"
#include "ui/DialogBuilder.h"
#include "ui/MainDialog.h"
#include "ui/WebcamShare.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace vistrel;
using namespace vistrel::test;

namespace {

constexpr int kWidth = 640, kHeight = 360;

struct Look {
    double mean = 0;
    double spread = 0;
    double brightShare = 0;  // pixels above 200
};
Look look(const std::string& y) {
    Look l;
    if (y.empty()) return l;
    double sum = 0, squares = 0;
    int bright = 0;
    for (unsigned char v : y) {
        sum += v;
        squares += double(v) * v;
        bright += v > 200;
    }
    const double n = double(y.size());
    l.mean = sum / n;
    l.spread = std::sqrt(std::max(0.0, squares / n - l.mean * l.mean));
    l.brightShare = bright / n;
    return l;
}

// The card: dark grey, with a line of white text that covers a small part of it.
bool isCard(const Look& l) { return l.mean < 60 && l.brightShare > 0.003 && l.brightShare < 0.2; }

QString text(const char* key, const char* file) { return QString::fromUtf8(LanguageTable::lookup(key, file).c_str()); }

// Reads `frames` frames of the node while the window goes on handling its events.
std::string readFrame(int frames) {
    PipeWireReader reader("vistrel", {"I420", kWidth, kHeight}, frames);
    waitFor([&] { return reader.framesSoFar() >= size_t(frames); }, 60000);
    if (reader.finish() != 0) return {};
    return reader.luma(size_t(frames) - 1);
}

TEST(WebcamShare, PublishedAtStartShowsTheCardThenTheCameraAndIsWithdrawnFromTheMenu) {
    Watchdog watchdog(std::chrono::seconds(240), "the window's webcam");
    PipeWireServer server;
    ASSERT_TRUE(server.ready()) << server.log();
    TempFolder dir;
    LanguageTable::resetForTests();
    LanguageTable::setLanguageFolder(VISTREL_LANGUAGE_FOLDER);
    SimulatedCameraControl::reset();
    ProfileStore profile(dir.file("vistrel.ini"));
    AppSettings settings;
    settings.webcam = 1;
    settings.webcam_width = kWidth;
    settings.webcam_height = kHeight;
    settings.codec_fps = 15;
    {
        MainDialog w(settings, profile);
        ASSERT_TRUE(w.initialise());
        w.show();
        ASSERT_TRUE(PipeWireServer::waitForNode("vistrel"));
        QAction* item = DialogBuilder::findAction(w.menuBar(), ids::kCmdShareWebcam);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(waitFor([&] { return w.webcam()->statusText().startsWith("Webcam shared: 0 "); }))
            << w.webcam()->statusText().toStdString();

        const Look card = look(readFrame(10));
        EXPECT_TRUE(isCard(card)) << card.mean << " " << card.brightShare;

        w.handleCommand(ids::kCmdConnect);
        ASSERT_TRUE(w.connection().connected());
        PipeWireReader reader("vistrel", {"I420", kWidth, kHeight}, 45);
        EXPECT_TRUE(waitFor([&] { return w.webcam()->statusText().startsWith("Webcam shared: 1 "); }, 30000))
            << w.webcam()->statusText().toStdString();
        waitFor([&] { return reader.framesSoFar() >= 45; }, 60000);
        ASSERT_EQ(reader.finish(), 0) << reader.log();
        const Look scene = look(reader.luma(44));
        EXPECT_FALSE(isCard(scene));
        EXPECT_GT(scene.spread, 15);

        // The window's language reaches the status bar and the card.
        const auto& files = LanguageTable::languageFiles();
        const auto german = std::find(files.begin(), files.end(), "german.lng");
        ASSERT_NE(german, files.end());
        w.handleCommand(ids::kCmdLanguageFirst + int(german - files.begin()));
        EXPECT_TRUE(w.webcam()->statusText().startsWith(text("Webcam shared", "german.lng")));
        EXPECT_EQ(item->text(), text("Share as Webcam", "german.lng"));

        w.handleCommand(ids::kCmdShareWebcam);
        EXPECT_FALSE(item->isChecked());
        EXPECT_EQ(settings.webcam, 0);
        EXPECT_EQ(PipeWireServer::run("pw-cli ls Node").find("node.name = \"vistrel\""), std::string::npos);
        w.handleCommand(ids::kCmdDisconnect);
        w.reject();
    }
    LanguageTable::resetForTests();
    SimulatedCameraControl::reset();
}

}  // namespace
