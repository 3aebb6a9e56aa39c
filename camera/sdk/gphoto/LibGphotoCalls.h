#pragma once

#include <memory>

#include "camera/sdk/gphoto/GphotoCalls.h"

namespace vistrel {

// The driver's calls made through libgphoto2 itself. The camera and port lists are loaded
// once, on first use, under one process-wide lock (loading them is not thread-safe), and
// kept; listing and looking models and ports up run under the same lock. A camera's own
// handshake does not: the library's shared state is locked call by call (GphotoSharedState.h).
std::shared_ptr<GphotoCalls> makeLibGphotoCalls();

}  // namespace vistrel
