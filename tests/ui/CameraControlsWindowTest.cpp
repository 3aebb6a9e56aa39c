// Camera > Camera Controls... on the simulated camera while the main window records: the
// window beside it, a change seen in the recording that ffmpeg decodes whole, a rounded value
// told in the status bar.
#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "app/ProfileStore.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/WaitFor.h"
#include "ui/CameraControlsWindow.h"
#include "ui/ControlIds.h"
#include "ui/MainDialog.h"
#include "ui/UiText.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QScreen>

using namespace vistrel;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Mean of a decoded frame's scene above the on-screen clock.
double level(const std::vector<uint8_t>& frame) {
    double sum = 0;
    const size_t bytes = size_t(kWidth) * 3 * 170;
    for (size_t i = 0; i < bytes; ++i) sum += frame[i];
    return sum / double(bytes);
}

class CameraControlsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        LanguageTable::resetForTests();
        LanguageTable::setLanguageFolder(VISTREL_LANGUAGE_FOLDER);
        SimulatedCameraControl::reset();
        profile = std::make_unique<ProfileStore>(dir.file("vistrel.ini"));
    }
    void TearDown() override {
        window.reset();
        LanguageTable::resetForTests();
        SimulatedCameraControl::reset();
    }

    TempFolder dir;
    AppSettings settings;
    std::unique_ptr<ProfileStore> profile;
    std::unique_ptr<MainDialog> window;
};

TEST_F(CameraControlsWindowTest, AChangeMidRecordingShowsInTheFileAndTheCamerasAnswerInTheWindow) {
    TempFolder output;
    settings.output_folder = output.path();
    settings.codec_fps = 10;
    window = std::make_unique<MainDialog>(settings, *profile);
    MainDialog& w = *window;
    ASSERT_TRUE(w.initialise());
    w.show();
    w.move(w.screen()->availableGeometry().topLeft());  // room on its right for the controls
    w.handleCommand(ids::kCmdConnect);
    w.handleCommand(ids::kCmdCameraControls);
    auto* controls = w.findChild<CameraControlsWindow*>();
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_FALSE(controls->isModal());
    const QRect main = w.frameGeometry(), beside = controls->frameGeometry();
    EXPECT_FALSE(beside.intersects(main)) << "beside the main window";
    EXPECT_EQ(beside.top(), main.top());
    auto* iso = qobject_cast<QComboBox*>(controls->editor("iso"));
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->currentText(), "200");
    EXPECT_NE(qobject_cast<QLabel*>(controls->editor("battery")), nullptr) << "read only: shown as text";

    const QString rounded = uiText("Camera rounded the value") + ": " + uiText("Exposure compensation") + " -0.333";
    controls->change("exposure-compensation", "-0.4");
    ASSERT_TRUE(waitFor([&] { return !controls->changing(); }));
    auto* compensation = qobject_cast<QDoubleSpinBox*>(controls->editor("exposure-compensation"));
    ASSERT_NE(compensation, nullptr);
    EXPECT_NEAR(compensation->value(), -0.33, 0.005) << "the camera's own value";
    EXPECT_EQ(w.statusText(StatusPart::Activity), rounded);
    EXPECT_EQ(controls->answer(), rounded);

    w.handleCommand(ids::kStartStop);
    ASSERT_TRUE(waitFor([&] { return w.engine().recording(); }));
    waitFor([] { return false; }, 2500);
    controls->change("iso", "100");  // one stop down, in the middle of the recording
    ASSERT_TRUE(waitFor([&] { return !controls->changing(); }));
    EXPECT_EQ(iso->currentText(), "100");
    waitFor([] { return false; }, 2500);

    // A value the camera turns down: the list snaps back to the camera's own, and the window says
    // so (the status bar's part shows the recording's progress again within a second).
    SimulatedCameraControl::failCall(SdkCall::SetControl, kCdControlRefused, 1);
    iso->setCurrentIndex(iso->findText("400"));
    controls->change("iso", "400");
    ASSERT_TRUE(waitFor([&] { return !controls->changing(); }));
    EXPECT_EQ(iso->currentText(), "100");
    EXPECT_EQ(controls->answer(), uiText("Camera refused the value") + ": " + uiText("ISO speed") + " 400 (100)");

    w.handleCommand(ids::kStartStop);
    ASSERT_TRUE(waitFor([&] { return !w.engine().recording(); }, 10000));
    const QStringList files = QDir(QString::fromStdString(output.path())).entryList({"*.avi"});
    ASSERT_EQ(files.size(), 1);
    const std::string file = output.path() + "/" + files[0].toStdString();
    std::string errors;
    const auto frames = vistrel::testing::decodeFrames(file, kWidth, kHeight, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(static_cast<int>(frames.size()), vistrel::testing::probe(file).frames);
    ASSERT_GE(frames.size(), 40u);
    // Before the change against after it, well clear of the frames around it.
    const double before = level(frames[10]);
    const double after = level(frames[frames.size() - 10]);
    EXPECT_LT(after, before * 0.75) << before << " -> " << after;

    w.handleCommand(ids::kCmdDisconnect);
    EXPECT_EQ(controls->findChild<QLabel*>("noControls")->text(), uiText("No camera connected"));
}

}  // namespace
