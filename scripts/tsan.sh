#!/usr/bin/env bash
# Builds the threaded parts' tests with ThreadSanitizer and runs each suite in shuffled order,
# several times over. Any report fails the run; the suppressions cover only libraries' own
# uninstrumented code (see tests/tsan.supp for the reason of each). The main window's tests are left out:
# Debian's Qt is not built with ThreadSanitizer, so every hand-over through its event queue
# (a queued repaint, a posted command) reads as a race.
#   scripts/tsan.sh [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-2}
build=build-tsan
suites=(camera_sdk_test camera_connection_test camera_viewfinder_test
        capture_engine_test capture_camera_test capture_graph_test
        xvid_encoder_test internal_encoder_test app_timer_test cli_record_test
        sound_capture_test capture_sound_rollover_test cli_stream_test)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TSAN=ON -DVISTREL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${suites[@]}" vistrel vistrel_languages

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
export QT_QPA_PLATFORM=offscreen
for suite in "${suites[@]}"; do
  echo "== $suite"
  (cd "$build/bin" && "./$suite" --gtest_shuffle --gtest_repeat="$repeats" --gtest_brief=1)
done
echo "ThreadSanitizer: no reports."
