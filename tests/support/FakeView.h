#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainView.h"

namespace vistrel::test {

// A main window that records everything the core tells it; safe from any thread. Every
// member below is guarded by the view's lock: read them through locked() or waitFor() while
// other threads may still call in.
class FakeView : public MainView {
public:
    struct Message {
        std::string text, caption;
        MessageIcon icon;
    };

    void setStatusText(StatusPart part, const std::string& text) override {
        std::lock_guard lock(mutex_);
        status[part] = text;
        statusHistory[part].push_back(text);
        changed_.notify_all();
    }
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
        std::lock_guard lock(mutex_);
        messages.push_back({text, caption, icon});
        if (onMessage) onMessage();
        changed_.notify_all();
    }
    void cameraConnected(const std::string& cameraName, int zoomPositions) override {
        record("cameraConnected", [&] {
            cameraShown = true;
            shownCameraName = cameraName;
            zoomChoices = zoomPositions;
        });
    }
    void cameraDisconnected() override {
        record("cameraDisconnected", [&] {
            cameraShown = false;
            zoomChoices = 0;
        });
    }
    void recordingStarted() override {
        record("recordingStarted", [&] { recordingShown = true; });
    }
    void recordingStopped() override {
        record("recordingStopped", [&] { recordingShown = false; });
    }
    void requestDisconnect(DisconnectReason reason) override {
        record("requestDisconnect", [&] { disconnectRequests.push_back(reason); });
    }
    void repaintPreview() override {
        std::lock_guard lock(mutex_);
        ++repaints;
        changed_.notify_all();
    }
    void clearPreview() override {
        std::lock_guard lock(mutex_);
        ++clears;
        changed_.notify_all();
    }
    bool runCountdown() override {
        // While the countdown runs the window keeps handling what is posted to it.
        if (duringCountdown) duringCountdown();
        std::lock_guard lock(mutex_);
        ++countdowns;
        return countdownResult;
    }
    void graphSize(int& width, int& height) override {
        std::lock_guard lock(mutex_);
        width = graphWidth;
        height = graphHeight;
    }
    void drawSizeGraph(const std::vector<GraphBar>& bars) override {
        std::lock_guard lock(mutex_);
        ++graphDraws;
        lastBars = bars;
        changed_.notify_all();
    }
    void clearSizeGraph() override {
        std::lock_guard lock(mutex_);
        ++graphClears;
        changed_.notify_all();
    }
    void setGraphScaleText(const std::string& text) override {
        record("setGraphScaleText", [&] { graphScaleText = text; });
    }

    // How often the named call was made so far.
    int count(const std::string& call) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    // The latest text of a status part, empty when it was never set.
    std::string lastStatus(StatusPart part) {
        std::lock_guard lock(mutex_);
        return status[part];
    }
    // Forgets every status text, latest and earlier ones.
    void clearStatus() {
        std::lock_guard lock(mutex_);
        status.clear();
        statusHistory.clear();
    }

    // Waits until `done` holds (checked under the view's lock); false after `seconds`.
    bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), done);
    }
    // Runs `f` under the view's lock and returns what it returns.
    template <typename F>
    auto locked(F&& f) {
        std::lock_guard lock(mutex_);
        return f();
    }

    std::map<StatusPart, std::string> status;                      // latest text by part
    std::map<StatusPart, std::vector<std::string>> statusHistory;  // every text by part, oldest first
    std::vector<Message> messages;
    // The named calls about the camera, the recording and the graph's scale, oldest first.
    std::vector<std::string> calls;
    // What those calls leave on a window: a camera shown from cameraConnected until
    // cameraDisconnected, with its name and zoom choices; a recording shown from
    // recordingStarted until recordingStopped.
    bool cameraShown = false;
    std::string shownCameraName;
    int zoomChoices = 0;
    bool recordingShown = false;
    std::vector<DisconnectReason> disconnectRequests;
    std::string graphScaleText;
    int repaints = 0;
    int clears = 0;
    bool countdownResult = true;
    int countdowns = 0;
    int graphWidth = 66, graphHeight = 40;
    int graphDraws = 0, graphClears = 0;
    std::vector<GraphBar> lastBars;
    std::function<void()> onMessage;        // runs inside showMessage, under the view's lock
    std::function<void()> duringCountdown;  // runs inside runCountdown, without the view's lock

private:
    template <typename F>
    void record(const char* call, F&& apply) {
        std::lock_guard lock(mutex_);
        calls.emplace_back(call);
        apply();
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace vistrel::test
