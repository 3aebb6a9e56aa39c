#!/usr/bin/env bash
# Runs one scenario script under an X server of its own with the colour depth it needs.
set -euo pipefail
# An optional third argument gives the depth; otherwise 8 for the colour-depth check, else 24.
scenario=$1 program=$2
here=$(cd "$(dirname "$0")" && pwd)
depth=24
[ "$scenario" = colour_depth ] && depth=8
depth=${3:-$depth}
exec bash "$here/../support/xvfb.sh" "1024x768x$depth" bash "$here/$scenario.sh" "$program"
