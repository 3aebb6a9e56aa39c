#!/usr/bin/env bash
# Picture-to-sound sync over a long recording: a flash seen and a click heard at the same
# moment near the start, every few minutes and near the end, measured in the decoded AVI on
# both recording paths (the internal MPEG-4 one and FFmpeg's mjpeg).
#   av_sync_bench.sh <vistrel executable> [seconds, default 600]
set -euo pipefail
program=$1
seconds=${2:-600}
here=$(dirname "$0")
events="2 $((seconds / 3)) $((2 * seconds / 3)) $((seconds - 3))"
for encoder in internal mjpeg; do
  echo "== $encoder, $seconds s"
  extra=()
  [ "$encoder" = internal ] || extra=(--encoder "$encoder")
  # shellcheck disable=SC2086
  python3 "$here/../../tests/support/av_sync.py" "$program" "$seconds" $events --fps 30 "${extra[@]}" || true
done
