#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/MainView.h"

namespace vistrel {

// The live bar chart of the last 100 frame sizes in control 1035: a thread per recording
// that redraws it twice a second from the engine's history until the engine stops it.
class SizeGraph {
public:
    static constexpr int kEntries = 100;
    static constexpr int kPassMs = 500;

    // history: kEntries sizes written by the engine, oldest first, negative for key frames.
    SizeGraph(MainView& view, const std::atomic<int32_t>* history, const std::atomic<int32_t>& peak);
    ~SizeGraph();  // stops a running thread

    SizeGraph(const SizeGraph&) = delete;
    SizeGraph& operator=(const SizeGraph&) = delete;

    // Starts the thread; with drawing off it only waits for stop() and draws nothing.
    void start(bool drawing);
    // Asks the thread to end and waits for it.
    void stop();

    // The bars of one pass for a control of width x height pixels.
    static std::vector<GraphBar> computeBars(const int32_t* history, int32_t peak, int width, int height);
    // The scale label: the peak in whole kilobytes.
    static std::string scaleLabel(int32_t peak);

private:
    void run(bool drawing);

    MainView& view_;
    const std::atomic<int32_t>* history_;
    const std::atomic<int32_t>& peak_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool graphStopRequested_ = false;
    std::thread thread_;
};

}  // namespace vistrel
