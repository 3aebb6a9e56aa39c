#include "camera/PictureAids.h"

#include <algorithm>
#include <cstdlib>

namespace vistrel {

namespace {

// Brightness steps across a pixel (its two neighbours left and right plus above and below)
// that count as an edge, from the least sensitive to the most.
constexpr std::array<int, PictureAids::kSensitivities> kPeakingThresholds{150, 100, 60};

}  // namespace

BgrPicture BgrPicture::bottomUp(const uint8_t* pixels, PictureSize size) {
    const ptrdiff_t rowBytes = (static_cast<ptrdiff_t>(size.width) * 3 + 3) & ~ptrdiff_t{3};
    return {pixels + rowBytes * (size.height - 1), size, -rowBytes};
}

int PictureAids::zebraThreshold(int percent) {
    percent = std::clamp(percent, 0, 100);
    return (percent * 255 + 99) / 100;
}

int PictureAids::peakingThreshold(int sensitivity) {
    return kPeakingThresholds[static_cast<size_t>(std::clamp(sensitivity, 0, kSensitivities - 1))];
}

void PictureAids::analyse(const BgrPicture& picture, const Settings& settings) {
    size_ = picture.size;
    const size_t count = static_cast<size_t>(size_.width) * static_cast<size_t>(std::max(size_.height, 0));
    luma_.resize(count);
    peaking_.resize(count);
    zebra_.resize(count);
    for (auto& channel : histogram_) channel.fill(0);
    focusScore_ = 0;
    if (size_.empty()) return;
    measureRows(picture, zebraThreshold(settings.zebraPercent));
    findEdges(peakingThreshold(settings.peakingSensitivity));
}

// Brightness, zebras and the histograms in one pass over the camera's bytes.
void PictureAids::measureRows(const BgrPicture& picture, int zebraFrom) {
    const int width = size_.width;
    // Two sets of counts taken in turn, so that neighbouring pixels of one colour seldom wait
    // for each other's count.
    Histogram& second = secondCounts_;
    for (auto& channel : second) channel.fill(0);
    for (int y = 0; y < size_.height; ++y) {
        const uint8_t* bgr = picture.pixels + picture.stride * y;
        uint8_t* luma = &luma_[static_cast<size_t>(y) * width];
        uint8_t* zebra = &zebra_[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            const uint8_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
            luma[x] = PictureAids::luma(b, g, r);
        }
        for (int x = 0; x < width; ++x) zebra[x] = luma[x] >= zebraFrom;
        int x = 0;
        for (; x + 1 < width; x += 2) {
            ++histogram_[Luma][luma[x]];
            ++histogram_[Blue][bgr[3 * x]];
            ++histogram_[Green][bgr[3 * x + 1]];
            ++histogram_[Red][bgr[3 * x + 2]];
            ++second[Luma][luma[x + 1]];
            ++second[Blue][bgr[3 * x + 3]];
            ++second[Green][bgr[3 * x + 4]];
            ++second[Red][bgr[3 * x + 5]];
        }
        if (x < width) {
            ++histogram_[Luma][luma[x]];
            ++histogram_[Blue][bgr[3 * x]];
            ++histogram_[Green][bgr[3 * x + 1]];
            ++histogram_[Red][bgr[3 * x + 2]];
        }
    }
    for (int c = 0; c < kChannels; ++c)
        for (int v = 0; v < 256; ++v) histogram_[c][v] += second[c][v];
}

// Peaking and the focus score from the brightness steps across each pixel; the outermost
// pixels have no neighbour on one side and are never edges.
void PictureAids::findEdges(int edgeFrom) {
    const int width = size_.width, height = size_.height;
    std::fill(peaking_.begin(), peaking_.begin() + width, 0);
    if (height > 1) std::fill(peaking_.end() - width, peaking_.end(), 0);
    uint64_t squares = 0;
    for (int y = 1; y + 1 < height; ++y) {
        const uint8_t* above = &luma_[static_cast<size_t>(y - 1) * width];
        const uint8_t* row = above + width;
        const uint8_t* below = row + width;
        uint8_t* edges = &peaking_[static_cast<size_t>(y) * width];
        uint32_t rowSquares = 0;
        edges[0] = 0;
        for (int x = 1; x + 1 < width; ++x) {
            const int across = std::abs(row[x + 1] - row[x - 1]);
            const int down = std::abs(below[x] - above[x]);
            edges[x] = across + down >= edgeFrom;
            rowSquares += static_cast<uint32_t>(across * across + down * down);
        }
        if (width > 1) edges[width - 1] = 0;
        squares += rowSquares;
    }
    const int inner = std::max(width - 2, 0) * std::max(height - 2, 0);
    focusScore_ = inner > 0 ? static_cast<double>(squares) / inner : 0.0;
}

}  // namespace vistrel
