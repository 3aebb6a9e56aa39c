#pragma once

#include <cstdint>

namespace vistrel {

// Copies a 320 x 240 picture of blue-green-red bytes, bottom row first with 960 bytes per row,
// into the preview bitmap and converts it on the way into 0x00RRGGBB words. `topRowFirst` turns
// the picture upright; otherwise the words keep the bitmap's row order. Reads nothing outside
// the 230,400 source bytes.
void copyAndConvertPreview(const uint8_t* image, uint8_t* preview, uint32_t* pixels, bool topRowFirst);
// The conversion alone without vector instructions: the reference the vector path is held to.
void convertPreviewToPixelsPortable(const uint8_t* bottomUpBgr, uint32_t* pixels, bool topRowFirst);

}  // namespace vistrel
