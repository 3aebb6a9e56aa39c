#include "ui/MainDialog.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "app/ProfileStore.h"
#include "avi/RecordingRecovery.h"
#include "camera/CameraErrorReport.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/gphoto/GphotoDriver.h"
#include "camera/sdk/gphoto/NetworkAddress.h"
#include "capture/ContainerEncoders.h"
#include "capture/FanOutSink.h"
#include "capture/MotionSink.h"
#include "capture/OutputNaming.h"
#include "encoder/InternalEncoder.h"
#include "encoder/XvidInfo.h"
#include "ui/AboutDialog.h"
#include "ui/AppIcon.h"
#include "ui/CameraControlsWindow.h"
#include "ui/CaptureSettingsDialog.h"
#include "ui/ControlIds.h"
#include "ui/CountdownDialog.h"
#include "ui/DeviceDialog.h"
#include "ui/EndSignal.h"
#include "ui/MainWindowTexts.h"
#include "ui/NetworkCameraDialog.h"
#include "ui/PreviewWidget.h"
#include "ui/QtTranslations.h"
#include "ui/SizeGraphWidget.h"
#include "ui/ThemedButton.h"
#include "ui/UiText.h"
#include "ui/ViewMenu.h"
#include "ui/VisualStyles.h"
#include "ui/WebcamShare.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace vistrel {

namespace {

constexpr int kPreviewWidth = FrameStore::kWidth;
constexpr int kPreviewHeight = FrameStore::kHeight;
constexpr int kStatusPart0Width = 100;

static_assert(ids::kCmdLanguageLast - ids::kCmdLanguageFirst + 1 == LanguageTable::kSelectableLanguages,
              "one language command for each language that can be chosen");

// The cameras that the built-in drivers serve, each line in the current language where the
// language file has it (the real-camera lines are the driver's own, used as keys).
std::string camerasSupportText() {
    std::string text =
        LanguageTable::lookup("Vistrel can work with next digital cameras (but is not guaranteed!):") + "\r\n\r\n";
    const std::string families = gphotoCameraFamilies();
    for (size_t start = 0, end; (end = families.find("\r\n", start)) != std::string::npos; start = end + 2)
        text += LanguageTable::lookup(families.substr(start, end - start)) + "\r\n";
    return text +
           LanguageTable::lookup(
               "Vistrel Simulated Camera (built in, always available; its own live view is "
               "1024 x 680, recorded at that size with Picture size \"Camera's own\")") +
           "\r\n";
}

}  // namespace

MainDialog::MainDialog(AppSettings& settings, ProfileStore& profile, QWidget* parent)
    : QDialog(parent), settings_(settings), profile_(profile), client_(new QWidget(this)), builder_(client_, 102) {
    buildWindow();
    CameraConnection::Hooks hooks;
    hooks.chooseDevice = [this] { return chooseDevice(); };
    hooks.stopRecording = [this] {
        if (!engine_->recording()) return false;
        engine_->requestStop();
        return true;
    };
    connection_ = std::make_unique<CameraConnection>(*this, settings_, frames_, std::move(hooks));
    engine_ = std::make_unique<CaptureEngine>(*this, settings_, frames_, connection_->captureHold());
    engine_->setAeAfHook([this] { connection_->runAeAf(); });
    engine_->setCameraCheck([this] { return connection_->connected(); });
    // A Matroska file of the camera's own pictures needs its JPEGs, from the next connect on.
    connection_->setCameraJpegsWanted(ContainerEncoders::recordsCameraJpegs(settings_));
    viewMenu_ = std::make_unique<ViewMenu>(this, menuBar_, settings_, frames_, preview_, *connection_);
    reconnect_ = std::make_unique<CameraReconnect>([this] {
        QMetaObject::invokeMethod(
            this, [this] { onReconnectChanged(); }, Qt::QueuedConnection);
    });
}

MainDialog::~MainDialog() {
    // The engine and the camera threads report to this window: end them while it still stands.
    // A worker still waiting for an error box gives up on it first, or ending it would wait
    // for a thread that waits for this one.
    {
        std::lock_guard lock(workerBoxMutex_);
        closing_ = true;
    }
    workerBoxDone_.notify_all();
    endRecovery();
    reconnect_.reset();
    engine_.reset();
    webcam_.reset();
    connection_.reset();
    viewMenu_.reset();
}

void MainDialog::buildWindow() {
    setWindowTitle(QStringLiteral("Vistrel"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    menuBar_ = new QMenuBar(this);
    DialogBuilder::buildMenuBar(menuBar_, templates::mainMenu());
    connect(menuBar_, &QMenuBar::triggered, this, [this](QAction* action) {
        if (action->data().isValid()) handleCommand(action->data().toInt());
    });

    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);
    // The webcam's line of its own, below: beside a recording's texts there is no room for it.
    webcamBar_ = new QStatusBar(this);
    webcamBar_->setSizeGripEnabled(false);
    webcamBar_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar_);
    layout->addWidget(client_);
    layout->addWidget(statusBar_);
    layout->addWidget(webcamBar_);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    preview_ = new PreviewWidget(frames_);
    builder_.replaceControl(ids::kPreview, preview_);
    graph_ = new SizeGraphWidget;
    builder_.replaceControl(ids::kGraph, graph_);

    if (auto* zoomLabel = builder_.label(ids::kZoomLabel)) zoomLabel->setBuddy(builder_.comboBox(ids::kZoomList));

    for (int id : {ids::kStartStop, ids::kPause, ids::kExit, ids::kAeAf})
        connect(builder_.button(id), &QPushButton::clicked, this, [this, id] { handleCommand(id); });
    connect(builder_.comboBox(ids::kZoomList), qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { connection_->selectZoom(selectedZoomPosition()); });
}

int MainDialog::run(bool minimized) {
    if (!initialise()) return result();
    if (minimized) {
        webcam_->setShared(true);
        showMinimized();
    }
    const EndSignal endSignal([this](int) { endBySignal(); });
    return exec();
}

// A logout or a kill: the dialogs open over the window give way, and the window ends as Exit
// ends it, after the recording has closed its file.
void MainDialog::endBySignal() {
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == this) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    if (engine_->recording()) engine_->requestStop();
    finishEndingBySignal();
}

void MainDialog::finishEndingBySignal() {
    if (engine_->recording()) {
        QTimer::singleShot(20, this, [this] { finishEndingBySignal(); });
        return;
    }
    reject();
}

bool MainDialog::initialise() {
    setWindowIcon(appIcon());
    enableControl(ids::kStartStop, false);
    setVisualStylesActive(detectVisualStyles());

    buildLanguageMenu();
    if (!chooseInitialLanguage()) {
        setResult(0);
        return false;
    }

    createStatusBar();
    showLibraryInfo();
    enableCommand(ids::kCmdDisconnect, false);
    if (!frames_.createPreviewBitmap()) {
        showMessage(LanguageTable::lookup("API Error"), applicationName(), MessageIcon::None);
        setResult(0);
        return false;
    }
    placePreview();
    viewMenu_->restore();

    CdVersion version;
    const CdResult started = CDStartSDK(&version, 0);
    if (!cdSucceeded(started)) {
        reportCameraError(*this, started);
        setResult(1);
        return false;
    }
    // Shared from the start when the profile says so: a camera portal lists only the cameras
    // there when it started.
    webcam_ = std::make_unique<WebcamShare>(settings_, frames_, *engine_, *connection_, webcamBar_,
                                            DialogBuilder::findAction(menuBar_, ids::kCmdShareWebcam));
    // Told once the window is on the screen, over it.
    QTimer::singleShot(0, this, [this] { repairAbandonedRecordings(); });
    return true;
}

// Recordings of ours that a crash, a kill or a power cut left open are made whole on a thread
// of their own, so the window stays usable while up to 2 GB are copied; the status bar shows
// how far it is, and the user learns at the end which files were repaired.
void MainDialog::repairAbandonedRecordings() {
    std::string folderSetting = settings_.output_folder;  // the setting itself stays as the user left it
    const std::string folder = OutputNaming::prepareFolder(folderSetting);
    const std::string& nameTemplate = settings_.file_format;
    const int depth = int(std::count(nameTemplate.begin(), nameTemplate.end(), '/'));
    recovery_ = std::thread([this, folder, depth] {
        auto progress = [this](const std::string& path, int64_t done, int64_t total) {
            if (stopRecovery_) return false;
            onGui([this, path, done, total] { showRecoveryProgress(path, done, total); });
            return true;
        };
        std::vector<RecordingRecovery::Item> items = RecordingRecovery::recoverFolder(folder, depth, progress);
        onGui([this, items = std::move(items)] { reportRecovery(items); });
    });
}

void MainDialog::showRecoveryProgress(const std::string& path, int64_t done, int64_t total) {
    if (stopRecovery_) return;
    constexpr int64_t kMegabyte = 1 << 20;
    char amounts[64];
    std::snprintf(amounts, sizeof amounts, "%lld / %lld MB", static_cast<long long>(done / kMegabyte),
                  static_cast<long long>((total + kMegabyte - 1) / kMegabyte));
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    setStatusText(StatusPart::Activity, LanguageTable::lookup("Repairing a recording") + ": " + name + ", " + amounts);
}

void MainDialog::reportRecovery(const std::vector<RecordingRecovery::Item>& items) {
    if (stopRecovery_) return;  // the window is closing: what was not finished waits for the next start
    std::string report;
    bool allWhole = true;
    for (const RecordingRecovery::Item& item : items) {
        if (item.result.outcome == AviRepair::Outcome::Cancelled) continue;
        const bool whole = RecordingRecovery::isWhole(item.result);
        allWhole = allWhole && whole;
        if (!report.empty()) report += "\n\n";
        if (whole)
            report += LanguageTable::lookup("A recording that was not closed was made whole:") + "\n" + item.path +
                      "\n" + std::to_string(item.result.frames) + " " + LanguageTable::lookup("frames") + " " +
                      LanguageTable::lookup("kept");
        else
            report += LanguageTable::lookup("A recording that was not closed could not be repaired:") + "\n" +
                      item.path + "\n" + item.result.message;
    }
    if (report.empty()) return;
    const char* outcome = allWhole ? "Recording repaired" : "Recording not repaired";
    setStatusText(StatusPart::Activity, LanguageTable::lookup(outcome));
    showMessage(report, LanguageTable::lookup(allWhole ? "Recording repaired" : "Error"),
                allWhole ? MessageIcon::Information : MessageIcon::Error);
}

// A repair still running when the window goes is stopped: its copy is removed and the file
// and its marker stay as they were, for the next start.
void MainDialog::endRecovery() {
    stopRecovery_ = true;
    if (recovery_.joinable()) recovery_.join();
}

void MainDialog::buildLanguageMenu() {
    LanguageTable::listLanguageFiles(LanguageTable::languageFolder(), "*.lng");
    QMenu* settingsMenu = menuBar_->actions().value(ids::kMenuSettings)->menu();
    languageMenu_ = settingsMenu->actions().value(0)->menu();
    languageMenu_->clear();  // drops the template's placeholder separator
    languageGroup_ = new QActionGroup(this);
    languageGroup_->setExclusive(true);
    const auto& files = LanguageTable::languageFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        QAction* item = languageMenu_->addAction(toQString(LanguageTable::lookup("LanguageName", files[i])));
        item->setData(ids::kCmdLanguageFirst + int(i));
        if (ids::kCmdLanguageFirst + int(i) <= ids::kCmdLanguageLast) {
            item->setCheckable(true);
            languageGroup_->addAction(item);
        }
    }
}

bool MainDialog::chooseInitialLanguage() {
    if (!LanguageTable::chooseInitialLanguage(profile_)) {
        showMessage("No language files are found.", "Vistrel Error", MessageIcon::Error);
        return false;
    }
    markCurrentLanguage();
    applyMainWindowTexts();
    return true;
}

void MainDialog::markCurrentLanguage() {
    const int index = LanguageTable::markCurrentLanguage();
    if (index < 0) return;
    if (QAction* item = DialogBuilder::findAction(menuBar_, ids::kCmdLanguageFirst + index))
        if (item->isCheckable()) item->setChecked(true);
}

void MainDialog::selectLanguage(int index) {
    if (!LanguageTable::selectLanguage(index)) return;
    if (QAction* item = DialogBuilder::findAction(menuBar_, ids::kCmdLanguageFirst + index)) item->setChecked(true);
    applyMainWindowTexts();
}

void MainDialog::applyMainWindowTexts() {
    applyQtTranslations(LanguageTable::currentLanguageFile());
    const QList<QAction*> titles = menuBar_->actions();
    for (const MainWindowText& target : mainWindowTexts()) {
        const QString text = uiText(target.key);
        switch (target.kind) {
            case MainWindowText::Kind::MenuTitle:
                if (QAction* title = titles.value(target.id)) title->setText(text);
                break;
            case MainWindowText::Kind::LanguageSubmenu:
                languageMenu_->menuAction()->setText(text);
                break;
            case MainWindowText::Kind::Submenu:
                if (QAction* first = DialogBuilder::findAction(menuBar_, target.id))
                    if (auto* submenu = qobject_cast<QMenu*>(first->parent())) submenu->menuAction()->setText(text);
                break;
            case MainWindowText::Kind::MenuCommand:
                if (QAction* item = DialogBuilder::findAction(menuBar_, target.id)) item->setText(text);
                break;
            case MainWindowText::Kind::Control:
                builder_.setControlText(target.id, text);
                break;
        }
    }
    if (viewMenu_) viewMenu_->applyTexts();
    if (webcam_) webcam_->applyTexts();
    update();
    menuBar_->update();
}

void MainDialog::createStatusBar() {
    for (int part = 0; part < 2; ++part) {
        statusParts_[part] = new QLabel(statusBar_);
        statusParts_[part]->setObjectName(QStringLiteral("statusPart%1").arg(part));
    }
    // The window keeps its template's width whatever the texts: a text longer than its part
    // goes on in further lines, and the status bar grows downwards to show it whole.
    for (QLabel* part : statusParts_) part->setWordWrap(true);
    statusParts_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusParts_[0]->setFixedWidth(kStatusPart0Width);
    statusBar_->addWidget(statusParts_[0]);
    statusBar_->addWidget(statusParts_[1], 1);

    soundMeter_ = new QProgressBar(statusBar_);
    soundMeter_->setObjectName(QStringLiteral("soundMeter"));
    soundMeter_->setRange(0, 100);
    soundMeter_->setTextVisible(false);
    soundMeter_->setFixedWidth(fontMetrics().averageCharWidth() * 8);
    soundMeter_->setMaximumHeight(fontMetrics().height());
    soundMeter_->hide();
    statusBar_->addPermanentWidget(soundMeter_);
    soundMeterTimer_ = new QTimer(this);
    connect(soundMeterTimer_, &QTimer::timeout, this, [this] { showSoundLevel(); });
    soundMeterTimer_->start(100);
}

// Without a sound server or source the meter stays hidden and says why in its tooltip; the
// recording then says it in the status bar.
void MainDialog::openSoundSource() {
    if (engine_->recording()) return;
    const char* why = engine_->openSound(settings_.sound_source);
    soundMeter_->setToolTip(why ? toQString(LanguageTable::lookup(why)) : QString());
    showSoundLevel();
}

// The source opens in the background: why it could not, once the server has said so, goes
// into the tooltip too.
void MainDialog::showSoundLevel() {
    const int level = engine_ ? engine_->soundLevel() : -1;
    soundMeter_->setVisible(level >= 0);
    if (level >= 0) soundMeter_->setValue(level);
    if (const char* why = engine_ ? engine_->soundProblem() : nullptr) {
        const QString text = toQString(LanguageTable::lookup(why));
        if (soundMeter_->toolTip() != text) soundMeter_->setToolTip(text);
    }
}

void MainDialog::showLibraryInfo() {
    const XvidInfo info = queryXvidInfo();
    const std::string features = cpuFeatureNames(info.cpuFlags);
    if (!features.empty()) setStatusText(StatusPart::Activity, LanguageTable::lookup("CPU Features") + features);
    setStatusText(StatusPart::Viewfinder, info.build);
}

void MainDialog::placePreview() {
    const int clientWidth = client_->width();
    const int buttonTop = builder_.button(ids::kStartStop)->geometry().top();
    preview_->setGeometry((clientWidth - kPreviewWidth) / 2, (buttonTop - kPreviewHeight) / 2, kPreviewWidth,
                          kPreviewHeight);
}

void MainDialog::handleCommand(int command) {
    if (command >= ids::kCmdLanguageFirst && command <= ids::kCmdLanguageLast) {
        selectLanguage(command - ids::kCmdLanguageFirst);
        return;
    }
    if (viewMenu_->handleCommand(command)) return;
    switch (command) {
        case ids::kCmdConnect:
            reconnect_->cancel();  // the user's own choice ends the wait for the camera that went
            connection_->connect();
            watchForFirstPicture();
            break;
        case ids::kCmdNetworkCamera:
            reconnect_->cancel();
            connectNetworkCamera();
            watchForFirstPicture();
            break;
        case ids::kCmdDisconnect:
            connection_->disconnect();
            break;
        case ids::kCmdShareWebcam:
            if (webcam_) webcam_->setShared(!webcam_->shared());
            break;
        case ids::kCmdCameraControls:
            openCameraControls();
            break;
        case ids::kExit:
            reject();
            break;
        case ids::kStartStop:
            onStartButton();
            break;
        case ids::kPause:
            onPauseButton();
            break;
        case ids::kAeAf:
            connection_->runAeAf();
            break;
        case ids::kCmdCamerasSupport:
            showCamerasSupport();
            break;
        case ids::kCmdCaptureSettings: {
            CaptureSettingsDialog dialog(settings_, this);
            const bool accepted = dialog.exec() == QDialog::Accepted;
            connection_->setCameraJpegsWanted(ContainerEncoders::recordsCameraJpegs(settings_));
            if (accepted && connection_->connected()) openSoundSource();
            break;
        }
        case ids::kCmdAbout: {
            AboutDialog dialog(this);
            dialog.exec();
            break;
        }
        default:
            break;
    }
}

void MainDialog::onStartButton() {
    if (engine_->recording())
        engine_->requestStop();
    else if (!refuseTooLargeForEncoder()) {
        prepareMotionTrigger();
        engine_->startRecording();
    }
}

// With Record when the picture moves, the recording writes no file of its own: the motion
// trigger takes its frames and writes a numbered file for each move. Any other recording
// feeds the frame sink it fed before.
void MainDialog::prepareMotionTrigger() {
    if (!motion_) plainSink_ = engine_->frameSink();
    if (settings_.motion_trigger == 0) {
        if (motion_) engine_->setFrameSink(plainSink_, true);
        motionAndPlain_.reset();
        motion_.reset();
        return;
    }
    std::string folder = settings_.output_folder;
    folder = OutputNaming::prepareFolder(folder);
    const std::string name = OutputNaming::expandTemplateNow(settings_.file_format);
    auto nextFile = [folder, name] {
        const std::string file = OutputNaming::uniqueFileName(folder, name);
        return file.empty() ? file : folder + file;
    };
    const MotionSink::Options options{settings_.motion_sensitivity, settings_.motion_pre_roll,
                                      settings_.motion_post_roll, settings_.codec_quality};
    motionAndPlain_.reset();
    motion_ = std::make_unique<MotionSink>(options, nextFile, nullptr);
    if (plainSink_) motionAndPlain_ = std::make_unique<FanOutSink>(std::vector<FrameSink*>{motion_.get(), plainSink_});
    engine_->setFrameSink(motionAndPlain_ ? static_cast<FrameSink*>(motionAndPlain_.get()) : motion_.get(), false);
}

// A picture larger than the internal encoder's stream can state (a camera sending a huge live
// view at "Camera's own") is refused before anything is written, with its size named.
bool MainDialog::refuseTooLargeForEncoder() {
    if (usesExternalCodec(settings_.codec_type)) return false;
    PictureSize size;
    {
        std::lock_guard lock(frames_.mutex);
        size = recordingPictureSize(settings_.picture_size, settings_.fixedPictureSize, frames_.cameraSize);
    }
    if (InternalEncoder::takesPictureSize(size.width, size.height)) return false;
    showMessage(LanguageTable::lookup("Picture too large for the internal encoder") + "\n" +
                    std::to_string(size.width) + " x " + std::to_string(size.height),
                LanguageTable::lookup("Error"), MessageIcon::Error);
    return true;
}

void MainDialog::onPauseButton() {
    if (!engine_->setPaused(!engine_->paused())) return;
    builder_.setControlText(ids::kPause, uiText(engine_->paused() ? "Resume" : "Pause"));
}

void MainDialog::reject() {
    if (engine_->recording()) {
        engine_->requestStop();
        return;
    }
    endRecovery();
    reconnect_->cancel();
    connection_->disconnect();
    LanguageTable::storeLanguage(profile_);
    done(QDialog::Rejected);
}

void MainDialog::showCamerasSupport() {
    showMessage(camerasSupportText(), LanguageTable::lookup("Vistrel cameras support"), MessageIcon::Information);
}

void MainDialog::onGui(std::function<void()> work) {
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

QLabel* MainDialog::statusLabel(StatusPart part) const { return statusParts_[part == StatusPart::Viewfinder ? 0 : 1]; }

QString MainDialog::statusText(StatusPart part) const {
    const QLabel* label = statusLabel(part);
    return label ? label->text() : QString();
}

void MainDialog::setStatusText(StatusPart part, const std::string& text) {
    onGui([this, part, text = toQString(text)] {
        QLabel* label = statusLabel(part);
        if (!label) return;
        label->setText(text);
        // The viewfinder's part keeps its width unless a text needs more (a camera's own live-view
        // size after the rate); it then grows, up to half the window, and stays so rather than jitter.
        const int needed =
            std::min(label->fontMetrics().horizontalAdvance(text) + 2 * label->margin() + 6, client_->width() / 2);
        if (part == StatusPart::Viewfinder && needed > label->width() && needed > kStatusPart0Width)
            label->setFixedWidth(needed);
    });
}

void MainDialog::showMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    auto show = [this, text = toQString(text), caption = toQString(caption), icon] {
        QMessageBox box(this);
        box.setWindowTitle(caption);
        box.setText(text);
        box.setIcon(icon == MessageIcon::Error         ? QMessageBox::Critical
                    : icon == MessageIcon::Information ? QMessageBox::Information
                                                       : QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    };
    if (QThread::currentThread() == thread()) {
        show();
        return;
    }
    auto dismissed = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        this,
        [this, show, dismissed] {
            {
                std::lock_guard lock(workerBoxMutex_);
                if (closing_) return;
            }
            show();
            std::lock_guard lock(workerBoxMutex_);
            *dismissed = true;
            workerBoxDone_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(workerBoxMutex_);
    workerBoxDone_.wait(lock, [&] { return *dismissed || closing_; });
}

void MainDialog::enableControl(int id, bool enabled) {
    if (QWidget* control = builder_.control(id)) control->setEnabled(enabled);
}

void MainDialog::enableCommand(int command, bool enabled) {
    if (QAction* item = DialogBuilder::findAction(menuBar_, command)) item->setEnabled(enabled);
}

void MainDialog::showCameraControls(bool connected) {
    enableCommand(ids::kCmdDisconnect, connected);
    enableCommand(ids::kCmdConnect, !connected);
    enableCommand(ids::kCmdNetworkCamera, !connected);
    enableCommand(ids::kCmdCameraControls, connected);
    menuBar_->update();
    if (controlsWindow_) controlsWindow_->showCamera(connected ? connection_->source() : 0);
    enableControl(ids::kStartStop, connected);
    enableControl(ids::kAeAf, connected);
    if (!connected) {
        enableControl(ids::kZoomList, false);
        enableControl(ids::kZoomLabel, false);
    }
}

// Item i of the zoom list is position i, shown as i + 1 bars; item 0 is selected.
void MainDialog::showZoomChoices(int positions) {
    QComboBox* list = builder_.comboBox(ids::kZoomList);
    const QSignalBlocker quiet(list);
    list->clear();
    list->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);  // bars keep the list's width
    for (int i = 0; i < positions; ++i) list->addItem(QString(i + 1, QLatin1Char('|')), i);
    list->setCurrentIndex(positions > 0 ? 0 : -1);
    enableControl(ids::kZoomList, positions > 0);
    enableControl(ids::kZoomLabel, positions > 0);
}

// The Start/Stop switch: while recording, the Start button reads Stop, Pause is available,
// and Exit and the menus are not, so nothing else can start while the engine writes.
void MainDialog::showRecordingControls(bool recording) {
    builder_.setControlText(ids::kStartStop, uiText(recording ? "Stop" : "Start"));
    builder_.setControlText(ids::kPause, uiText("Pause"));
    enableCommand(ids::kExit, !recording);
    for (int position : {ids::kMenuCamera, ids::kMenuSettings, ids::kMenuHelp})
        if (QAction* title = menuBar_->actions().value(position)) title->setEnabled(!recording);
    enableControl(ids::kExit, !recording);
    enableControl(ids::kPause, recording);
    menuBar_->update();
}

// The camera's controls in a window of their own that stays open beside this one; the same
// window is shown again when asked for again.
void MainDialog::openCameraControls() {
    if (!controlsWindow_) {
        controlsWindow_ = new CameraControlsWindow(
            [this](const std::string& text) { setStatusText(StatusPart::Activity, text); }, this);
        controlsWindow_->showCamera(connection_->source());
        controlsWindow_->placeBeside(*this);
    }
    controlsWindow_->show();
    controlsWindow_->raise();
    controlsWindow_->activateWindow();
}

void MainDialog::cameraConnected(const std::string& cameraName, int zoomPositions) {
    onGui([this, name = toQString(cameraName), zoomPositions] {
        showZoomChoices(zoomPositions);
        showCameraControls(true);
        if (QLabel* label = statusLabel(StatusPart::Activity)) label->setText(name);
        openSoundSource();
    });
}

// The zoom choices name their focal lengths ("24 mm", "28.5 mm"), and the list grows to show
// them as any control grows for its text.
void MainDialog::showZoomFocalLengths(const std::vector<uint32_t>& tenthsOfMm) {
    onGui([this, tenthsOfMm] {
        QComboBox* list = builder_.comboBox(ids::kZoomList);
        if (static_cast<size_t>(list->count()) != tenthsOfMm.size()) return;
        const QString unit = uiText("FocalLengthUnit");
        for (int i = 0; i < list->count(); ++i) {
            const uint32_t tenths = tenthsOfMm[static_cast<size_t>(i)];
            const QString number =
                tenths % 10 == 0 ? QString::number(tenths / 10) : QString::number(tenths / 10.0, 'f', 1);
            list->setItemText(i, number + QLatin1Char(' ') + unit);
        }
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        builder_.fitTexts();
    });
}

void MainDialog::cameraDisconnected() {
    onGui([this] {
        showCameraControls(false);
        if (!engine_->recording()) engine_->closeSound();
        showSoundLevel();
    });
}

void MainDialog::recordingStarted() {
    onGui([this] { showRecordingControls(true); });
}

void MainDialog::recordingStopped() {
    onGui([this] {
        showRecordingControls(false);
        if (const char* error = motion_ ? motion_->error() : nullptr)
            showMessage(LanguageTable::lookup(error), LanguageTable::lookup("Error"), MessageIcon::Error);
    });
}

void MainDialog::requestDisconnect(DisconnectReason reason) {
    // Queued even from the GUI thread: the caller may be a camera callback that disconnect ends.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (reason == DisconnectReason::CameraGone)
                onCameraGone();
            else
                handleCommand(ids::kCmdDisconnect);
        },
        Qt::QueuedConnection);
}

void MainDialog::onCameraGone() {
    if (!connection_->connected()) return;
    const bool recording = engine_->recording();
    const DeviceRecord camera = connection_->lastCamera();
    connection_->disconnect();
    if (settings_.reconnect == 0 || connection_->connected()) return;
    recordOnWhenBack_ = recording;
    reconnect_->begin(camera);
    onReconnectChanged();
}

// While the camera is away the status bar counts down; when it returns it is connected again
// and a recording that ran goes on in the next numbered file. After the time is up the window
// stays as any camera that went away leaves it: Connect is offered.
void MainDialog::onReconnectChanged() {
    switch (reconnect_->state()) {
        case CameraReconnect::State::Idle:
            return;
        case CameraReconnect::State::Waiting:
            setStatusText(StatusPart::Activity, LanguageTable::lookup("Waiting for the camera to return") + ": " +
                                                    std::to_string(reconnect_->secondsLeft()) + " " +
                                                    LanguageTable::lookup("sec"));
            return;
        case CameraReconnect::State::GaveUp:
            reconnect_->cancel();
            recordOnWhenBack_ = false;
            setStatusText(StatusPart::Activity, LanguageTable::lookup("The camera did not return"));
            return;
        case CameraReconnect::State::Returned:
            break;
    }
    DeviceRecord record;
    const CdHandle back = reconnect_->takeCamera(record);
    const bool recordOn = std::exchange(recordOnWhenBack_, false);
    if (back == 0) return;
    connection_->connectOpened(record, back);
    watchForFirstPicture();
    if (recordOn && connection_->connected()) engine_->continueRecording();
}

// A camera that answers but has no live view is a connect that failed: the user is told
// within a few seconds and the window goes back to Connect.
void MainDialog::watchForFirstPicture() {
    if (!connection_->connected()) return;
    const CdHandle camera = connection_->source();
    QTimer::singleShot(std::chrono::milliseconds(CameraConnection::kFirstPictureLimit), this, [this, camera] {
        if (connection_->source() != camera || connection_->pictureShown()) return;
        connection_->disconnect();
        showMessage(LanguageTable::lookup("The camera answers but sends no live view."), applicationName(),
                    MessageIcon::Error);
    });
}

void MainDialog::setGraphScaleText(const std::string& text) {
    onGui([this, text = toQString(text)] { builder_.setControlText(ids::kGraphScale, text); });
}

void MainDialog::repaintPreview() {
    preview_->requestRepaint();
    viewMenu_->pictureArrived();
}

void MainDialog::clearPreview() {
    onGui([this] {
        viewMenu_->showBlack();
        update();
    });
}

int MainDialog::selectedZoomPosition() const {
    const QComboBox* list = builder_.comboBox(ids::kZoomList);
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

// Camera > Network Camera: an address typed or chosen again, connected like Connect's choice.
// An address that connects joins the kept five.
void MainDialog::connectNetworkCamera() {
    NetworkCameraDialog dialog(profile_, this);
    const std::string address = dialog.chooseAddress();
    if (address.empty()) return;
    const std::string port =
        address.rfind(NetworkAddress::kScheme, 0) == 0 ? address : NetworkAddress::kScheme + address;
    DeviceRecord record;
    if (!cdSucceeded(CDDescribeNetworkDevice(port.c_str(), &record))) {
        showMessage(LanguageTable::lookup("NetworkAddressInvalid"), applicationName(), MessageIcon::Error);
        return;
    }
    connection_->connectTo(record);
    if (connection_->connected()) NetworkCameraDialog::remember(profile_, address);
}

DeviceRecord MainDialog::chooseDevice() {
    DeviceDialog dialog(this, {}, [this](uint32_t code) { reportCameraError(*this, code); });
    return dialog.chooseDevice().second;
}

bool MainDialog::runCountdown() {
    CountdownDialog dialog(settings_, this);
    return dialog.exec() == QDialog::Accepted;
}

void MainDialog::graphSize(int& width, int& height) {
    width = graph_->graphWidth();
    height = graph_->graphHeight();
}

void MainDialog::drawSizeGraph(const std::vector<GraphBar>& bars) { graph_->showBars(bars); }

void MainDialog::clearSizeGraph() { graph_->clearBars(); }

}  // namespace vistrel
