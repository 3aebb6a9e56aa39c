#pragma once

namespace vistrel {

// Moves the calling thread to the lowest priority the recording threads use, so that the
// preview and the user interface keep precedence. Best effort: a refusal is ignored.
void lowerCurrentThreadPriority();

}  // namespace vistrel
