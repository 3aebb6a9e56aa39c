/*
 * Takes a clock speed factor from the environment at the first call and keeps it for the rest of
 * the run.
 */
#include "app/ClockSpeed.h"

#include <cstdlib>
#include <string>

namespace vistrel {

namespace {

int readClockSpeed() {
    const char* text = std::getenv("VISTREL_TEST_CLOCK_SPEED");
    if (!text) return 1;
    char* end = nullptr;
    const long speed = std::strtol(text, &end, 10);
    // The whole text must be a number from 2 to 1000; "60x" or "5000" gives 1.
    return (end != text && *end == '\0' && speed >= 2 && speed <= 1000) ? static_cast<int>(speed) : 1;
}

}  // namespace

int testClockSpeed() {
    static const int speed = readClockSpeed();
    return speed;
}

}  // namespace vistrel
