#pragma once

#include "camera/sdk/CameraSdk.h"

namespace vistrel::test {

// A result as drivers return it: their own detail in the high 16 bits over the layer's code
// in the low 16 (which alone decide success).
constexpr CdResult withDetail(uint32_t detail, CdResult code) { return detail << 16 | code; }

}  // namespace vistrel::test
