#pragma once

#include <cstdint>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel {

// Scales a picture of 24-bit blue-green-red rows, bottom row first (a bitmap file's pixels),
// to fit another size without stretching, centred on black. Each output pixel is the mean of
// the source pixels it covers (an area filter), or the nearest one when scaling up. The
// spans are worked out again only when a size changes, so a steady stream of pictures
// allocates nothing. One instance per thread.
class PictureScaler {
public:
    // Into bottom-up blue-green-red rows of `targetStride` bytes.
    void toBgr(const uint8_t* source, PictureSize sourceSize, int sourceStride, uint8_t* target, PictureSize targetSize,
               int targetStride);
    // Into 0x00RRGGBB words, top row first when `topRowFirst`, else bottom row first.
    void toWords(const uint8_t* source, PictureSize sourceSize, int sourceStride, uint32_t* target,
                 PictureSize targetSize, bool topRowFirst);

    FitPlacement placement() const { return placement_; }

private:
    void prepare(PictureSize sourceSize, PictureSize targetSize);
    // The mean of the source pixels under output pixel (column, row of the placement); row
    // counted from the top. `rgb` gets red, green, blue.
    void average(const uint8_t* source, int sourceStride, int column, int row, uint8_t rgb[3]) const;

    PictureSize source_;
    PictureSize target_;
    FitPlacement placement_;
    std::vector<int> columnStart_, columnEnd_;  // source columns per placed column
    std::vector<int> rowStart_, rowEnd_;        // source rows (from the top) per placed row
};

// The bytes of one row of a 24-bit bitmap `width` pixels wide, padded to four bytes.
inline int bitmapRowBytes(int width) { return (width * 3 + 3) & ~3; }

}  // namespace vistrel
