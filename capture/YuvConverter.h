#pragma once

#include <cstddef>
#include <cstdint>

#include "app/PictureSize.h"

struct SwsContext;

namespace vistrel {

// 0x00RRGGBB pictures to planar YUV 4:2:0 (BT.601, limited range), through libswscale. One
// converter per thread; its conversion is made for the first size and remade when it changes.
class YuvConverter {
public:
    YuvConverter() = default;
    ~YuvConverter();
    YuvConverter(const YuvConverter&) = delete;
    YuvConverter& operator=(const YuvConverter&) = delete;

    // Bytes of one converted picture: the Y plane, then U and V at half width and height
    // (rounded up for odd sides).
    static size_t planarBytes(PictureSize size);

    // Converts `size` pixels (bottom row first when `bottomUp`) into `planes`, which holds
    // planarBytes(size). False when libswscale cannot convert that size.
    bool convert(const uint8_t* words, PictureSize size, bool bottomUp, uint8_t* planes);

private:
    SwsContext* context_ = nullptr;
    PictureSize size_;
};

}  // namespace vistrel
