#pragma once

#include <cstdint>

namespace vistrel {

// Letters give the byte order in memory.
enum PixelFormat : int32_t {
    BGRA = 0,
    ABGR = 1,
    RGBA = 2,
    ARGB = 3,
    BGR = 4,
    RGB555 = 5,
    RGB565 = 6,
};

}  // namespace vistrel
