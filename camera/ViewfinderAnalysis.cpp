#include "camera/ViewfinderAnalysis.h"

#include <algorithm>
#include <cmath>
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
    const uint8_t* shown = source_.data();
    if (aids.peaking || aids.zebras) {
        marked_.assign(source_.begin(), source_.end());
        drawMarks(aids);
        shown = marked_.data();
    }
    const FitPlacement fit = fitInside(sourceSize_, view);
    back_.size = {std::max(fit.width, 1), std::max(fit.height, 1)};
    back_.pixels.resize(static_cast<size_t>(back_.size.width) * back_.size.height);
    if (back_.size.width >= sourceSize_.width) {
        enlarge(shown);
    } else {
        scaler_.toWords(shown, sourceSize_, bitmapRowBytes(sourceSize_.width), back_.pixels.data(), back_.size, true);
        for (uint32_t& word : back_.pixels) word |= 0xFF000000u;
    }
    back_.cameraSize = sourceSize_;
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
// turned into words once, then copied out column by column for every screen row it covers.
void ViewfinderAnalysis::enlarge(const uint8_t* bottomUp) {
    const int width = back_.size.width, height = back_.size.height, stride = bitmapRowBytes(sourceSize_.width);
    columnOf_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columnOf_[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x) * sourceSize_.width / width);
    rowWords_.resize(static_cast<size_t>(sourceSize_.width));
    int convertedRow = -1;
    for (int y = 0; y < height; ++y) {
        const int sourceRow = static_cast<int>(static_cast<int64_t>(y) * sourceSize_.height / height);
        if (sourceRow != convertedRow) {
            const uint8_t* p = bottomUp + static_cast<size_t>(sourceSize_.height - 1 - sourceRow) * stride;
            for (int x = 0; x < sourceSize_.width; ++x, p += 3)
                rowWords_[static_cast<size_t>(x)] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            convertedRow = sourceRow;
        }
        uint32_t* out = &back_.pixels[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) out[x] = rowWords_[static_cast<size_t>(columnOf_[static_cast<size_t>(x)])];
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
            if (aids.zebras && zebra[first + x] && ((x + y) / kZebraBand) % 2 == 0) pixel[0] = pixel[1] = pixel[2] = 0;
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
        const uint8_t* row = &source_[static_cast<size_t>(sourceSize_.height - 1 - (sourceY + dy / scale)) * stride];
        uint32_t* target =
            &out.pixels[static_cast<size_t>(out.magnifierBox.y + dy) * out.size.width + out.magnifierBox.x];
        for (int dx = 0; dx < span * scale; ++dx) {
            const uint8_t* p = row + 3 * (sourceX + dx / scale);
            target[dx] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
}

}  // namespace vistrel
