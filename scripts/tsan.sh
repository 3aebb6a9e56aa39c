#!/usr/bin/env bash
# Builds the threaded parts' tests with ThreadSanitizer and runs each suite in shuffled order,
# REPEATS times over, LANES suites at a time (the longest first; each uses about a core). Any
# report fails the run; the suppressions cover only libraries' own uninstrumented code (see
# tests/tsan.supp for the reason of each). The main window's tests are left out: Debian's Qt
# is not built with ThreadSanitizer, so every hand-over through its event queue (a queued
# repaint, a posted command) reads as a race.
#   scripts/tsan.sh [REPEATS, default 2] [LANES, default the number of cores]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-2}
lanes=${2:-$(nproc)}
build=build-tsan
# The longest first, so that the lanes end close together.
suites=(cli_stream_test capture_engine_test capture_camera_test camera_sdk_test
        camera_viewfinder_test xvid_encoder_test capture_sound_rollover_test camera_connection_test
        cli_record_test sound_capture_test internal_encoder_test app_timer_test capture_graph_test)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TSAN=ON -DVISTREL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${suites[@]}" vistrel vistrel_languages

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
export QT_QPA_PLATFORM=offscreen
export build repeats
run_suite() {  # run_suite SUITE: its output is shown whole when it fails
  local log=$build/$1.tsan.log
  if (cd "$build/bin" && "./$1" --gtest_shuffle --gtest_repeat="$repeats" --gtest_brief=1) >"$log" 2>&1; then
    echo "== $1: no reports"
  else
    echo "!! $1 failed:"
    cat "$log"
    return 1
  fi
}
export -f run_suite
printf '%s\n' "${suites[@]}" | xargs -P "$lanes" -I{} bash -c 'run_suite "$1"' _ {}
echo "ThreadSanitizer: no reports."
