#pragma once

#include "app/MainView.h"
#include "avi/RecordingRecovery.h"
#include "camera/CameraConnection.h"
#include "camera/CameraReconnect.h"
#include "camera/FrameStore.h"
#include "capture/CaptureEngine.h"
#include "ui/DialogBuilder.h"

#include <QDialog>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QActionGroup;
class QLabel;
class QProgressBar;
class QTimer;
class QMenu;
class QMenuBar;
class QStatusBar;

namespace vistrel {

class CameraControlsWindow;

class AppSettings;
class PreviewWidget;
class ProfileStore;
class SizeGraphWidget;
class ViewMenu;
class WebcamShare;
class FanOutSink;
class MotionSink;
class FrameSink;

// The program's only top-level window, run modally for the whole run. It presents the
// camera, the recording and the settings, and is the view the core reports to.
class MainDialog : public QDialog, public MainView {
    Q_OBJECT
public:
    MainDialog(AppSettings& settings, ProfileStore& profile, QWidget* parent = nullptr);
    ~MainDialog() override;

    // Initialises the window and runs it modally; returns its end result. Initialisation
    // may end the window before it is shown (no language file, camera library failure).
    // `minimized`: it opens minimised and shares the camera as the webcam (a start at login).
    int run(bool minimized = false);
    // The start-up steps alone; false when they ended the window (result in `result()`).
    bool initialise();

    // SIGTERM, SIGHUP or SIGINT: ends the window as Exit does, stopping a recording first.
    // GUI thread.
    void endBySignal();

    // A menu command or button command, as the window routes it.
    void handleCommand(int command);

    // MainView
    void setStatusText(StatusPart part, const std::string& text) override;
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void cameraConnected(const std::string& cameraName, int zoomPositions) override;
    void showZoomFocalLengths(const std::vector<uint32_t>& tenthsOfMm) override;
    void cameraDisconnected() override;
    void recordingStarted() override;
    void recordingStopped() override;
    void requestDisconnect(DisconnectReason reason) override;
    void repaintPreview() override;
    void clearPreview() override;
    bool runCountdown() override;
    void graphSize(int& width, int& height) override;
    void drawSizeGraph(const std::vector<GraphBar>& bars) override;
    void clearSizeGraph() override;
    void setGraphScaleText(const std::string& text) override;

    DialogBuilder& builder() { return builder_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QStatusBar* statusBar() const { return statusBar_; }
    QString statusText(StatusPart part) const;
    CameraConnection& connection() { return *connection_; }
    CaptureEngine& engine() { return *engine_; }
    PreviewWidget* preview() const { return preview_; }
    ViewMenu& viewMenu() { return *viewMenu_; }
    WebcamShare* webcam() const { return webcam_.get(); }

    // Puts the current language's texts on the window and its menus.
    void applyMainWindowTexts();

public slots:
    void reject() override;  // Exit, Esc and the close box

private:
    void buildWindow();
    void buildLanguageMenu();
    bool chooseInitialLanguage();
    void markCurrentLanguage();
    void selectLanguage(int index);
    void createStatusBar();
    void showLibraryInfo();
    void repairAbandonedRecordings();
    void showRecoveryProgress(const std::string& path, int64_t done, int64_t total);
    void reportRecovery(const std::vector<RecordingRecovery::Item>& items);
    void endRecovery();
    void placePreview();
    void showCamerasSupport();
    void onStartButton();
    void prepareMotionTrigger();
    bool refuseTooLargeForEncoder();
    // Pause and Resume share one button, which names what pressing it does next.
    void onPauseButton();
    void finishEndingBySignal();
    // Camera selection dialog: the chosen record, all zero when none. GUI thread.
    DeviceRecord chooseDevice();
    void connectNetworkCamera();
    // The camera went away: disconnected, and with the reconnect setting looked for again.
    void onCameraGone();
    // The search for a camera that went away made a try, found it or gave up. GUI thread.
    void onReconnectChanged();
    // A camera just connected that shows no picture in time is reported and disconnected.
    void watchForFirstPicture();
    // Item data of the selected zoom item, -1 when nothing is selected. GUI thread.
    int selectedZoomPosition() const;
    // The state of the controls: these run on the GUI thread.
    void showCameraControls(bool connected);
    void openCameraControls();
    void showZoomChoices(int positions);
    void showRecordingControls(bool recording);
    void enableControl(int id, bool enabled);
    void enableCommand(int command, bool enabled);
    QLabel* statusLabel(StatusPart part) const;
    // The profile's sound source for the level meter and the next recordings (GUI thread).
    void openSoundSource();
    void showSoundLevel();
    // Runs `work` on the GUI thread: at once when already there, else queued.
    void onGui(std::function<void()> work);

    AppSettings& settings_;
    ProfileStore& profile_;
    FrameStore frames_;
    QWidget* client_;
    DialogBuilder builder_;
    QMenuBar* menuBar_ = nullptr;
    CameraControlsWindow* controlsWindow_ = nullptr;  // made when first asked for, a child of this window
    QMenu* languageMenu_ = nullptr;
    QActionGroup* languageGroup_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QStatusBar* webcamBar_ = nullptr;  // shown while the webcam is shared or asked for
    QLabel* statusParts_[2] = {nullptr, nullptr};
    // The sound source's level while one is open, read from the engine ten times a second.
    QProgressBar* soundMeter_ = nullptr;
    QTimer* soundMeterTimer_ = nullptr;
    PreviewWidget* preview_ = nullptr;
    SizeGraphWidget* graph_ = nullptr;
    std::unique_ptr<CameraConnection> connection_;
    std::unique_ptr<CaptureEngine> engine_;
    std::unique_ptr<CameraReconnect> reconnect_;
    // After the connection: it ends the worker that paints into the views, once the display
    // thread that wakes it has ended.
    std::unique_ptr<ViewMenu> viewMenu_;
    // Camera > Share as Webcam; made at start, once the status bar and the camera layer are there.
    std::unique_ptr<WebcamShare> webcam_;
    bool recordOnWhenBack_ = false;  // a recording ran when the camera went away
    // The motion trigger of the recording that runs (or ran last) with Record when the picture
    // moves, in place of the engine's own frame sink, which recordings without it get back.
    std::unique_ptr<MotionSink> motion_;
    // The motion trigger and the sink recordings fed before it (the webcam), from the same ticks.
    std::unique_ptr<FanOutSink> motionAndPlain_;
    FrameSink* plainSink_ = nullptr;

    // Error boxes asked for by worker threads: each waits until its box is dismissed or the
    // window is going away, whichever comes first, so that the window can always end the
    // threads it waits for.
    std::mutex workerBoxMutex_;
    std::condition_variable workerBoxDone_;
    bool closing_ = false;

    // The start-up repair of recordings left open, and the request to stop it.
    std::thread recovery_;
    std::atomic<bool> stopRecovery_{false};
};

}  // namespace vistrel
