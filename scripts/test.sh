#!/usr/bin/env bash
# Installs what is missing, builds Vistrel twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the tests of both builds; a build without tests is
# packaged, installed and tried out as a Debian package. Then the threaded suites run under
# ThreadSanitizer and every input parser under its fuzzer for a short budget.
#
# The plain build runs every test. The sanitizer build runs every unit and command-line test,
# but of the window scenarios (label "window": the real window under Xvfb, one at a time, each
# owning the machine's time) only the main walk-through and the crash recovery: the others go
# through the same code as the unit tests and would double the run's length under the
# sanitizers' slowdown.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

# The builds share one compiler cache: the package build compiles mostly what the plain build
# did, and a second run on the same machine compiles only what changed.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

jobs=$(nproc)
build_tree() {  # build_tree <folder> <cmake option>...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$jobs"
}
run_tests() {  # run_tests <folder> <ctest selection>...
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
}

build_tree build
run_tests build
./scripts/package-test.sh
build_tree build-asan -DVISTREL_SANITIZE=ON -DVISTREL_BENCH=OFF
run_tests build-asan -LE '^window$'
run_tests build-asan -R '^e2e_(main_window|crash_recovery)$'
./scripts/tsan.sh 2
./scripts/fuzz.sh 20
echo "All tests passed."
