/*
 * Stands in for the main window in camera tests: calls from the camera side are stored in plain
 * fields under one mutex, and tests read those fields or sleep until they reach a wanted state.
 * Messages, status texts, repaints and posted commands also wake a sleeping test, while other
 * changes are only stored. The helper at the end restarts the simulated SDK and points the
 * language table at a small file of its own, and has to run before a test touches the camera.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/LanguageTable.h"
#include "app/MainView.h"
#include "camera/DeviceList.h"
#include "camera/DeviceRecord.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"

namespace vistrel::test {

// Records everything the camera side tells the window; safe from any thread.
class FakeView : public MainView {
public:
    struct Message {
        std::string text, caption;
        MessageIcon icon;
    };

    void setStatusText(int part, const std::string& text) override {
        std::lock_guard lock(mutex_);
        status[part] = text;
        // Counts each update of part 0, even when the text stays the same.
        if (part == 0) ++statusUpdates;
        changed_.notify_all();
    }
    void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
        std::lock_guard lock(mutex_);
        messages.push_back({text, caption, icon});
        // The mutex is held and is not recursive, so the callback must not call locked(),
        // waitFor() or a recording method of this view. It runs before the wake-up, so a waiting
        // test already sees what it changed.
        if (onMessage) onMessage();
        changed_.notify_all();
    }
    void setControlEnabled(int id, bool enabled) override {
        std::lock_guard lock(mutex_);
        // Nobody is woken here: a test waiting for this value sees it only at the next notifying
        // call or when its time runs out.
        controls[id] = enabled;
    }
    void setControlText(int id, const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts[id] = text;
    }
    void setMenuCommandEnabled(int command, bool enabled) override {
        std::lock_guard lock(mutex_);
        menus[command] = enabled;
    }
    void setMenuTitleEnabled(int, bool) override {}
    void redrawMenuBar() override {}
    void repaintPreview() override {
        std::lock_guard lock(mutex_);
        ++repaints;
        changed_.notify_all();
    }
    void clearPreview() override {
        std::lock_guard lock(mutex_);
        ++clears;
    }
    void postCommand(int command) override {
        std::lock_guard lock(mutex_);
        posted.push_back(command);
        changed_.notify_all();
    }
    void fillZoomList(int count) override {
        std::lock_guard lock(mutex_);
        zoomItems = count;
        // A filled list starts with its first item selected, and -1 stands for no selection.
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
        // Runs without the view's lock, so a chooser may use the view.
        if (chooser) return chooser();
        // As the selection dialog does with exactly one camera: take the first listed.
        std::vector<DeviceRecord> cameras;
        // A failed listing and an empty one both give the blank record, so the caller cannot tell
        // them apart.
        if (enumerateDevices(cameras) != 0 || cameras.empty()) return DeviceRecord{};
        return cameras.front();
    }
    bool runCountdown() override { return true; }
    void graphSize(int& width, int& height) override { width = height = 0; }
    void drawSizeGraph(const std::vector<GraphBar>&) override {}
    void clearSizeGraph() override {}

    // Waits until `done` holds (checked under the view's lock); false after `seconds`.
    bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        std::unique_lock lock(mutex_);
        // The condition is tested at once, after each wake-up and a last time at the timeout; the
        // mutex is free while the thread sleeps, so the camera side can go on recording.
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), done);
    }
    template <typename F>
    auto locked(F&& f) {
        // The result is returned by value, so a container handed out by f is copied before the
        // lock is released.
        std::lock_guard lock(mutex_);
        return f();
    }

    // While camera threads are running, read these fields through locked() or waitFor(), as they
    // are written under the mutex.
    std::map<int, std::string> status;
    int statusUpdates = 0;
    std::vector<Message> messages;
    std::map<int, bool> controls;
    std::map<int, std::string> texts;
    std::map<int, bool> menus;
    int repaints = 0;
    int clears = 0;
    std::vector<int> posted;
    int zoomItems = 0;
    int selectedZoom = -1;
    std::function<DeviceRecord()> chooser;
    std::function<void()> onMessage;  // runs inside showMessage, under the view's lock

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A fresh SDK layer and a language file of our own, so that report texts are looked up for real.
inline void resetCameraWorld() {
    SimulatedCameraControl::reset();
    CdVersion version;
    CDStartSDK(&version, 0);
    // Being static, the file is written once in a process and later calls reuse the folder. The
    // temporary stream closes at the end of its statement, so the text is on disk before the
    // folder is set.
    static const std::string folder = [] {
        auto dir = std::filesystem::temp_directory_path() / "vistrel-camera-tests";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "english.lng") << "[Vistrel]\nErrorCode=Kamerafehler\n";
        return dir.string();
    }();
    LanguageTable::setLanguageFolder(folder);
}

}  // namespace vistrel::test
