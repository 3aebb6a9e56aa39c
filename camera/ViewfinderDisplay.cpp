#include "camera/ViewfinderDisplay.h"

#include <chrono>
#include <cstdio>

#include "app/LanguageTable.h"
#include "app/MainView.h"
#include "app/ProcessPriority.h"
#include "camera/FrameStore.h"

namespace vistrel {

int64_t ViewfinderDisplay::steadyClock100ns() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ViewfinderDisplay::ViewfinderDisplay(FrameStore& frames, MainView& view, const std::atomic<bool>& running, Hooks hooks)
    : frames_(frames), view_(view), running_(running), hooks_(std::move(hooks)), clock_(&steadyClock100ns) {
    text_.reserve(64);
}

ViewfinderDisplay::~ViewfinderDisplay() { join(); }

void ViewfinderDisplay::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(&steadyClock100ns); }

void ViewfinderDisplay::start() {
    join();  // a thread of an earlier start that was never stopped
    {
        std::lock_guard lock(frames_.mutex);
        windowStart_ = clock_();
        midWindowMark_ = windowStart_;
        frames_.frameCounter = 0;
    }
    {
        std::lock_guard lock(wakeMutex_);
        wakePending_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void ViewfinderDisplay::wake() {
    {
        std::lock_guard lock(wakeMutex_);
        wakePending_ = true;
    }
    wakeSignal_.notify_one();
}

void ViewfinderDisplay::join() {
    if (!thread_.joinable()) return;
    // The flag is set under the wake mutex after `running` was cleared, so the thread either
    // sees it before it sleeps or is woken by it: the stop cannot be lost.
    wake();
    thread_.join();
}

std::string ViewfinderDisplay::rateText(uint64_t count, int64_t elapsed100ns) {
    double rate = elapsed100ns > 0 ? static_cast<double>(count) / (static_cast<double>(elapsed100ns) * 1e-7) : 0.0;
    char text[48];
    std::snprintf(text, sizeof text, "VF: ~%.1f fps", rate);
    return text;
}

void ViewfinderDisplay::paintPicture() {
    {
        std::lock_guard lock(frames_.mutex);
        if (hooks_.armAeAfTimer) hooks_.armAeAfTimer();

        text_ = rateText(frames_.frameCounter, clock_() - windowStart_);
        if (!frames_.cameraSize.empty() && frames_.cameraSize != shownSize_) {
            shownSize_ = frames_.cameraSize;
            sizeText_ = shownSize_.isClassic()
                            ? std::string()
                            : ", " + std::to_string(shownSize_.width) + " x " + std::to_string(shownSize_.height) +
                                  " " + LanguageTable::lookup("live view");
        }
        text_ += sizeText_;

        ++frames_.frameCounter;
        if (frames_.frameCounter == 50) {
            midWindowMark_ = clock_();
        } else if (frames_.frameCounter == 100) {
            windowStart_ = midWindowMark_;
            frames_.frameCounter = 50;
            midWindowMark_ = clock_();
        }
    }
    ++painted_;
    // The window is told outside the frame-store mutex: its paint takes that mutex on the
    // GUI thread, and neither call waits for the GUI thread.
    view_.repaintPreview();
    view_.setStatusText(StatusPart::Viewfinder, text_);
}

void ViewfinderDisplay::run() {
    // Above the user interface and the recording, so the preview keeps pace while a recording
    // runs; a refused raise leaves it at the user interface's priority.
    setCurrentThreadRole(ThreadRole::Display);
    while (true) {
        {
            std::unique_lock lock(wakeMutex_);
            wakeSignal_.wait(lock, [this] { return wakePending_; });
            wakePending_ = false;  // wake-ups that came while painting are absorbed here
        }
        if (!running_.load()) break;
        paintPicture();
    }
    if (hooks_.cancelAeAfTimer) hooks_.cancelAeAfTimer();
}

}  // namespace vistrel
