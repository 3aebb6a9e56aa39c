#pragma once

#include <cstddef>
#include <cstdint>

#include "app/PictureSize.h"

struct SwsContext;

namespace vistrel {

// The pixel layouts the webcam offers its readers.
enum class WebcamFormat {
    Yuy2,  // packed 4:2:2, Y U Y V
    I420,  // planar 4:2:0: Y, then U and V at half width and height
};

// Fits 0x00RRGGBB pictures of any size into the webcam's picture without stretching, centred
// on black, in one of its layouts (BT.601, limited range), through libswscale. The scaling
// is made for the first sizes and remade when one changes. One converter per thread.
class WebcamSinkConverter {
public:
    WebcamSinkConverter() = default;
    ~WebcamSinkConverter();
    WebcamSinkConverter(const WebcamSinkConverter&) = delete;
    WebcamSinkConverter& operator=(const WebcamSinkConverter&) = delete;

    // Bytes of one picture of `size` in `format`, and of its first row (the stride the
    // readers are told).
    static size_t frameBytes(WebcamFormat format, PictureSize size);
    static int rowBytes(WebcamFormat format, PictureSize size);

    // `words` at `source` (bottom row first when `bottomUp`) into `target`, which holds
    // frameBytes(format, targetSize). False when the sizes cannot be converted.
    bool convert(const uint8_t* words, PictureSize source, bool bottomUp, WebcamFormat format, PictureSize targetSize,
                 uint8_t* target);

private:
    bool prepare(PictureSize source, WebcamFormat format, PictureSize targetSize);
    void paintBorders(uint8_t* target) const;

    SwsContext* context_ = nullptr;
    PictureSize source_;
    PictureSize target_;
    WebcamFormat format_ = WebcamFormat::Yuy2;
    FitPlacement placement_;  // even sides and offsets, so that chroma samples are not split
};

}  // namespace vistrel
