#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "app/MainView.h"
#include "camera/DeviceRecord.h"

namespace vistrel {
class AppSettings;
}

namespace vistrel::cli {

class StopSignal;

// The view the core reports to when it runs from the command line. Progress, messages and
// the summary go to stderr as single lines; the window's controls and menus have nothing
// to show here. The thread that made it counts as the GUI thread: it runs runCountdown.
class ConsoleView : public MainView {
public:
    ConsoleView(const AppSettings& settings, StopSignal& stop, std::FILE* out = stderr);

    // The camera being recorded, for naming it in a failure line.
    void setCamera(const DeviceRecord& camera) { camera_ = camera; }
    // Where the recording goes, for naming it in a failure line.
    void setRecordingFile(std::function<std::string()> file) { recordingFile_ = std::move(file); }

    // One progress line: elapsed time, frames, current data rate and the viewfinder's rate.
    // On a terminal each line overwrites the one before.
    void showProgress(int64_t elapsedSeconds, int32_t frames, double kilobitsPerSecond);
    // Prints a line of its own, after any progress line.
    void printLine(const std::string& text);

    // The latest text of a status part ("" when none).
    std::string statusText(StatusPart part) const;
    // The exit code the shown messages call for: 0 when none was shown, 2 after a camera
    // error report, 3 after a recording error (the one shown first decides).
    int failureCode() const { return failureCode_.load(); }
    // True once the camera asked for Disconnect (it went away).
    bool cameraGone() const { return cameraGone_.load(); }
    // The camera came back (it was looked for again and connected).
    void clearCameraGone() { cameraGone_.store(false); }

    // MainView
    void setStatusText(StatusPart part, const std::string& text) override;
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void cameraConnected(const std::string&, int) override {}
    void cameraDisconnected() override {}
    void recordingStarted() override {}
    void recordingStopped() override {}
    void requestDisconnect(DisconnectReason reason) override;
    void repaintPreview() override {}
    void clearPreview() override {}
    bool runCountdown() override;
    void graphSize(int& width, int& height) override { width = height = 0; }
    void drawSizeGraph(const std::vector<GraphBar>&) override {}
    void clearSizeGraph() override {}
    void setGraphScaleText(const std::string&) override {}

private:
    void writeLine(const std::string& text, bool progress);

    const AppSettings& settings_;
    StopSignal& stop_;
    std::FILE* out_;
    const bool terminal_;
    DeviceRecord camera_;
    std::function<std::string()> recordingFile_;

    mutable std::mutex mutex_;  // status texts and the output stream
    std::string status_[2];
    bool progressShown_ = false;
    std::atomic<int> failureCode_{0};
    std::atomic<bool> cameraGone_{false};
};

}  // namespace vistrel::cli
