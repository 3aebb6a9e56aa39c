#pragma once

#include <cstdlib>

namespace vistrel::test {

// The program run whole ends with what the libraries it loads keep (libgphoto2's camera drivers
// among them, unloaded before a leak check could even name them), so a test's runs of the
// program are not checked for leaks, as in the end-to-end suite; the test process itself, and
// the verbs it runs in itself, are.
[[maybe_unused]] inline const bool kProgramRunsUnchecked = ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1) == 0;

}  // namespace vistrel::test
