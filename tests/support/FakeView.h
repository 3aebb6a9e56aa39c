#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainView.h"
#include "camera/DeviceRecord.h"
#include "tests/support/FirstCamera.h"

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

    void setStatusText(int part, const std::string& text) override {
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
    void setControlEnabled(int id, bool enabled) override {
        std::lock_guard lock(mutex_);
        controlEnabled[id] = enabled;
        changed_.notify_all();
    }
    void setControlText(int id, const std::string& text) override {
        std::lock_guard lock(mutex_);
        controlText[id] = text;
        changed_.notify_all();
    }
    void setMenuCommandEnabled(int command, bool enabled) override {
        std::lock_guard lock(mutex_);
        menuCommandEnabled[command] = enabled;
        changed_.notify_all();
    }
    void setMenuTitleEnabled(int position, bool enabled) override {
        std::lock_guard lock(mutex_);
        menuTitleEnabled[position] = enabled;
        changed_.notify_all();
    }
    void redrawMenuBar() override {}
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
    void postCommand(int command) override {
        std::lock_guard lock(mutex_);
        posted.push_back(command);
        changed_.notify_all();
    }
    void fillZoomList(int count) override {
        std::lock_guard lock(mutex_);
        zoomItems = count;
        selectedZoom = count > 0 ? 0 : -1;
    }
    void clearZoomList() override {
        std::lock_guard lock(mutex_);
        zoomItems = 0;
        selectedZoom = -1;
    }
    int selectedZoomPosition() override {
        std::lock_guard lock(mutex_);
        return selectedZoom;
    }
    DeviceRecord chooseDevice() override {
        if (chooser) return chooser();
        return firstListedCamera();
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

    // The latest text of a status part, empty when it was never set.
    std::string lastStatus(int part) {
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

    std::map<int, std::string> status;                      // latest text by part
    std::map<int, std::vector<std::string>> statusHistory;  // every text by part, oldest first
    std::vector<Message> messages;
    std::map<int, bool> controlEnabled, menuCommandEnabled, menuTitleEnabled;
    std::map<int, std::string> controlText;
    int repaints = 0;
    int clears = 0;
    std::vector<int> posted;
    int zoomItems = 0;
    int selectedZoom = -1;
    bool countdownResult = true;
    int countdowns = 0;
    int graphWidth = 66, graphHeight = 40;
    int graphDraws = 0, graphClears = 0;
    std::vector<GraphBar> lastBars;
    std::function<DeviceRecord()> chooser;  // replaces the first-listed choice when set
    std::function<void()> onMessage;        // runs inside showMessage, under the view's lock
    std::function<void()> duringCountdown;  // runs inside runCountdown, without the view's lock

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace vistrel::test
