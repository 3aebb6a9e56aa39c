#!/usr/bin/env bash
# The webcam from the network camera peer through the real libgphoto2, with a PipeWire of its own
# and GStreamer reading the node: the camera unplugged mid-read turns the node into the "No
# camera" card without losing the reader, and plugged in again (--reconnect) the scene comes back
# in the same read. Each frame's brightness is measured by ffmpeg's signalstats.
#   webcam_network_camera.sh <vistrel executable> <peer executable>
set -uo pipefail
program=$1
peer_program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-webcam-net-XXXXXX")
peer_pid="" pid="" reader=""
. "$(dirname "$0")/../support/pipewire.sh"
cleanup() {
  [ -n "$reader" ] && kill "$reader" 2>/dev/null
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  exec 7>&- 2>/dev/null
  [ -n "$peer_pid" ] && wait "$peer_pid" 2>/dev/null
  stop_pipewire
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  cat "$work/err" 2>/dev/null
  exit 1
}
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
unset DISPLAY WAYLAND_DISPLAY
start_pipewire "$work" || fail "PipeWire did not start: $(cat "$work/pipewire.log")"

mkfifo "$work/switches"
"$peer_program" --log "$work/peer.log" <"$work/switches" >"$work/port" 2>"$work/peer.err" &
peer_pid=$!
exec 7>"$work/switches"
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || fail "the peer did not start: $(cat "$work/peer.err")"

"$program" --webcam --reconnect --camera "ptpip:127.0.0.1:$port:$port" --size 320x240 --fps 15 \
  >/dev/null 2>"$work/err" &
pid=$!
wait_node vistrel || fail "no webcam node"
frames=300
timeout 120 gst-launch-1.0 -q pipewiresrc target-object=vistrel num-buffers=$frames \
  ! video/x-raw,format=I420,width=320,height=240 ! filesink location="$work/frames" >"$work/reader.log" 2>&1 &
reader=$!
frame_bytes=$((320 * 240 * 3 / 2))
read_so_far() { echo $(($(stat -c %s "$work/frames" 2>/dev/null || echo 0) / frame_bytes)); }
for _ in $(seq 1 300); do [ "$(read_so_far)" -ge 30 ] && break; sleep 0.1; done
[ "$(read_so_far)" -ge 30 ] || fail "the reader got no frames: $(cat "$work/reader.log")"
echo unplug >&7
for _ in $(seq 1 200); do grep -q "waiting up to" "$work/err" && break; sleep 0.1; done
grep -q "waiting up to" "$work/err" || fail "the program did not notice the unplug"
sleep 3
echo plug >&7
for _ in $(seq 1 600); do grep -q "is back" "$work/err" && break; sleep 0.1; done
grep -q "is back" "$work/err" || fail "the camera did not come back"
wait "$reader"; rc=$?
reader=""
[ $rc -eq 0 ] || fail "the reader ended with $rc: $(cat "$work/reader.log")"
kill -INT "$pid"
wait "$pid"; rc=$?
pid=""
[ $rc -eq 0 ] || fail "the webcam ended with $rc"

# The mean luma of each frame: the scene is bright, the card (dark grey, a line of text, on
# black bars) dark. The order must be scene, card, scene.
ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 320x240 -i "$work/frames" \
  -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG:file="$work/yavg" -f null - ||
  fail "ffmpeg could not read the frames"
read_count=$(grep -c YAVG "$work/yavg")
[ "$read_count" = $frames ] || fail "$read_count frames read, want $frames"
pattern=$(sed -n 's/.*YAVG=\([0-9.]*\).*/\1/p' "$work/yavg" |
  awk '{ c = $1 > 70 ? "S" : ($1 < 45 ? "C" : "?"); if (c != last) { printf "%s", c; last = c } }')
echo "frames by kind, in order (S scene, C card, ? neither): $pattern"
grep -q "SC.*S" <<<"$pattern" || fail "not scene, card, then scene again: $pattern"
echo "PASS: the network camera unplugged and back under one reader: scene, card, scene"
