#include "app/ProcessPriority.h"

#include "app/AppSettings.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace vistrel {

namespace {

// Two nice steps either side of the user interface, as the thread priorities "highest" and
// "lowest" lie two steps from "normal". The classes sit far enough inside nice's range of
// -20 to 19 that both steps always fit, so the order never collapses at either end.
constexpr int kRoleStep = 2;

struct ClassNice {
    int32_t priorityClass;
    int nice;
};
constexpr ClassNice kClassNice[] = {
    {kPriorityIdle, 19 - kRoleStep},
    {kPriorityNormal, 0},
    {kPriorityHigh, -10},
    {kPriorityRealTime, -20 + kRoleStep},
};

int roleStep(ThreadRole role) {
    switch (role) {
        case ThreadRole::Display:
            return -kRoleStep;
        case ThreadRole::Recording:
            return kRoleStep;
        case ThreadRole::UserInterface:
            break;
    }
    return 0;
}

std::atomic<int32_t>& appliedClass() {
    static std::atomic<int32_t> value{kPriorityNormal};
    return value;
}

// Threads that have a role other than the user interface's, by thread id.
struct RoleTable {
    std::mutex mutex;
    std::map<pid_t, ThreadRole> roles;
};

RoleTable& roleTable() {
    static RoleTable table;
    return table;
}

// Takes the calling thread out of the table when it ends, so a reused id starts plain.
struct RoleEntry {
    pid_t tid = 0;
    ~RoleEntry() {
        if (tid == 0) return;
        RoleTable& table = roleTable();
        std::lock_guard lock(table.mutex);
        table.roles.erase(tid);
    }
};

void setThreadNice(pid_t tid, int nice) { setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice); }

}  // namespace

bool niceOfPriorityClass(int32_t priorityClass, int& nice) {
    for (const ClassNice& entry : kClassNice) {
        if (entry.priorityClass == priorityClass) {
            nice = entry.nice;
            return true;
        }
    }
    return false;
}

int threadNice(int32_t priorityClass, ThreadRole role) {
    int nice = 0;
    if (!niceOfPriorityClass(priorityClass, nice)) niceOfPriorityClass(kPriorityNormal, nice);
    return nice + roleStep(role);
}

int32_t currentPriorityClass() { return appliedClass().load(); }

void setCurrentThreadRole(ThreadRole role) {
    thread_local RoleEntry entry;
    const pid_t tid = gettid();
    RoleTable& table = roleTable();
    std::lock_guard lock(table.mutex);
    entry.tid = tid;
    table.roles[tid] = role;
    setThreadNice(tid, threadNice(appliedClass().load(), role));
}

// On Linux the nice value belongs to each thread, so the class is applied to every thread
// of the process by its role. The table lock keeps a thread that is taking its role from
// missing the new class. Refused changes are ignored.
void applyProcessPriority(int32_t priorityClass) {
    int nice = 0;
    if (!niceOfPriorityClass(priorityClass, nice)) return;

    RoleTable& table = roleTable();
    std::lock_guard lock(table.mutex);
    appliedClass().store(priorityClass);
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        setThreadNice(getpid(), nice);
        return;
    }
    while (dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || tid <= 0) continue;
        const auto known = table.roles.find(static_cast<pid_t>(tid));
        const ThreadRole role = known == table.roles.end() ? ThreadRole::UserInterface : known->second;
        setThreadNice(static_cast<pid_t>(tid), threadNice(priorityClass, role));
    }
    closedir(tasks);
}

}  // namespace vistrel
