#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel {

// A 24-bit blue-green-red picture as it lies in memory: `pixels` is the top row, `stride` the
// step in bytes to the row below it (negative for a bitmap's bottom-row-first layout).
struct BgrPicture {
    const uint8_t* pixels = nullptr;
    PictureSize size;
    ptrdiff_t stride = 0;

    // A bitmap file's pixels: bottom row first, rows padded to four bytes.
    static BgrPicture bottomUp(const uint8_t* pixels, PictureSize size);
};

// What the viewfinder's focus and exposure aids show, worked out on the camera's own picture.
// One object per user (the viewfinder's worker thread, a test): it keeps its buffers from
// picture to picture and is not shared between threads.
class PictureAids {
public:
    // Peaking sensitivities: a higher one marks softer edges.
    static constexpr int kSensitivities = 3;
    // The zebra levels a user may choose, in percent of full brightness.
    static constexpr int kZebraLowest = 70;
    static constexpr int kZebraHighest = 100;
    static constexpr int kZebraDefault = 95;

    enum Channel { Luma, Red, Green, Blue, kChannels };
    using Histogram = std::array<std::array<uint32_t, 256>, kChannels>;

    struct Settings {
        int peakingSensitivity = 1;  // 0 .. kSensitivities - 1
        int zebraPercent = kZebraDefault;
    };

    // Works out every aid for `picture`.
    void analyse(const BgrPicture& picture, const Settings& settings);

    PictureSize size() const { return size_; }
    // One byte a pixel, top row first: non-zero on a sharp edge.
    const std::vector<uint8_t>& peaking() const { return peaking_; }
    // One byte a pixel, top row first: non-zero where the brightness reaches the zebra level.
    const std::vector<uint8_t>& zebra() const { return zebra_; }
    // Pixel counts per value, for the brightness and each colour.
    const Histogram& histogram() const { return histogram_; }
    // Grows as the picture sharpens: the mean squared brightness step between neighbours.
    double focusScore() const { return focusScore_; }

    // Brightness of a pixel, 0 .. 255 (ITU-R BT.601 weights).
    static uint8_t luma(uint8_t blue, uint8_t green, uint8_t red) {
        return static_cast<uint8_t>((29 * blue + 150 * green + 77 * red + 128) >> 8);
    }
    // The least brightness that reaches `percent` of full brightness.
    static int zebraThreshold(int percent);
    // The least brightness step across a pixel that counts as an edge at `sensitivity`.
    static int peakingThreshold(int sensitivity);

private:
    void measureRows(const BgrPicture& picture, int zebraFrom);
    void findEdges(int edgeFrom);

    PictureSize size_;
    std::vector<uint8_t> luma_;
    std::vector<uint8_t> peaking_;
    std::vector<uint8_t> zebra_;
    Histogram histogram_{};
    Histogram secondCounts_{};  // measureRows' counts of every other pixel
    double focusScore_ = 0;
};

}  // namespace vistrel
