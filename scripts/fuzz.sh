#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a fixed time on its seed corpus,
# as many at a time as there are cores.
#   scripts/fuzz.sh [SECONDS_PER_HARNESS] [HARNESS...]
# The corpus grows in build-fuzz/corpus/<harness> (the seeds under fuzz/corpus stay as they are);
# a finding is written as build-fuzz/findings/<harness>/crash-* and ends the script with 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}; shift || true
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=($(ls "$build"/bin | grep '^Fuzz'))

seed() {  # seed <harness> <corpus dir>: the committed seeds plus files the repository already has
  local name=$1 dir=$2
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$dir"/ 2>/dev/null || true
  case $name in
    FuzzLanguageFile) cp -n resources/lang/*.lng "$dir"/ ;;
  esac
}

run_harness() {  # run_harness <harness>: its lines are printed together once it has ended
  local name=$1 corpus="$build/corpus/$1" findings="$build/findings/$1" report
  mkdir -p "$corpus" "$findings"
  seed "$name" "$corpus"
  report="== $name: $seconds s"$'\n'
  if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 "$build/bin/$name" "$corpus" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" 2>"$build/$name.log"; then
    printf '%s!! %s found a fault; see %s and %s/\n%s\n' "$report" "$name" "$build/$name.log" "$findings" \
      "$(tail -30 "$build/$name.log")"
    return 1
  fi
  printf '%s%s\n' "$report" "$(grep -E '^#[0-9]+ *DONE|stat::number_of_executed_units|cov:' "$build/$name.log" | tail -2)"
}
export -f run_harness seed
export build seconds

# Each harness is one process on one core: as many run at once as there are cores.
printf '%s\n' "${harnesses[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_harness "$1"' _ {} || exit 1
