#include "camera/ViewfinderAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "camera/FrameStore.h"

namespace vistrel {

ViewfinderAnalysis::ViewfinderAnalysis(FrameStore& frames, std::function<void()> ready)
    : frames_(frames), ready_(std::move(ready)), thread_([this] { run(); }) {}

ViewfinderAnalysis::~ViewfinderAnalysis() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wakeSignal_.notify_one();
    thread_.join();
}

void ViewfinderAnalysis::setView(PictureSize devicePixels, const AidChoices& aids) {
    {
        std::lock_guard lock(mutex_);
        view_ = devicePixels;
        aids_ = aids;
        wakePending_ = true;
    }
    wakeSignal_.notify_one();
}

void ViewfinderAnalysis::wake() {
    {
        std::lock_guard lock(mutex_);
        wakePending_ = true;
    }
    wakeSignal_.notify_one();
}

namespace {

// `colour` where `marked`, else `word`, without a branch: marks come in runs that a branch
// would guess wrong at every end.
inline uint32_t markedWord(uint32_t word, bool marked, uint32_t colour) {
    const uint32_t mask = 0u - uint32_t{marked};
    return (word & ~mask) | (colour & mask);
}

}  // namespace

int ViewfinderAnalysis::magnifierSide(PictureSize view) {
    return std::max(std::min(view.width, view.height) * 2 / 5, 8);
}

void ViewfinderAnalysis::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wakeSignal_.wait(lock, [this] { return wakePending_ || stop_; });
        if (stop_) return;
        wakePending_ = false;
        const AidChoices aids = aids_;
        const PictureSize view = view_;
        lock.unlock();
        if (!view.empty() && takePicture()) {
            makePicture(aids, view);
            if (ready_) ready_();
        }
        lock.lock();
    }
}

bool ViewfinderAnalysis::takePicture() {
    std::lock_guard lock(frames_.mutex);
    if (!frames_.viewfinderPicture.empty()) {
        source_.assign(frames_.viewfinderPicture.begin(), frames_.viewfinderPicture.end());
        sourceSize_ = frames_.viewfinderPictureSize;
    } else if (frames_.frameCounter != 0 && frames_.previewBitmap) {
        source_.assign(frames_.previewBitmap.get(), frames_.previewBitmap.get() + FrameStore::kPreviewBytes);
        sourceSize_ = PictureSize::classic();
    } else {
        return false;
    }
    ++takenCount_;
    return true;
}

void ViewfinderAnalysis::makePicture(const AidChoices& aids, PictureSize view) {
    if (aids.analysed()) analysis_.analyse(BgrPicture::bottomUp(source_.data(), sourceSize_), aids.levels);
    const FitPlacement fit = fitInside(sourceSize_, view);
    back_.size = {std::max(fit.width, 1), std::max(fit.height, 1)};
    back_.pixels.resize(static_cast<size_t>(back_.size.width) * back_.size.height);
    if (back_.size.width >= sourceSize_.width) {
        enlarge(aids);
    } else {
        const uint8_t* shown = source_.data();
        if (aids.peaking || aids.zebras) {
            marked_.assign(source_.begin(), source_.end());
            drawMarks(aids);
            shown = marked_.data();
        }
        scaler_.toWords(shown, sourceSize_, bitmapRowBytes(sourceSize_.width), back_.pixels.data(), back_.size, true);
        for (uint32_t& word : back_.pixels) word |= 0xFF000000u;
    }
    back_.cameraSize = sourceSize_;
    // The grid goes into the picture first: the magnifier over it shows the camera's pixels as sent.
    if (aids.grid) drawGrid(back_);
    back_.magnified = aids.magnifier;
    if (aids.magnifier) drawMagnifier(aids, back_);
    back_.analysed = aids.analysed();
    if (back_.analysed) {
        back_.histogram = analysis_.histogram();
        back_.focusScore = analysis_.focusScore();
    }
    back_.count = takenCount_;
    std::lock_guard lock(shownMutex_);
    std::swap(back_, shown_);
}

// A view larger than the picture shows each camera pixel as a block of screen pixels (the
// nearest one), so that an edge stays as sharp as the camera sent it: each camera row is
// turned into words once, with its marks, then copied out column by column; the screen rows
// that show the same camera row are copies of the first.
void ViewfinderAnalysis::enlarge(const AidChoices& aids) {
    const int width = back_.size.width, height = back_.size.height, sourceWidth = sourceSize_.width;
    // Screen column x shows camera column x * sourceWidth / width (rounded down): camera column
    // c starts at the first x that gives c, and covers at most `repeat` screen columns.
    firstColumn_.resize(static_cast<size_t>(sourceWidth));
    for (int c = 0; c < sourceWidth; ++c)
        firstColumn_[static_cast<size_t>(c)] =
            static_cast<int>((static_cast<int64_t>(c) * width + sourceWidth - 1) / sourceWidth);
    const int repeat = (width + sourceWidth - 1) / sourceWidth;
    rowWords_.resize(static_cast<size_t>(sourceWidth));
    int shownRow = -1;
    for (int y = 0; y < height; ++y) {
        const int sourceRow = static_cast<int>(static_cast<int64_t>(y) * sourceSize_.height / height);
        uint32_t* out = &back_.pixels[static_cast<size_t>(y) * width];
        if (sourceRow == shownRow) {
            std::copy_n(out - width, width, out);
            continue;
        }
        markedRowWords(aids, sourceRow);
        // Each camera pixel written `repeat` times from its first screen column: the next one
        // overwrites what lies beyond its own. The last is cut at the row's end.
        const uint32_t* words = rowWords_.data();
        for (int c = 0; c + 1 < sourceWidth; ++c)
            std::fill_n(out + firstColumn_[static_cast<size_t>(c)], repeat, words[c]);
        const int last = firstColumn_[static_cast<size_t>(sourceWidth - 1)];
        std::fill_n(out + last, width - last, words[sourceWidth - 1]);
        shownRow = sourceRow;
    }
}

// One camera row (`row` counted from the top) as words in rowWords_, with the zebras and the
// peaking drawn in as drawMarks() draws them.
void ViewfinderAnalysis::markedRowWords(const AidChoices& aids, int row) {
    const int width = sourceSize_.width;
    const uint8_t* p = source_.data() + static_cast<size_t>(sourceSize_.height - 1 - row) * bitmapRowBytes(width);
    uint32_t* words = rowWords_.data();
    // Blue, green and red read as one little-endian word with the next pixel's blue on top,
    // which the alpha then covers; the row's last pixel byte by byte, as nothing may follow it.
    for (int x = 0; x + 1 < width; ++x, p += 3) {
        uint32_t word;
        std::memcpy(&word, p, sizeof word);
        words[x] = 0xFF000000u | word;
    }
    if (width > 0) words[width - 1] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    const size_t first = static_cast<size_t>(row) * width;
    if (aids.zebras) {
        const uint8_t* zebra = &analysis_.zebra()[first];
        for (int x = 0; x < width; ++x)
            words[x] = markedWord(words[x], (zebra[x] != 0) & zebraStripe(x, row), 0xFF000000u);
    }
    if (aids.peaking) {
        const uint8_t* peaking = &analysis_.peaking()[first];
        const uint32_t colour = 0xFF000000u | aids.peakingColour;
        for (int x = 0; x < width; ++x) words[x] = markedWord(words[x], peaking[x], colour);
    }
}

// Zebra stripes in black on the diagonal, then the peaking colour on the edges over them.
void ViewfinderAnalysis::drawMarks(const AidChoices& aids) {
    const int width = sourceSize_.width, height = sourceSize_.height, stride = bitmapRowBytes(width);
    const uint8_t red = static_cast<uint8_t>(aids.peakingColour >> 16);
    const uint8_t green = static_cast<uint8_t>(aids.peakingColour >> 8);
    const uint8_t blue = static_cast<uint8_t>(aids.peakingColour);
    const std::vector<uint8_t>& zebra = analysis_.zebra();
    const std::vector<uint8_t>& peaking = analysis_.peaking();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &marked_[static_cast<size_t>(height - 1 - y) * stride];
        const size_t first = static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = row + 3 * x;
            if (aids.zebras && zebra[first + x] && zebraStripe(x, y)) pixel[0] = pixel[1] = pixel[2] = 0;
            if (aids.peaking && peaking[first + x]) pixel[0] = blue, pixel[1] = green, pixel[2] = red;
        }
    }
}

// The camera's own pixels, each drawn as a square of `magnifierScale` device pixels, in a
// square centred where the user pointed (kept inside the picture), around the same point.
void ViewfinderAnalysis::drawMagnifier(const AidChoices& aids, ViewfinderPicture& out) const {
    const int scale = std::clamp(aids.magnifierScale, 1, 2);
    const int side = std::min({magnifierSide(out.size), sourceSize_.width * scale, sourceSize_.height * scale,
                               out.size.width, out.size.height});
    const int span = side / scale;  // camera pixels across the square
    const auto place = [](double fraction, int length, int part) {
        return std::clamp(static_cast<int>(std::lround(fraction * length)) - part / 2, 0, length - part);
    };
    const int sourceX = place(aids.magnifierX, sourceSize_.width, span);
    const int sourceY = place(aids.magnifierY, sourceSize_.height, span);
    out.magnifierBox = {place(aids.magnifierX, out.size.width, span * scale),
                        place(aids.magnifierY, out.size.height, span * scale), span * scale, span * scale};
    const int stride = bitmapRowBytes(sourceSize_.width);
    for (int dy = 0; dy < span * scale; ++dy) {
        uint32_t* target =
            &out.pixels[static_cast<size_t>(out.magnifierBox.y + dy) * out.size.width + out.magnifierBox.x];
        if (dy % scale != 0) {  // the same camera row again
            std::copy_n(target - out.size.width, span * scale, target);
            continue;
        }
        const uint8_t* p =
            &source_[static_cast<size_t>(sourceSize_.height - 1 - (sourceY + dy / scale)) * stride] + 3 * sourceX;
        for (int dx = 0; dx < span; ++dx, p += 3) {
            const uint32_t word = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            for (int k = 0; k < scale; ++k) target[dx * scale + k] = word;
        }
    }
}

// The lines at a third and two thirds of the width and of the height, white at 150 of 255 over
// the picture: here rather than in the paint, where a line down a large view is a thousand
// spans of a pixel each that Qt hands to its threads.
void ViewfinderAnalysis::drawGrid(ViewfinderPicture& out) {
    const auto lighten = [](uint32_t& word) {
        uint32_t result = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            result |= (150u + (((word >> shift) & 0xFFu) * 105u + 127u) / 255u) << shift;
        word = result;
    };
    const int width = out.size.width, height = out.size.height;
    for (int third = 1; third < 3; ++third) {
        const int x = width * third / 3, y = height * third / 3;
        for (int row = 0; row < height; ++row) lighten(out.pixels[static_cast<size_t>(row) * width + x]);
        for (int column = 0; column < width; ++column)
            if (column != width / 3 && column != width * 2 / 3)  // the crossings are lightened once
                lighten(out.pixels[static_cast<size_t>(y) * width + column]);
    }
}

}  // namespace vistrel
