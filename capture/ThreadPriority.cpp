#include "capture/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vistrel {

void lowerCurrentThreadPriority() {
    // On Linux each thread has its own nice value; two steps below the main thread's matches
    // "lowest" on the priority ladder the program was designed for. Relative to the main
    // thread, not to the caller, so that a thread started by a lowered thread ends up alike.
    errno = 0;
    const int process = ::getpriority(PRIO_PROCESS, ::getpid());
    if (process == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, ::gettid(), std::min(19, process + 2));
}

}  // namespace vistrel
