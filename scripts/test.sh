#!/usr/bin/env bash
# Installs what is missing, builds Vistrel twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the tests of both builds; a build without tests is
# packaged, installed and tried out as a Debian package. Then the threaded suites run under
# ThreadSanitizer and every input parser under its fuzzer for a short budget.
#
# The plain build runs every test. The sanitizer build runs every unit and command-line test,
# but of the window scenarios (label "window": the real window, each under an X server of its
# own, side by side) only the main walk-through and the crash recovery: the others go through
# the same code as the unit tests and would double the run's length under the sanitizers'
# slowdown. The code is checked against .clang-format first. Each stage's wall time is printed
# at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

stage_times=()
stage() {  # stage <name> <command>...: runs it and keeps its wall time
  local name=$1 started=$SECONDS; shift
  "$@"
  stage_times+=("$(printf '%-28s %5d s' "$name" $((SECONDS - started)))")
}

stage "format check" ./scripts/format-check.sh

# The builds share one compiler cache: the package build compiles mostly what the plain build
# did, and a second run on the same machine compiles only what changed.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# Every build here with line tables for debug information: the stack traces keep their files
# and lines, and the builds take a fifth less time.
export VISTREL_LINE_TABLES=ON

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

stage "plain build" build_tree build
stage "plain tests" run_tests build
stage "package" ./scripts/package-test.sh
stage "sanitizer build" build_tree build-asan -DVISTREL_SANITIZE=ON -DVISTREL_BENCH=OFF
stage "sanitizer tests" run_tests build-asan -LE '^window$'
stage "sanitizer window tests" run_tests build-asan -R '^e2e_(main_window|crash_recovery)$'
stage "thread sanitizer" ./scripts/tsan.sh 1
stage "fuzzers" ./scripts/fuzz.sh 20
printf '%s\n' "${stage_times[@]}"
echo "All tests passed in $SECONDS s."
