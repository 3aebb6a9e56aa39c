#include "capture/MotionDetector.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {

// How far a cell's usual change follows each new picture once learnt: slowly, so that a move
// through the same cells for a second or two stays a move.
constexpr float kAdaptRate = 0.01f;
// A change below this share of the picture's mean brightness never counts (compression noise,
// rounding of the light).
constexpr float kChangeFloor = 0.04f;
// About four samples a cell in each direction.
constexpr int kSamplesPerCell = 4;

}  // namespace

MotionDetector::MotionDetector(int sensitivity, int learnPictures)
    : threshold_(3.0f + 0.1f * float(kMaxSensitivity - std::clamp(sensitivity, kMinSensitivity, kMaxSensitivity))),
      learnPictures_(std::max(1, learnPictures)) {}

void MotionDetector::prepareSampling(PictureSize size) {
    sampled_ = size;
    const int columnStep = std::max(1, size.width / (kColumns * kSamplesPerCell));
    rowStep_ = std::max(1, size.height / (kRows * kSamplesPerCell));
    sampleColumns_.clear();
    cellOfColumn_.clear();
    for (int x = columnStep / 2; x < size.width; x += columnStep) {
        sampleColumns_.push_back(x);
        cellOfColumn_.push_back(x * kColumns / size.width);
    }
}

void MotionDetector::reduce(const uint8_t* pixels, PictureSize size) {
    if (!(size == sampled_)) prepareSampling(size);
    sums_.fill(0);
    counts_.fill(0);
    const size_t columns = sampleColumns_.size();
    for (int y = rowStep_ / 2; y < size.height; y += rowStep_) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * size.width * 4;
        const int cellRow = (y * kRows / size.height) * kColumns;
        for (size_t i = 0; i < columns; ++i) {
            const uint8_t* p = row + sampleColumns_[i] * 4;
            const int cell = cellRow + cellOfColumn_[i];
            uint32_t* sum = &sums_[cell * kColours];
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            ++counts_[cell];
        }
    }
    float totals[kColours] = {};
    for (int c = 0; c < kCells; ++c)
        for (int k = 0; k < kColours; ++k) {
            const int v = c * kColours + k;
            totals[k] += cells_[v] = counts_[c] ? float(sums_[v]) / float(counts_[c]) : 0.0f;
        }
    // A colour missing from the picture has no light to divide by: it stays dark, which is no move.
    for (int k = 0; k < kColours; ++k) {
        const float mean = std::max(totals[k] / kCells, 1.0f);
        for (int c = 0; c < kCells; ++c) cells_[c * kColours + k] /= mean;
    }
}

bool MotionDetector::feed(const uint8_t* pixels, PictureSize size) {
    if (size.width <= 0 || size.height <= 0) return false;
    reduce(pixels, size);
    if (pictures_ > 0 && cells_ == previous_) return moving_;  // the same picture again
    const bool learning = pictures_ < learnPictures_;
    // While learning, each cell's usual change is the plain mean of the changes so far.
    const float rate = learning ? 1.0f / float(std::max(pictures_, 1)) : kAdaptRate;
    movingCells_ = 0;
    for (int c = 0; c < kCells && pictures_ > 0; ++c) {
        bool changed = false;
        for (int v = c * kColours; v < (c + 1) * kColours; ++v) {
            const float change = std::fabs(cells_[v] - previous_[v]);
            changed = changed || change > kChangeFloor + threshold_ * usualChange_[v];
            usualChange_[v] += rate * (change - usualChange_[v]);
        }
        movingCells_ += changed ? 1 : 0;
    }
    previous_ = cells_;
    ++pictures_;
    const bool changed = !learning && movingCells_ >= kMovingCells;
    moving_ = changed && (changedBefore_ || moving_);
    changedBefore_ = changed;
    return moving_;
}

}  // namespace vistrel
