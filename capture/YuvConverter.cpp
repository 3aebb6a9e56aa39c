/*
 * Converts a packed 32-bit picture to an unpadded Y, U, V buffer of the same size. convert() keeps
 * the scaling context between calls and lets libswscale replace it when the size differs;
 * planarBytes() gives the room the caller must provide, by the same rounding convert() uses to
 * place the planes.
 */
#include "capture/YuvConverter.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vistrel {

namespace {

int chromaSide(int side) { return (side + 1) / 2; }

}  // namespace

YuvConverter::~YuvConverter() { sws_freeContext(context_); }

size_t YuvConverter::planarBytes(PictureSize size) {
    if (size.empty()) return 0;
    const size_t luma = static_cast<size_t>(size.width) * size.height;
    return luma + 2 * static_cast<size_t>(chromaSide(size.width)) * chromaSide(size.height);
}

bool YuvConverter::convert(const uint8_t* words, PictureSize size, bool bottomUp, uint8_t* planes) {
    if (size.empty()) return false;
    if (!context_ || size != size_) {
        // Same size in and out: only the colour conversion and the chroma filter run.
        context_ = sws_getCachedContext(context_, size.width, size.height, AV_PIX_FMT_BGR0, size.width, size.height,
                                        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // Stored even when no context was made: the null context_ alone makes the next call try
        // again.
        size_ = size;
        if (!context_) return false;
    }
    const int rowBytes = size.width * 4;
    // A picture that lies bottom row first is read upwards from its last row.
    const uint8_t* source[1] = {bottomUp ? words + static_cast<size_t>(size.height - 1) * rowBytes : words};
    // The negative stride makes each step go one row back in memory.
    const int sourceStride[1] = {bottomUp ? -rowBytes : rowBytes};
    const int chromaWidth = chromaSide(size.width);
    // A 5 x 3 picture has Y at 0, U at 15 and V at 21, each chroma plane being 3 x 2.
    uint8_t* const u = planes + static_cast<size_t>(size.width) * size.height;
    uint8_t* const v = u + static_cast<size_t>(chromaWidth) * chromaSide(size.height);
    uint8_t* target[3] = {planes, u, v};
    const int targetStride[3] = {size.width, chromaWidth, chromaWidth};
    return sws_scale(context_, source, sourceStride, 0, size.height, target, targetStride) == size.height;
}

}  // namespace vistrel
