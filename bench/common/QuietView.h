#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainView.h"
#include "camera/DeviceRecord.h"
#include "tests/support/FirstCamera.h"

namespace vistrel::bench {

// A window that shows nothing: it keeps the latest status text of each part, reports any
// message on stderr (a benchmark run that shows one has failed) and picks the first camera.
class QuietView : public MainView {
public:
    void setStatusText(int part, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        status_[part] = text;
    }
    void showMessage(const std::string& text, const std::string&, MessageIcon) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        failed = true;
    }
    void setControlEnabled(int, bool) override {}
    void setControlText(int, const std::string&) override {}
    void setMenuCommandEnabled(int, bool) override {}
    void setMenuTitleEnabled(int, bool) override {}
    void redrawMenuBar() override {}
    void repaintPreview() override {}
    void clearPreview() override {}
    void postCommand(int) override {}
    void fillZoomList(int) override {}
    void clearZoomList() override {}
    int selectedZoomPosition() override { return -1; }
    DeviceRecord chooseDevice() override { return test::firstListedCamera(); }
    bool runCountdown() override { return true; }
    void graphSize(int& width, int& height) override {
        width = 99;
        height = 60;
    }
    void drawSizeGraph(const std::vector<GraphBar>&) override {}
    void clearSizeGraph() override {}

    std::string status(int part) {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_[part];
    }
    std::atomic<bool> failed{false};

private:
    std::mutex mutex_;
    std::map<int, std::string> status_;
};

}  // namespace vistrel::bench
