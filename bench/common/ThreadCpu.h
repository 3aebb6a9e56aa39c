#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace vistrel::bench {

// CPU time in seconds of every thread of this process, by thread id, read from /proc.
inline std::map<int, double> threadCpu() {
    std::map<int, double> cpu;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::FILE* f = std::fopen((entry.path() / "stat").c_str(), "r");
        if (!f) continue;
        char line[1024];
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        if (!read) continue;
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        const char* rest = std::strrchr(line, ')');
        unsigned long utime = 0, stime = 0;
        if (rest && std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
            cpu[std::atoi(entry.path().filename().c_str())] = (utime + stime) / tick;
    }
    return cpu;
}

// CPU time in seconds of the calling thread.
inline double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace vistrel::bench
