#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel {

// Baseline JPEG (4:2:0) from the program's pictures, through libjpeg-turbo. One compressor
// per thread; its output buffer is made for the largest picture seen and kept.
class JpegCompressor {
public:
    // How the pixels lie in memory.
    enum class Layout {
        Words,  // 0x00RRGGBB words (bytes blue, green, red, unused)
        Bgr,    // 24-bit blue-green-red, as in a bitmap file
    };

    static constexpr int kDefaultQuality = 85;

    explicit JpegCompressor(int quality = kDefaultQuality);
    ~JpegCompressor();
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    // Compresses `size` pixels with `rowBytes` per row (bottom row first when `bottomUp`).
    // False when libjpeg-turbo fails; otherwise data() and bytes() hold the JPEG until the
    // next call.
    bool compress(const uint8_t* pixels, PictureSize size, int rowBytes, Layout layout, bool bottomUp);
    const uint8_t* data() const { return output_.data(); }
    size_t bytes() const { return bytes_; }

private:
    void* handle_;
    int quality_;
    std::vector<uint8_t> output_;
    size_t bytes_ = 0;
};

// The width and height a JPEG's header gives; empty when `jpeg` has no readable header.
PictureSize jpegPictureSize(const uint8_t* jpeg, size_t bytes);

}  // namespace vistrel
