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
    // The means of the source pixels under each output pixel of placed row `row` (counted from
    // the top), as red, green, blue triples into rowRgb_: the source rows under it are summed
    // column by column first (one contiguous pass over them), then the sums under each output
    // column, so every source byte is read once.
    void averageRow(const uint8_t* source, int sourceStride, int row);

    PictureSize source_;
    PictureSize target_;
    FitPlacement placement_;
    std::vector<int> columnStart_, columnEnd_;  // source columns per placed column
    std::vector<int> rowStart_, rowEnd_;        // source rows (from the top) per placed row
    std::vector<uint32_t> columnSums_;          // blue, green, red per source column
    std::vector<uint8_t> rowRgb_;               // red, green, blue per placed column
};

// The bytes of one row of a 24-bit bitmap `width` pixels wide, padded to four bytes.
inline int bitmapRowBytes(int width) { return (width * 3 + 3) & ~3; }

}  // namespace vistrel
