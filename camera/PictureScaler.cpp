/*
 * Scales a bottom-row-first blue-green-red picture to fit inside a target, averaging the source
 * pixels behind each output pixel and blackening the bars around it. prepare() works out the
 * placement and the source spans and keeps them while the sizes stay the same. averageRow() then
 * fills `rowRgb_` with one output row, which toBgr() or toWords() copies out before asking for the
 * next, so one scaler cannot serve two threads at once.
 */
#include "camera/PictureScaler.h"

#include <algorithm>
#include <cstring>

namespace vistrel {

namespace {

// Source spans of `placed` outputs over `sourceLength` inputs: output i covers
// [i * n / placed, (i + 1) * n / placed), at least one input wide.
void spans(int sourceLength, int placed, std::vector<int>& start, std::vector<int>& end) {
    // Shrinking 10 inputs to 4 outputs gives [0,2), [2,5), [5,7) and [7,10), with no gap or
    // overlap. Enlarging 2 inputs to 4 outputs makes some spans empty; widening those to one input
    // repeats pixels as 0, 0, 1, 1.
    start.resize(static_cast<size_t>(placed));
    end.resize(static_cast<size_t>(placed));
    for (int i = 0; i < placed; ++i) {
        // The product is taken in 64 bits, as index times length can exceed an int before the
        // division.
        int first = static_cast<int>(static_cast<int64_t>(i) * sourceLength / placed);
        int last = static_cast<int>(static_cast<int64_t>(i + 1) * sourceLength / placed);
        if (last <= first) last = first + 1;
        if (last > sourceLength) last = sourceLength;
        if (first >= last) first = last - 1;
        start[static_cast<size_t>(i)] = first;
        end[static_cast<size_t>(i)] = last;
    }
}

}  // namespace

void PictureScaler::prepare(PictureSize sourceSize, PictureSize targetSize) {
    // Pictures of an unchanged size pair skip the work below; the spans and buffers depend on
    // nothing but the two sizes.
    if (sourceSize == source_ && targetSize == target_) return;
    source_ = sourceSize;
    target_ = targetSize;
    placement_ = fitInside(sourceSize, targetSize);
    spans(sourceSize.width, placement_.width, columnStart_, columnEnd_);
    spans(sourceSize.height, placement_.height, rowStart_, rowEnd_);
    columnSums_.assign(static_cast<size_t>(sourceSize.width) * 3, 0);
    rowRgb_.assign(static_cast<size_t>(placement_.width) * 3, 0);
}

// Needs prepare() first and a `row` within the placement, counted from the top. The source rows of
// the span are added up column by column, then the columns of each output pixel are added
// together, so the rows are read once however many outputs share them.
void PictureScaler::averageRow(const uint8_t* source, int sourceStride, int row) {
    const int y0 = rowStart_[static_cast<size_t>(row)], y1 = rowEnd_[static_cast<size_t>(row)];
    const size_t rowBytes = static_cast<size_t>(source_.width) * 3;
    uint32_t* sums = columnSums_.data();
    std::fill(columnSums_.begin(), columnSums_.end(), 0u);
    for (int y = y0; y < y1; ++y) {
        // Row 0 is the top of the picture, which lies last in the source.
        const uint8_t* p = source + static_cast<size_t>(source_.height - 1 - y) * sourceStride;
        for (size_t i = 0; i < rowBytes; ++i) sums[i] += p[i];
    }
    const uint32_t rows = static_cast<uint32_t>(y1 - y0);
    for (int column = 0; column < placement_.width; ++column) {
        const int x0 = columnStart_[static_cast<size_t>(column)], x1 = columnEnd_[static_cast<size_t>(column)];
        uint32_t b = 0, g = 0, r = 0;
        for (const uint32_t* s = sums + x0 * 3; s < sums + x1 * 3; s += 3) {
            b += s[0];
            g += s[1];
            r += s[2];
        }
        const uint32_t count = static_cast<uint32_t>(x1 - x0) * rows;
        // Adding half the count rounds to nearest: a sum of 11 over 4 pixels gives (11 + 2) / 4 =
        // 3, where plain division gives 2.
        const uint32_t half = count / 2;
        uint8_t* rgb = &rowRgb_[static_cast<size_t>(column) * 3];
        rgb[0] = static_cast<uint8_t>((r + half) / count);
        rgb[1] = static_cast<uint8_t>((g + half) / count);
        rgb[2] = static_cast<uint8_t>((b + half) / count);
    }
}

void PictureScaler::toBgr(const uint8_t* source, PictureSize sourceSize, int sourceStride, uint8_t* target,
                          PictureSize targetSize, int targetStride) {
    prepare(sourceSize, targetSize);
    const FitPlacement& p = placement_;
    for (int y = 0; y < targetSize.height; ++y) {
        uint8_t* line = target + static_cast<size_t>(targetSize.height - 1 - y) * targetStride;
        const int row = y - p.y;
        if (row < 0 || row >= p.height) {
            std::memset(line, 0, static_cast<size_t>(targetSize.width) * 3);
            continue;
        }
        std::memset(line, 0, static_cast<size_t>(p.x) * 3);
        averageRow(source, sourceStride, row);
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* rgb = &rowRgb_[static_cast<size_t>(x) * 3];
            uint8_t* out = line + (p.x + x) * 3;
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        }
        // Blackens the right bar up to the last pixel; padding bytes beyond the width are left as
        // they were.
        std::memset(line + (p.x + p.width) * 3, 0, static_cast<size_t>(targetSize.width - p.x - p.width) * 3);
    }
}

void PictureScaler::toWords(const uint8_t* source, PictureSize sourceSize, int sourceStride, uint32_t* target,
                            PictureSize targetSize, bool topRowFirst) {
    // The target's rows are packed, with no padding, so the step is its width in words.
    const auto lineAt = [&](int y) {
        return target + static_cast<size_t>(topRowFirst ? y : targetSize.height - 1 - y) * targetSize.width;
    };
    // This path needs no spans and leaves those kept by prepare() untouched.
    if (sourceSize == targetSize) {
        // The same size: a conversion, row by row.
        for (int y = 0; y < targetSize.height; ++y) {
            const uint8_t* in = source + static_cast<size_t>(sourceSize.height - 1 - y) * sourceStride;
            uint32_t* out = lineAt(y);
            for (int x = 0; x < targetSize.width; ++x, in += 3)
                out[x] = uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16);
        }
        return;
    }
    prepare(sourceSize, targetSize);
    const FitPlacement& p = placement_;
    for (int y = 0; y < targetSize.height; ++y) {
        uint32_t* line = lineAt(y);
        const int row = y - p.y;
        if (row < 0 || row >= p.height) {
            std::memset(line, 0, static_cast<size_t>(targetSize.width) * 4);
            continue;
        }
        std::memset(line, 0, static_cast<size_t>(p.x) * 4);
        averageRow(source, sourceStride, row);
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* rgb = &rowRgb_[static_cast<size_t>(x) * 3];
            // Packs red, green and blue as 0x00RRGGBB, the same word the equal-size path builds
            // from the source's blue-first bytes.
            line[p.x + x] = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
        }
        std::memset(line + p.x + p.width, 0, static_cast<size_t>(targetSize.width - p.x - p.width) * 4);
    }
}

}  // namespace vistrel
