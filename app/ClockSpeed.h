#pragma once

namespace vistrel {

// A test control: with VISTREL_TEST_CLOCK_SPEED=N (2 to 1000) in the environment, the simulated
// camera's time and the recordings' tick clock run N times as fast as the wall clock, so that a
// time-lapse of minutes is recorded in seconds. 1 without it, or for any other value.
int testClockSpeed();

}  // namespace vistrel
