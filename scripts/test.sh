#!/usr/bin/env bash
# Installs what is missing, builds Vistrel twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test of both builds; a build without tests is
# packaged, installed and tried out as a Debian package. Then the threaded suites run under
# ThreadSanitizer and every input parser under its fuzzer for a short budget.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

run_suite build
./scripts/package-test.sh
run_suite build-asan -DVISTREL_SANITIZE=ON -DVISTREL_BENCH=OFF
./scripts/tsan.sh 2
./scripts/fuzz.sh 20
echo "All tests passed."
