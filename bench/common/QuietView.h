#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainView.h"

namespace vistrel::bench {

// A window that shows nothing: it keeps the latest status text of each part and reports any
// message on stderr (a benchmark run that shows one has failed).
class QuietView : public MainView {
public:
    void setStatusText(StatusPart part, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        status_[part] = text;
    }
    void showMessage(const std::string& text, const std::string&, MessageIcon) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        failed = true;
    }
    void cameraConnected(const std::string&, int) override {}
    void cameraDisconnected() override {}
    void recordingStarted() override {}
    void recordingStopped() override {}
    void requestDisconnect(DisconnectReason) override {}
    void repaintPreview() override {}
    void clearPreview() override {}
    bool runCountdown() override { return true; }
    void graphSize(int& width, int& height) override {
        width = 99;
        height = 60;
    }
    void drawSizeGraph(const std::vector<GraphBar>&) override {}
    void clearSizeGraph() override {}
    void setGraphScaleText(const std::string&) override {}

    std::string status(StatusPart part) {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_[part];
    }
    std::atomic<bool> failed{false};

private:
    std::mutex mutex_;
    std::map<StatusPart, std::string> status_;
};

}  // namespace vistrel::bench
