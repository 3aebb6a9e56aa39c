#pragma once

#include <QObject>

#include <cstdint>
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
// otherwise, and a status line that says whether it is shared, how many programs read it and
// how many frames a reader too slow for it missed. It is published at start when the profile's `webcam` is on, and
// again when a PipeWire server that went away comes back. GUI thread.
class WebcamShare : public QObject {
    Q_OBJECT
public:
    // `statusBar`: a bar of the webcam's own, shown only while it has something to say.
    WebcamShare(AppSettings& settings, FrameStore& store, CaptureEngine& engine, CameraConnection& connection,
                QStatusBar* statusBar, QAction* menuItem);
    ~WebcamShare() override;

    // The menu item: shares or withdraws the webcam and keeps the choice in the profile.
    void setShared(bool shared);
    bool shared() const;
    // Programs reading the webcam now.
    int readers() const;
    // Frames the readers never got since the webcam was last published (a reader too slow).
    int64_t framesDropped() const;
    // The card and the status field in the current language.
    void applyTexts();
    QString statusText() const;
    // The status field's text while shared, in the current language: the readers, and the frames
    // dropped when there are any.
    static QString sharedText(int readers, int64_t dropped);
    // The status line's text (the status texts' fit check fills it).
    QLabel* statusLabel() const { return status_; }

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
    QStatusBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* timer_ = nullptr;
    std::string problem_;        // why the webcam is not shared although asked for; "" when it is
    int secondsToRetry_ = 0;     // until the next try to publish after a failure
    int64_t droppedBefore_ = 0;  // the sink's count when it was last published
};

}  // namespace vistrel
