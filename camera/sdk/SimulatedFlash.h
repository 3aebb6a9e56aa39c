#pragma once

namespace vistrel {

// A test hook for measuring picture-to-sound sync from outside: with VISTREL_SIMULATED_CAMERA_FLASH
// set in the environment, SIGUSR2 makes the simulated camera send one white picture at once.
// Without it, nothing is installed and SIGUSR2 keeps its usual meaning.

// True when the environment asks for the hook; installs the signal handler on the first call.
bool simulatedFlashEnabled();
// True once per SIGUSR2 that arrived since the last call. Any thread.
bool takeSimulatedFlash();

}  // namespace vistrel
