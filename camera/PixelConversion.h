#pragma once

#include <cstdint>

namespace vistrel {

// Converts a 320 x 240 picture of blue-green-red bytes, bottom row first with 960 bytes per
// row, into 0x00RRGGBB words. `topRowFirst` turns the picture upright; otherwise the words
// keep the bitmap's row order. Reads nothing outside the 230,400 source bytes.
void convertPreviewToPixels(const uint8_t* bottomUpBgr, uint32_t* pixels, bool topRowFirst);
// Copies the camera's image bytes into the preview bitmap and converts them on the way, as
// convertPreviewToPixels does on the finished bitmap.
void copyAndConvertPreview(const uint8_t* image, uint8_t* preview, uint32_t* pixels, bool topRowFirst);
// The conversion without vector instructions: what processors without AVX2 run.
void convertPreviewToPixelsPortable(const uint8_t* bottomUpBgr, uint32_t* pixels, bool topRowFirst);

}  // namespace vistrel
