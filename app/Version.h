#pragma once

namespace vistrel {

// The program's name and version as the About box, the command line and the stream name in
// recorded files show it.
inline constexpr const char* kVersionText = "Vistrel Version 0.006 alpha";

}  // namespace vistrel
