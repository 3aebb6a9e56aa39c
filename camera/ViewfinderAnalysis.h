#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/PictureSize.h"
#include "camera/PictureAids.h"
#include "camera/PictureScaler.h"

namespace vistrel {

struct FrameStore;

// What the viewfinder shows over the picture, as the window's View menu sets it.
struct AidChoices {
    bool magnifier = false;
    int magnifierScale = 1;  // camera pixels drawn 1:1 or 2:1
    // The magnifier's centre in the camera's picture, as fractions of its width and height.
    double magnifierX = 0.5;
    double magnifierY = 0.5;
    bool peaking = false;
    uint32_t peakingColour = 0xFF0000;  // 0xRRGGBB
    bool zebras = false;
    bool histogram = false;
    bool focusScore = false;
    bool grid = false;  // the thirds, drawn into the picture
    PictureAids::Settings levels;

    // True when any aid needs the picture analysed.
    bool analysed() const { return peaking || zebras || histogram || focusScore; }
};

// One picture ready for the viewfinder: the camera's picture with its aids drawn in, scaled
// to the view's device pixels, and what the view draws beside it.
struct ViewfinderPicture {
    PictureSize size;              // the picture as shown, in device pixels
    std::vector<uint32_t> pixels;  // 0xFFRRGGBB words, top row first
    PictureSize cameraSize;        // the picture it came from
    bool magnified = false;
    FitPlacement magnifierBox;  // in `pixels`, when magnified
    bool analysed = false;      // the histogram and the score below mean something
    PictureAids::Histogram histogram{};
    double focusScore = 0;
    uint64_t count = 0;  // moves with every picture made
};

// The viewfinder's worker thread: takes the latest picture from the frame store (the camera's
// own picture when one is kept, else the 320 x 240 preview), works out the aids on it and
// makes the picture the view paints, so that the GUI thread only copies pixels. It never
// waits for the GUI thread.
class ViewfinderAnalysis {
public:
    // `ready` runs on the worker thread after each picture made.
    ViewfinderAnalysis(FrameStore& frames, std::function<void()> ready);
    ~ViewfinderAnalysis();  // ends the thread

    ViewfinderAnalysis(const ViewfinderAnalysis&) = delete;
    ViewfinderAnalysis& operator=(const ViewfinderAnalysis&) = delete;

    // Any thread. The view's size in device pixels and the aids to draw; a new picture is
    // made from the last one at once.
    void setView(PictureSize devicePixels, const AidChoices& aids);
    // Any thread: a new picture is in the frame store.
    void wake();
    // Runs `use` with the latest picture made, under the lock that keeps it whole. The GUI
    // thread's paint; `use` must not call back into this object.
    template <typename F>
    void withPicture(F&& use) const {
        std::lock_guard lock(shownMutex_);
        use(shown_);
    }

    // The magnifier's square in device pixels for a view of `view` device pixels.
    static int magnifierSide(PictureSize view);
    // The zebras' stripes: every other band of this many pixels, on the diagonal.
    static constexpr int kZebraBand = 4;

private:
    void run();
    // Copies the latest picture out of the frame store; false when there is none.
    bool takePicture();
    void makePicture(const AidChoices& aids, PictureSize view);
    void drawMarks(const AidChoices& aids);
    // Into back_ at its size, not smaller than the picture.
    void enlarge(const AidChoices& aids);
    void markedRowWords(const AidChoices& aids, int row);
    // True where a zebra stripe lies at camera pixel (x, y), counted from the top left.
    static bool zebraStripe(int x, int y) { return ((x + y) / kZebraBand) % 2 == 0; }
    void drawMagnifier(const AidChoices& aids, ViewfinderPicture& out) const;
    static void drawGrid(ViewfinderPicture& out);

    FrameStore& frames_;
    std::function<void()> ready_;

    std::mutex mutex_;  // guards the request below
    std::condition_variable wakeSignal_;
    bool wakePending_ = false;
    bool stop_ = false;
    PictureSize view_;
    AidChoices aids_;

    // The worker's own: the picture taken (bottom row first), with the marks drawn in.
    std::vector<uint8_t> source_;
    std::vector<uint8_t> marked_;
    PictureSize sourceSize_;
    uint64_t takenCount_ = 0;
    PictureAids analysis_;
    PictureScaler scaler_;
    std::vector<int> firstColumn_;    // enlarge(): the first screen column of each camera column
    std::vector<uint32_t> rowWords_;  // enlarge(): one camera row as words
    ViewfinderPicture back_;

    mutable std::mutex shownMutex_;
    ViewfinderPicture shown_;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace vistrel
