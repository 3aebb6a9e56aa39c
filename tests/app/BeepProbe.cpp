// One beep as a program of its own plays it: `vistrel_beep_probe HZ MS` beeps, waits for the
// beep's end and prints how long the call held it and how long until the end, in ms. A process
// of its own, so that ALSA reads the configuration the test gives it and the sound server's
// library is fresh (it refuses to work in a forked copy of a process that used it).
#include "app/Beep.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    using Clock = std::chrono::steady_clock;
    const auto msSince = [](Clock::time_point start) {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    const auto start = Clock::now();
    vistrel::beep(std::atoi(argv[1]), std::atoi(argv[2]));
    const long returned = msSince(start);
    vistrel::waitForBeep();
    std::printf("%ld %ld\n", returned, msSince(start));
    return 0;
}
