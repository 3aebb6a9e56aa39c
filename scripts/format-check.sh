#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format (.clang-format) makes of
# it, and names the places. `scripts/format-check.sh --fix` formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/vistrel-format.log"; then
  grep ': error:' "${TMPDIR:-/tmp}/vistrel-format.log" | cut -d: -f1-2 | sort -u >&2
  echo "These places differ from .clang-format: scripts/format-check.sh --fix formats them." >&2
  exit 1
fi
