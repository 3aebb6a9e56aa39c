#include "capture/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vistrel {

void lowerCurrentThreadPriority() {
    // On Linux a thread's nice value is its own; two steps below the process matches the
    // "lowest" of the priority ladder the program was designed for.
    const pid_t tid = ::gettid();
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, tid, std::min(19, current + 2));
}

}  // namespace vistrel
