#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/PictureSize.h"

namespace vistrel {

struct FrameStore;
class MainView;

// The display thread: after each viewfinder picture it asks the window to repaint the
// preview, shows the viewfinder rate in the status bar, counts the picture and lets its owner
// arm the periodic AE/AF timer. It never waits for the GUI thread.
class ViewfinderDisplay {
public:
    // Clock in 100-nanosecond units; replaceable so the rate meter can be checked exactly.
    using Clock = std::function<int64_t()>;
    static int64_t steadyClock100ns();

    struct Hooks {
        std::function<void()> armAeAfTimer;     // called with the frame-store mutex held
        std::function<void()> cancelAeAfTimer;  // called once when the thread ends
    };

    // The thread runs while `running` is set.
    ViewfinderDisplay(FrameStore& frames, MainView& view, const std::atomic<bool>& running, Hooks hooks);
    ~ViewfinderDisplay();  // joins a thread still there (after its owner cleared `running`)

    ViewfinderDisplay(const ViewfinderDisplay&) = delete;
    ViewfinderDisplay& operator=(const ViewfinderDisplay&) = delete;

    // Starts a fresh thread, asleep until the first wake(); a fresh rate window begins.
    void start();
    // Wakes the thread for one picture; wake-ups that arrive while it paints are absorbed.
    void wake();
    // The owner has cleared `running`: wakes the thread and waits until it has ended.
    void join();
    bool threadAlive() const { return thread_.joinable(); }

    // One painted picture: arm the timer, request a repaint, measure and count.
    void paintPicture();
    // The rate text for `count` pictures over `elapsed100ns`.
    static std::string rateText(uint64_t count, int64_t elapsed100ns);

    void setClock(Clock clock);
    // Number of pictures painted since start (not reset by the rate window).
    uint64_t paintedPictures() const { return painted_.load(); }

private:
    void run();

    FrameStore& frames_;
    MainView& view_;
    const std::atomic<bool>& running_;
    Hooks hooks_;
    Clock clock_;

    std::mutex wakeMutex_;
    std::condition_variable wakeSignal_;
    bool wakePending_ = false;

    int64_t windowStart_ = 0;  // guarded by the frame-store mutex, like frameCounter
    int64_t midWindowMark_ = 0;
    std::atomic<uint64_t> painted_{0};
    // What follows the rate for a camera that sends another size than 320 x 240
    // (", 1024 x 680 live view"), made again only when the size changes.
    PictureSize shownSize_ = PictureSize::classic();
    std::string sizeText_;
    std::string text_;  // the latest rate text; short enough to need no allocation
    std::thread thread_;
};

}  // namespace vistrel
