#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "app/ProfileStore.h"
#include "camera/CameraErrorReport.h"
#include "camera/FrameStore.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "capture/WebcamSink.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"
#include "tests/ui/WaitFor.h"
#include "ui/ControlIds.h"
#include "ui/DialogBuilder.h"
#include "ui/EndSignal.h"
#include "ui/MainDialog.h"
#include "ui/PreviewWidget.h"
#include "ui/ThemedButton.h"
#include "ui/UiText.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <thread>

using namespace vistrel;

// Lets a test refuse the memory of the preview bitmap (the one request of its exact size
// made without exceptions); everything else goes to the usual allocator.
namespace {
std::atomic<bool> refusePreviewBitmap{false};
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (refusePreviewBitmap && size == std::size_t(FrameStore::kPreviewBytes)) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Answers every message box the window opens with OK and remembers what it said.
class MessageCatcher {
public:
    MessageCatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->windowTitle() + " | " + box->text());
                box->accept();
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Mean brightness of a widget as it draws itself now.
double meanBrightness(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) sum += qGray(image.pixel(x, y));
    return sum / ((image.height() / 4.0) * (image.width() / 4.0) * 255.0);
}

QString text(const char* key, const char* file) { return QString::fromUtf8(LanguageTable::lookup(key, file).c_str()); }

class MainDialogTest : public ::testing::Test {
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
    MainDialog& open() {
        window = std::make_unique<MainDialog>(settings, *profile);
        return *window;
    }
    // The window shown, connected to the simulated camera and recording into `output`; null
    // when any of that failed.
    MainDialog* startRecording(const TempFolder& output) {
        settings.output_folder = output.path();
        MainDialog& w = open();
        if (!w.initialise()) return nullptr;
        w.show();
        w.handleCommand(ids::kCmdConnect);
        w.handleCommand(ids::kStartStop);
        return waitFor([&] { return w.engine().recording(); }) ? &w : nullptr;
    }

    TempFolder dir;
    AppSettings settings;
    std::unique_ptr<ProfileStore> profile;
    std::unique_ptr<MainDialog> window;
};

TEST_F(MainDialogTest, StartsDisconnectedWithLibraryInfoAndCentredBlackPreview) {
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    w.show();
    QApplication::processEvents();

    const QString build = w.statusText(StatusPart::Viewfinder);
    EXPECT_TRUE(build.startsWith("xvid-")) << build.toStdString();
    DialogBuilder& b = w.builder();
    EXPECT_FALSE(b.button(ids::kStartStop)->isEnabled());
    EXPECT_FALSE(b.button(ids::kPause)->isEnabled());
    EXPECT_FALSE(b.button(ids::kAeAf)->isEnabled());
    EXPECT_FALSE(b.control(ids::kZoomList)->isEnabled());
    EXPECT_TRUE(b.button(ids::kExit)->isEnabled());
    EXPECT_TRUE(DialogBuilder::findAction(w.menuBar(), ids::kCmdConnect)->isEnabled());
    EXPECT_FALSE(DialogBuilder::findAction(w.menuBar(), ids::kCmdDisconnect)->isEnabled());

    const QRect preview = w.preview()->geometry();
    EXPECT_EQ(preview.size(), QSize(320, 240));
    EXPECT_EQ(preview.x(), (w.preview()->parentWidget()->width() - 320) / 2);
    EXPECT_EQ(preview.y(), (b.button(ids::kStartStop)->geometry().top() - 240) / 2);
    EXPECT_LT(meanBrightness(w.preview()), 0.01);
}

TEST_F(MainDialogTest, LanguageChoiceChangesTextsAtOnceAndComesBackAtNextStart) {
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    const auto& files = LanguageTable::languageFiles();
    const auto german = std::find(files.begin(), files.end(), "german.lng");
    ASSERT_NE(german, files.end());

    w.handleCommand(ids::kCmdLanguageFirst + int(german - files.begin()));
    EXPECT_EQ(w.builder().button(ids::kStartStop)->text(), text("Start", "german.lng"));
    EXPECT_EQ(w.menuBar()->actions().value(ids::kMenuCamera)->text(), text("Camera", "german.lng"));
    EXPECT_EQ(DialogBuilder::findAction(w.menuBar(), ids::kCmdConnect)->text(), text("Connect", "german.lng"));
    EXPECT_TRUE(
        DialogBuilder::findAction(w.menuBar(), ids::kCmdLanguageFirst + int(german - files.begin()))->isChecked());
    EXPECT_NE(text("Camera", "german.lng"), text("Camera", "english.lng"));

    w.reject();  // Exit stores the language
    EXPECT_EQ(profile->getString("Language", ""), "german.lng");

    LanguageTable::resetForTests();
    LanguageTable::setLanguageFolder(VISTREL_LANGUAGE_FOLDER);
    MainDialog& again = open();
    ASSERT_TRUE(again.initialise());
    EXPECT_EQ(again.builder().button(ids::kStartStop)->text(), text("Start", "german.lng"));
}

// Qt's own dialogs (the folder chooser) and the Cameras support message switch with the
// language; English leaves Qt's texts as they are.
TEST_F(MainDialogTest, QtDialogsAndTheCamerasSupportMessageFollowTheLanguage) {
    MessageCatcher messages;
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    const auto& files = LanguageTable::languageFiles();
    const struct {
        const char* file;
        const char* lookIn;
        const char* cancel;
    } cases[] = {{"german.lng", "Suchen in:", "Abbrechen"},
                 {"french.lng", "Voir dans :", "Annuler"},
                 {"english.lng", "Look in:", "Cancel"}};
    for (const auto& c : cases) {
        const auto file = std::find(files.begin(), files.end(), c.file);
        ASSERT_NE(file, files.end());
        w.handleCommand(ids::kCmdLanguageFirst + int(file - files.begin()));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(c.lookIn)) << c.file;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel)) << c.file;

        messages.texts.clear();
        w.handleCommand(ids::kCmdCamerasSupport);
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].startsWith(text("Vistrel cameras support", c.file) + " | " +
                                                 text("Vistrel can work with next digital cameras (but is not "
                                                      "guaranteed!):",
                                                      c.file)))
            << messages.texts[0].toStdString();
        EXPECT_TRUE(
            messages.texts[0].contains(text("Vistrel Simulated Camera (built in, always available; its own live view "
                                            "is 1024 x 680, recorded at that size with Picture size \"Camera's own\")",
                                            c.file)));
    }
    EXPECT_NE(text("Vistrel cameras support", "german.lng"), text("Vistrel cameras support", "english.lng"));
}

TEST_F(MainDialogTest, WithoutLanguageFilesTheWindowEndsWithTheMessage) {
    TempFolder empty;
    LanguageTable::setLanguageFolder(empty.path());
    MessageCatcher messages;
    MainDialog& w = open();
    EXPECT_FALSE(w.initialise());
    EXPECT_EQ(w.result(), 0);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "Vistrel Error | No language files are found.");
}

TEST_F(MainDialogTest, WithoutMemoryForThePreviewBitmapTheWindowEndsWithApiError) {
    MessageCatcher messages;
    refusePreviewBitmap = true;
    MainDialog& w = open();
    const bool started = w.initialise();
    refusePreviewBitmap = false;
    EXPECT_FALSE(started);
    EXPECT_EQ(w.result(), 0);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], QString::fromStdString(applicationName()) + " | " + text("API Error", "english.lng"));
}

// Every dialog the window opens belongs to it: centred on it, no taskbar entry of its own.
TEST_F(MainDialogTest, DialogsOpenWithTheMainWindowAsParent) {
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    w.show();
    for (int command : {ids::kCmdCaptureSettings, ids::kCmdAbout}) {
        SCOPED_TRACE(command);
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        QTimer::singleShot(50, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                parent = dialog->parentWidget();
                qobject_cast<QDialog*>(dialog)->reject();
            }
        });
        w.handleCommand(command);
        EXPECT_EQ(parent, &w);
    }
}

TEST_F(MainDialogTest, ConnectShowsTheLivePictureAndDisconnectTurnsItBlack) {
    MessageCatcher messages;
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    w.show();

    w.handleCommand(ids::kCmdConnect);
    ASSERT_TRUE(waitFor([&] { return meanBrightness(w.preview()) > 0.15; })) << "no picture arrived";
    EXPECT_TRUE(waitFor([&] { return w.statusText(StatusPart::Viewfinder).startsWith("VF: ~"); }));
    EXPECT_FALSE(w.statusText(StatusPart::Activity).isEmpty());
    EXPECT_TRUE(w.builder().button(ids::kStartStop)->isEnabled());
    EXPECT_TRUE(w.builder().button(ids::kAeAf)->isEnabled());
    EXPECT_TRUE(DialogBuilder::findAction(w.menuBar(), ids::kCmdDisconnect)->isEnabled());
    EXPECT_FALSE(DialogBuilder::findAction(w.menuBar(), ids::kCmdConnect)->isEnabled());

    w.handleCommand(ids::kCmdDisconnect);
    ASSERT_TRUE(waitFor([&] { return meanBrightness(w.preview()) < 0.01; }));
    EXPECT_FALSE(w.builder().button(ids::kStartStop)->isEnabled());
    EXPECT_FALSE(DialogBuilder::findAction(w.menuBar(), ids::kCmdDisconnect)->isEnabled());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

TEST_F(MainDialogTest, CameraUnplugDisconnects) {
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    w.handleCommand(ids::kCmdConnect);
    ASSERT_TRUE(waitFor([&] { return DialogBuilder::findAction(w.menuBar(), ids::kCmdDisconnect)->isEnabled(); }));
    ASSERT_TRUE(SimulatedCameraControl::unplug());
    EXPECT_TRUE(waitFor([&] { return DialogBuilder::findAction(w.menuBar(), ids::kCmdConnect)->isEnabled(); }));
    EXPECT_FALSE(w.builder().button(ids::kStartStop)->isEnabled());
}

// The core's named calls, as the window shows them. They come from worker threads too:
// each is made on a thread of its own and must arrive all the same.
TEST_F(MainDialogTest, NamedCallsReachTheirControlsFromAnyThread) {
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    DialogBuilder& b = w.builder();
    QMenuBar* menus = w.menuBar();
    auto fromWorker = [](const std::function<void()>& call) {
        std::thread worker(call);
        worker.join();
        QApplication::processEvents();
    };
    auto zoomItems = [&] {
        QStringList items;
        for (int i = 0; i < b.comboBox(ids::kZoomList)->count(); ++i) items << b.comboBox(ids::kZoomList)->itemText(i);
        return items;
    };

    // Connected: Start, AE/AF and Disconnect available, Connect not.
    auto expectCameraControls = [&](bool connected) {
        for (int id : {ids::kStartStop, ids::kAeAf}) EXPECT_EQ(b.control(id)->isEnabled(), connected) << id;
        EXPECT_EQ(DialogBuilder::findAction(menus, ids::kCmdDisconnect)->isEnabled(), connected);
        EXPECT_EQ(DialogBuilder::findAction(menus, ids::kCmdConnect)->isEnabled(), !connected);
    };
    auto expectZoomChoice = [&](bool available) {
        for (int id : {ids::kZoomList, ids::kZoomLabel}) EXPECT_EQ(b.control(id)->isEnabled(), available) << id;
    };
    // Recording: the start button reads Stop, Pause is available, Exit and the menus are not.
    auto expectRecordingControls = [&](bool recording) {
        EXPECT_EQ(b.button(ids::kStartStop)->text(), uiText(recording ? "Stop" : "Start"));
        EXPECT_EQ(b.button(ids::kPause)->isEnabled(), recording);
        EXPECT_EQ(b.button(ids::kExit)->isEnabled(), !recording);
        EXPECT_EQ(DialogBuilder::findAction(menus, ids::kExit)->isEnabled(), !recording);
        for (int title : {ids::kMenuCamera, ids::kMenuSettings, ids::kMenuHelp})
            EXPECT_EQ(menus->actions().value(title)->isEnabled(), !recording) << title;
    };

    fromWorker([&] { w.cameraConnected("PTP Compact S", 3); });
    EXPECT_EQ(w.statusText(StatusPart::Activity), "PTP Compact S");
    EXPECT_EQ(zoomItems(), (QStringList{"|", "||", "|||"}));
    EXPECT_EQ(b.comboBox(ids::kZoomList)->currentIndex(), 0);
    expectCameraControls(true);
    expectZoomChoice(true);
    // Positions that are focal lengths are named by them, and the list makes room for the
    // names; a list of another length is left alone.
    QComboBox* zoomList = b.comboBox(ids::kZoomList);
    fromWorker([&] { w.showZoomFocalLengths({240, 285}); });
    EXPECT_EQ(zoomItems(), (QStringList{"|", "||", "|||"}));
    fromWorker([&] { w.showZoomFocalLengths({240, 285, 700}); });
    EXPECT_EQ(zoomItems(), (QStringList{"24 mm", "28.5 mm", "70 mm"}));
    EXPECT_EQ(zoomList->currentData().toInt(), 0);
    EXPECT_GT(zoomList->width(), zoomList->fontMetrics().horizontalAdvance("28.5 mm")) << "room for the names";

    fromWorker([&] { w.recordingStarted(); });
    expectRecordingControls(true);
    fromWorker([&] { w.recordingStopped(); });
    expectRecordingControls(false);

    fromWorker([&] { w.setGraphScaleText("12Kb"); });
    EXPECT_EQ(b.label(ids::kGraphScale)->text(), "12Kb");

    // A camera without a zoom range offers no zoom choice; disconnecting takes every camera
    // control away again.
    fromWorker([&] { w.cameraConnected("Vistrel Simulated Camera", 0); });
    EXPECT_TRUE(zoomItems().isEmpty());
    expectCameraControls(true);
    expectZoomChoice(false);
    fromWorker([&] { w.cameraConnected("PTP Compact S", 2); });
    fromWorker([&] { w.cameraDisconnected(); });
    expectCameraControls(false);
    expectZoomChoice(false);
}

}  // namespace

namespace {

TEST_F(MainDialogTest, ExitWhileRecordingOnlyStopsTheRecordingAndASecondExitCloses) {
    TempFolder output;
    MessageCatcher messages;
    MainDialog* recording = startRecording(output);
    ASSERT_NE(recording, nullptr);
    MainDialog& w = *recording;
    EXPECT_FALSE(w.builder().button(ids::kExit)->isEnabled());

    w.reject();
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(waitFor([&] { return !w.engine().recording(); }));
    EXPECT_TRUE(waitFor([&] { return w.statusText(StatusPart::Activity).startsWith("AVI: "); }))
        << w.statusText(StatusPart::Activity).toStdString();
    EXPECT_TRUE(w.isVisible());

    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(QDir(QString::fromStdString(output.path())).entryList({"*.avi"}).size(), 1);
}

// With Record when the picture moves, Start arms the motion trigger in place of the recording's
// file: the moving scene becomes an event with a file of its own, the status bar says so, and a
// later recording without it writes its own file and feeds the frame sink it fed before.
TEST_F(MainDialogTest, TheMotionTriggerRecordsAnEventAndLaterRecordingsAreAsBefore) {
    TempFolder output;
    MessageCatcher messages;
    settings.motion_trigger = 1;
    settings.motion_pre_roll = 1;
    settings.motion_post_roll = 1;
    settings.output_folder = output.path();
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    w.show();
    const FrameSink* plainSink = w.engine().frameSink();
    w.handleCommand(ids::kCmdConnect);
    w.handleCommand(ids::kStartStop);
    ASSERT_TRUE(waitFor([&] { return w.engine().recording(); }));
    EXPECT_NE(w.engine().frameSink(), plainSink);
    // The webcam beside the trigger is fed by the same recording.
    const auto* webcam = dynamic_cast<const WebcamSink*>(plainSink);
    ASSERT_NE(webcam, nullptr);
    EXPECT_TRUE(waitFor([&] { return webcam->recordingFeeds(); }));
    // Armed while it learns the picture, then the scene's ball, car and windmill are a move.
    const QString armed = uiText("Armed");
    const QString event = uiText("Recording (motion)");
    EXPECT_TRUE(waitFor([&] { return w.statusText(StatusPart::Activity).contains(armed); }, 10000))
        << w.statusText(StatusPart::Activity).toStdString();
    EXPECT_TRUE(waitFor([&] { return w.statusText(StatusPart::Activity).contains(event); }, 15000))
        << w.statusText(StatusPart::Activity).toStdString();
    w.handleCommand(ids::kStartStop);
    ASSERT_TRUE(waitFor([&] { return !w.engine().recording(); }));
    const QStringList events = QDir(QString::fromStdString(output.path())).entryList({"*.avi"});
    ASSERT_EQ(events.size(), 1);
    EXPECT_GT(vistrel::testing::probe(output.path() + "/" + events[0].toStdString()).frames, 15);

    settings.motion_trigger = 0;
    w.handleCommand(ids::kStartStop);
    ASSERT_TRUE(waitFor([&] { return w.engine().recording(); }));
    EXPECT_EQ(w.engine().frameSink(), plainSink);
    w.handleCommand(ids::kStartStop);
    ASSERT_TRUE(waitFor([&] { return !w.engine().recording(); }));
    EXPECT_EQ(QDir(QString::fromStdString(output.path())).entryList({"*.avi"}).size(), 2);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

// A camera whose live view is wider than the internal encoder's stream can state, recorded at
// "Camera's own": Start is refused with the size named, and nothing is written.
TEST_F(MainDialogTest, APictureTooLargeForTheInternalEncoderIsRefusedWithItsSize) {
    TempFolder output;
    MessageCatcher messages;
    SimulatedCameraControl::setOwnPictureSize({8192, 16});
    settings.picture_size = kPictureSizeCamera;
    settings.output_folder = output.path();
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    w.show();
    w.handleCommand(ids::kCmdConnect);
    ASSERT_TRUE(waitFor([&] { return w.statusText(StatusPart::Viewfinder).contains("8192 x 16"); }))
        << w.statusText(StatusPart::Viewfinder).toStdString();

    w.handleCommand(ids::kStartStop);
    ASSERT_TRUE(waitFor([&] { return !messages.texts.isEmpty(); }));
    EXPECT_EQ(messages.texts.front(), text("Error", "english.lng") + " | " +
                                          text("Picture too large for the internal encoder", "english.lng") +
                                          "\n8192 x 16");
    EXPECT_FALSE(w.engine().recording());
    EXPECT_TRUE(QDir(QString::fromStdString(output.path())).entryList(QDir::Files).isEmpty());
}

// A marker whose recording was deleted: the window reports it once, in its language, and the
// marker goes, so the next start says nothing.
TEST_F(MainDialogTest, ARecordingThatCannotBeRepairedIsReportedOnceInTheWindowsLanguage) {
    TempFolder output;
    settings.output_folder = output.path();
    output.write(".gone.avi.recording", "4242\n");
    profile->setString("Language", "german.lng");
    const char* keys[] = {"Error", "A recording that was not closed could not be repaired:", "Recording not repaired"};
    for (const char* key : keys) EXPECT_NE(text(key, "german.lng"), QString(key)) << "no German text for " << key;
    {
        MessageCatcher messages;
        MainDialog& w = open();
        ASSERT_TRUE(w.initialise());
        w.show();
        ASSERT_TRUE(waitFor([&] { return !messages.texts.isEmpty(); }));
        EXPECT_TRUE(messages.texts.front().startsWith(text(keys[0], "german.lng") + " | " +
                                                      text(keys[1], "german.lng") + "\n" +
                                                      QString::fromStdString(output.file("gone.avi"))))
            << messages.texts.front().toStdString();
        EXPECT_EQ(w.statusText(StatusPart::Activity), text(keys[2], "german.lng"));
        EXPECT_FALSE(std::filesystem::exists(output.file(".gone.avi.recording")));
        window.reset();
    }
    MessageCatcher messages;
    MainDialog& again = open();
    ASSERT_TRUE(again.initialise());
    again.show();
    QTest::qWait(500);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

// The Pause button pauses the engine and reads Resume until pressed again or the recording
// ends; Stop while paused leaves a whole file.
TEST_F(MainDialogTest, PauseButtonPausesAndReadsResumeUntilResumedOrStopped) {
    TempFolder output;
    MessageCatcher messages;
    MainDialog* recording = startRecording(output);
    ASSERT_NE(recording, nullptr);
    MainDialog& w = *recording;
    ASSERT_TRUE(waitFor([&] { return w.engine().ticksSoFar() > 2; }));
    QPushButton* pause = w.builder().button(ids::kPause);
    ASSERT_TRUE(pause->isEnabled());

    pause->click();
    EXPECT_TRUE(w.engine().paused());
    EXPECT_EQ(pause->text(), uiText("Resume"));
    pause->click();
    EXPECT_FALSE(w.engine().paused());
    EXPECT_EQ(pause->text(), uiText("Pause"));

    pause->click();
    w.handleCommand(ids::kStartStop);  // Stop while paused
    ASSERT_TRUE(waitFor([&] { return !w.engine().recording(); }));
    EXPECT_TRUE(waitFor([&] { return pause->text() == uiText("Pause") && !pause->isEnabled(); }));
    EXPECT_FALSE(w.engine().paused());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    const QStringList files = QDir(QString::fromStdString(output.path())).entryList({"*.avi"});
    ASSERT_EQ(files.size(), 1);
    EXPECT_GT(vistrel::testing::probe(output.path() + "/" + files[0].toStdString()).frames, 0);
}

// A signal's handler only notes it; the GUI thread hears of it, and the handlers that were
// there before come back afterwards.
TEST(EndSignal, ReachesTheGuiThreadAndRestoresTheHandlers) {
    struct sigaction before {};
    ::sigaction(SIGHUP, nullptr, &before);
    {
        std::vector<int> heard;
        const EndSignal endSignal([&](int number) { heard.push_back(number); });
        ASSERT_TRUE(endSignal.ready());
        ::raise(SIGHUP);
        EXPECT_TRUE(waitFor([&] { return !heard.empty(); }));
        EXPECT_EQ(heard, std::vector<int>{SIGHUP});
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A signal while recording with Capture Settings open: the dialog gives way, the recording is
// closed whole and the window ends as Exit ends it, the language stored.
TEST_F(MainDialogTest, EndingBySignalClosesDialogsAndTheRecordingAndEndsTheWindow) {
    TempFolder output;
    MessageCatcher messages;
    MainDialog* recording = startRecording(output);
    ASSERT_NE(recording, nullptr);
    MainDialog& w = *recording;
    waitFor([] { return false; }, 700);

    bool dialogWasOpen = false;
    QTimer::singleShot(300, &w, [&] {
        dialogWasOpen = qobject_cast<QDialog*>(QApplication::activeModalWidget()) != &w;
        w.endBySignal();
    });
    w.handleCommand(ids::kCmdCaptureSettings);  // returns once the signal has closed it
    EXPECT_TRUE(dialogWasOpen);
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }, 20000));
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.engine().recording());
    EXPECT_FALSE(w.connection().connected());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_FALSE(profile->getString("Language", "").empty());

    const QDir folder(QString::fromStdString(output.path()));
    const QStringList files = folder.entryList({"*.avi"});
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(folder.entryList({".*.recording"}, QDir::Hidden | QDir::Files).isEmpty()) << "left open";
    EXPECT_GT(vistrel::testing::probe(output.path() + "/" + files[0].toStdString()).frames, 0);
}

TEST_F(MainDialogTest, ExitClosesEvenWhenTheDisconnectFails) {
    MessageCatcher messages;
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    w.show();
    w.handleCommand(ids::kCmdConnect);
    ASSERT_TRUE(DialogBuilder::findAction(w.menuBar(), ids::kCmdDisconnect)->isEnabled());
    SimulatedCameraControl::failCall(SdkCall::TermViewfinder, 0x00000123);

    w.reject();
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].endsWith(" = 0x00000123")) << messages.texts[0].toStdString();
    EXPECT_EQ(profile->getString("Language", ""), "english.lng");
    SimulatedCameraControl::clearFailures();
}

}  // namespace

namespace {

// A repaint asked for before the preview went black belongs to the stopped viewfinder: it
// must not bring the last picture back.
TEST(PreviewWidgetTest, RepaintRequestedBeforeAStopIsDropped) {
    FrameStore frames;
    std::memset(frames.previewBitmap.get(), 0xFF, FrameStore::kPreviewBytes);
    PreviewWidget preview(frames);
    preview.resize(FrameStore::kWidth, FrameStore::kHeight);

    preview.requestRepaint();
    QApplication::processEvents();
    ASSERT_GT(meanBrightness(&preview), 0.9) << "a request made while running shows the picture";

    preview.requestRepaint();  // queued by the display thread just before it was joined
    preview.showBlack();       // the stop
    QApplication::processEvents();
    EXPECT_LT(meanBrightness(&preview), 0.01);

    preview.requestRepaint();  // the next viewfinder start
    QApplication::processEvents();
    EXPECT_GT(meanBrightness(&preview), 0.9);
}

// The periodic AE/AF fails on the timer's thread, which asks the window for an error box;
// Exit comes before the window got to show it. Ending the window must not wait for the timer's
// thread while that thread waits for the window.
TEST_F(MainDialogTest, ExitNeverWaitsForAPendingErrorBoxOfTheAeAfTimer) {
    settings.auto_aeaf = 1;
    settings.aeaf_interval = 0;  // fires right after the first painted picture
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    SimulatedCameraControl::failCall(SdkCall::ActViewfinderAutoFunctions, 0x00000321);
    w.handleCommand(ids::kCmdConnect);
    // No events are handled from here on, as while the window is busy with Exit.
    for (int i = 0; i < 500 && SimulatedCameraControl::callCount(SdkCall::ActViewfinderAutoFunctions) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(SimulatedCameraControl::callCount(SdkCall::ActViewfinderAutoFunctions), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the box request is on its way

    test::Watchdog watchdog(std::chrono::seconds(30), "ending the window");
    w.reject();
    window.reset();
    SimulatedCameraControl::clearFailures();
}

}  // namespace

// A camera that connects but sends no picture is a connect that failed: a message box says so
// a few seconds later and Connect is offered again.
TEST_F(MainDialogTest, ACameraWithoutLiveViewIsReportedAndDisconnected) {
    MessageCatcher messages;
    SimulatedCameraControl::setPictureRate(0);
    MainDialog& w = open();
    ASSERT_TRUE(w.initialise());
    w.handleCommand(ids::kCmdConnect);
    ASSERT_TRUE(DialogBuilder::findAction(w.menuBar(), ids::kCmdDisconnect)->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !messages.texts.isEmpty(); }, 30000));
    EXPECT_TRUE(messages.texts.front().endsWith(text("The camera answers but sends no live view.", "english.lng")))
        << messages.texts.front().toStdString();
    EXPECT_TRUE(DialogBuilder::findAction(w.menuBar(), ids::kCmdConnect)->isEnabled());
    EXPECT_FALSE(w.connection().connected());
}
