/*
 * The signal handler just sets a lock-free flag, which the picture side later takes and clears.
 */
#include "camera/sdk/SimulatedFlash.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace vistrel {

namespace {

std::atomic<bool> flashRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onFlashSignal(int) { flashRequested.store(true); }

bool installFlashHook() {
    if (!std::getenv("VISTREL_SIMULATED_CAMERA_FLASH")) return false;
    struct sigaction action {};
    action.sa_handler = onFlashSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are restarted where the system supports it, rather
    // than failing with EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGUSR2, &action, nullptr) == 0;
}

}  // namespace

bool simulatedFlashEnabled() {
    static const bool enabled = installFlashHook();
    return enabled;
}

// Signals arriving before this exchange merge into one flash.
bool takeSimulatedFlash() { return flashRequested.exchange(false); }

}  // namespace vistrel
