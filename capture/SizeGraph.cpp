/*
 * Copies the engine's size history on a thread of its own, turns it into bars and hands them to
 * the view, pass after pass. start() and stop() control that thread through `graphStopRequested_`,
 * which the mutex guards, while the history and the peak are read as atomics without it. stop()
 * joins the thread, so a view call made in run() must not wait for the caller of stop().
 */
#include "capture/SizeGraph.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "capture/ThreadPriority.h"

namespace vistrel {

SizeGraph::SizeGraph(MainView& view, const std::atomic<int32_t>* history, const std::atomic<int32_t>& peak)
    : view_(view), history_(history), peak_(peak) {}

SizeGraph::~SizeGraph() { stop(); }

void SizeGraph::start(bool drawing) {
    // Assigning to a std::thread that is still joinable would terminate the program.
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        graphStopRequested_ = false;
    }
    thread_ = std::thread(&SizeGraph::run, this, drawing);
}

void SizeGraph::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        graphStopRequested_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::vector<GraphBar> SizeGraph::computeBars(const int32_t* history, int32_t peak, int width, int height) {
    std::vector<GraphBar> bars;
    bars.reserve(kEntries);
    const double divisor = peak > 0 ? peak : 1;
    for (int i = 0; i < kEntries; ++i) {
        // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
        const int64_t v = history[i];
        const double magnitude = static_cast<double>(v < 0 ? -v : v);
        // With a height of 80, a peak of 1000 and an entry of -250, the bar reaches from 60 down
        // to 80 and is flagged as negative.
        int top = static_cast<int>(height - height * magnitude / divisor);
        // The history may run ahead of the peak we read; a bar never leaves the control.
        if (top < 0) top = 0;
        if (top > height) top = height;
        bars.push_back(
            GraphBar{static_cast<int>(i * width * 0.01), static_cast<int>((i + 1) * width * 0.01), top, height, v < 0});
    }
    return bars;
}

std::string SizeGraph::scaleLabel(int32_t peak) {
    char text[32];
    std::snprintf(text, sizeof text, "%dKb", peak / 1024);
    return text;
}

void SizeGraph::run(bool drawing) {
    lowerCurrentThreadPriority();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!drawing) {
        wake_.wait(lock, [this] { return graphStopRequested_; });
        graphStopRequested_ = false;
        return;
    }
    lock.unlock();

    int width = 0;
    int height = 0;
    view_.graphSize(width, height);
    int32_t entries[kEntries];
    for (;;) {
        const int32_t peak = peak_.load(std::memory_order_relaxed);
        for (int i = 0; i < kEntries; ++i) entries[i] = history_[i].load(std::memory_order_relaxed);
        view_.drawSizeGraph(computeBars(entries, peak, width, height));
        view_.setGraphScaleText(scaleLabel(peak));

        lock.lock();
        // The predicate is tested before waiting, so a stop requested while the bars were being
        // drawn takes effect without another pass.
        if (wake_.wait_for(lock, std::chrono::milliseconds(kPassMs), [this] { return graphStopRequested_; })) break;
        lock.unlock();
    }
    graphStopRequested_ = false;
    lock.unlock();
    view_.clearSizeGraph();
}

}  // namespace vistrel
