/*
 * Gives the calling thread the Recording role, from which its priority follows.
 */
#include "capture/ThreadPriority.h"

#include "app/ProcessPriority.h"

namespace vistrel {

void lowerCurrentThreadPriority() { setCurrentThreadRole(ThreadRole::Recording); }

}  // namespace vistrel
