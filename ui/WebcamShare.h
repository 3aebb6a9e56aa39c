#pragma once

#include <QObject>

#include <memory>
#include <string>

class QAction;
class QLabel;
class QStatusBar;
class QTimer;

namespace vistrel {

class AppSettings;
class CameraConnection;
class CaptureEngine;
class WebcamSink;
class WebcamSinkFeeder;
struct FrameStore;

// Camera > "Share as Webcam" in the window: the PipeWire webcam fed from the frame store while
// the camera is connected and from the recording's ticks while one runs, the "No camera" card
// otherwise, and a status bar field that says whether it is shared and how many programs read
// it. It is published at start when the profile's `webcam` is on, and again when a PipeWire
// server that went away comes back. GUI thread.
class WebcamShare : public QObject {
    Q_OBJECT
public:
    WebcamShare(AppSettings& settings, FrameStore& store, CaptureEngine& engine, CameraConnection& connection,
                QStatusBar* statusBar, QAction* menuItem);
    ~WebcamShare() override;

    // The menu item: shares or withdraws the webcam and keeps the choice in the profile.
    void setShared(bool shared);
    bool shared() const;
    // Programs reading the webcam now.
    int readers() const;
    // The card and the status field in the current language.
    void applyTexts();
    QString statusText() const;

private:
    void publish();
    void showStatus();
    void onTimer();

    AppSettings& settings_;
    CaptureEngine& engine_;
    CameraConnection& connection_;
    std::unique_ptr<WebcamSink> sink_;
    std::unique_ptr<WebcamSinkFeeder> feeder_;
    QAction* menuItem_;
    QLabel* status_ = nullptr;
    QTimer* timer_ = nullptr;
    std::string problem_;     // why the webcam is not shared although asked for; "" when it is
    int secondsToRetry_ = 0;  // until the next try to publish after a failure
};

}  // namespace vistrel
