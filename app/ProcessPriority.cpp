#include "app/AppSettings.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vistrel {

namespace {

bool niceOfClass(int32_t priorityClass, int& nice)
{
    switch (priorityClass) {
    case kPriorityIdle: nice = 19; return true;
    case kPriorityNormal: nice = 0; return true;
    case kPriorityHigh: nice = -10; return true;
    case kPriorityRealTime: nice = -20; return true;
    default: return false;
    }
}

}  // namespace

// On Linux the nice value belongs to each thread, so the class is applied to every thread
// of the process, keeping each thread's distance from the main thread (the engine runs
// lower, the display thread higher). Refused changes are ignored.
void applyProcessPriority(int32_t priorityClass)
{
    int target = 0;
    if (!niceOfClass(priorityClass, target))
        return;

    const pid_t pid = getpid();
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    if (base == -1 && errno != 0)
        return;
    const int delta = target - base;

    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid), target);
        return;
    }
    while (dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || tid <= 0)
            continue;
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (current == -1 && errno != 0)
            continue;
        const int wanted = tid == pid ? target : std::clamp(current + delta, -20, 19);
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), wanted);
    }
    closedir(tasks);
}

}  // namespace vistrel
