#!/usr/bin/env bash
# The command line against the network camera peer, through the real libgphoto2: a recording
# judged by ffprobe and ffmpeg, a camera that goes away during a recording (a whole file,
# exit 2), the same with --reconnect and the camera plugged in again (two files; a time-lapse too), a camera that
# is not there (exit 2, fast), and a closed standard output (an error, not death by SIGPIPE).
#   network_camera_cli.sh <vistrel executable> <peer executable>
set -uo pipefail
program=$1
peer_program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-net-XXXXXX")
peer_pid=""
cleanup() {
  exec 7>&- 2>/dev/null
  [ -n "$peer_pid" ] && wait "$peer_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY
failures=0
. "$(dirname "$0")/../support/media_probe.sh"
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The peer takes its switches on a pipe kept open on descriptor 7; it prints its port.
mkfifo "$work/switches"
"$peer_program" --log "$work/peer.log" <"$work/switches" >"$work/port" 2>"$work/peer.err" &
peer_pid=$!
exec 7>"$work/switches"
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || { echo "FAIL: the peer did not start: $(cat "$work/peer.err")"; exit 1; }
camera="ptpip:127.0.0.1:$port:$port"

# decodes_whole FILE FRAMES: ffprobe counts FRAMES by decoding, and ffmpeg decodes without errors.
decodes_whole() {
  local file=$1 frames=$2 info got
  [ -f "$file" ] || { fail "$file missing"; return; }
  info=$(probe_video "$file" codec_name,width,height,nb_read_frames)
  got=$(probe_field "$info" nb_read_frames)
  [ "$got" = "$frames" ] || fail "$file: $got frames decoded, want $frames"
  [ "$(probe_field "$info" width)x$(probe_field "$info" height)" = 320x240 ] || fail "$file: not 320x240: $info"
  local errors
  errors=$(decode_errors "$file" -fps_mode passthrough | grep -v 'non monotonically increasing dts')
  [ -z "$errors" ] || fail "$file: ffmpeg decode reports: $errors"
}

# sum_decoded FILE...: each file decodes whole with some frames; their frames summed in $sum.
sum_decoded() {
  local file count
  sum=0
  for file in "$@"; do
    count=$(probe_field "$(probe_video "$file" nb_read_frames)" nb_read_frames)
    [ -n "$count" ] && [ "$count" -gt 0 ] || { fail "$file: no frames decoded"; continue; }
    decodes_whole "$file" "$count"
    sum=$((sum + count))
  done
}

# ends_within PID TENTHS WHAT: PID's exit code once it ends; when it has not ended within TENTHS
# tenths of a second, a failure, and it is killed.
ends_within() {
  local pid=$1 tenths=$2 what=$3
  for _ in $(seq 1 "$tenths"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$what did not end"
    kill -9 "$pid"
  fi
  wait "$pid"
}

# away_for_a_try: the camera unplugged while --reconnect is on; once the program says it waits,
# it stays away over one try, then is plugged in again.
away_for_a_try() {
  echo unplug >&7
  for _ in $(seq 1 100); do grep -q "waiting up to" "$work/err" && break; sleep 0.1; done
  grep -q "waiting up to 60 s" "$work/err" || fail "no line says it waits for the camera: $(cat "$work/err")"
  sleep 2.5
  echo plug >&7
}

# --- 5 s at 30 fps from the network camera
out=$("$program" --record --camera "$camera" --seconds 5 --fps 30 --folder "$work" --name net 2>"$work/err"); rc=$?
[ $rc -eq 0 ] || fail "recording exit $rc: $(cat "$work/err")"
[ "$out" = "$work/net.avi" ] || fail "recording printed \"$out\""
decodes_whole "$work/net.avi" 150
grep -q "GetObject live view" "$work/peer.log" || fail "the peer sent no live view"

# --- unplugged during a recording: the file ends whole, exit 2, one line says why
"$program" --record --camera "$camera" --seconds 60 --fps 30 --folder "$work" --name cut >"$work/out" 2>"$work/err" &
record_pid=$!
for _ in $(seq 1 100); do grep -q "frames" "$work/err" && break; sleep 0.1; done
sleep 1
echo unplug >&7
ends_within $record_pid 300 "the recording after the unplug"; rc=$?
echo plug >&7
[ $rc -eq 2 ] || fail "unplug during a recording: exit $rc, want 2: $(cat "$work/err")"
grep -q "went away" "$work/err" || fail "no line says the camera went away: $(cat "$work/err")"
[ "$(cat "$work/out")" = "$work/cut.avi" ] || fail "unplugged recording printed \"$(cat "$work/out")\""
frames=$(sed -n 's/^AVI: \([0-9]*\) frames.*/\1/p' "$work/err")
[ -n "$frames" ] && [ "$frames" -gt 0 ] || fail "no summary after the unplug: $(cat "$work/err")"
decodes_whole "$work/cut.avi" "$frames"

# --- with --reconnect the camera is looked for again: unplugged and plugged in again, the
# recording goes on in the next numbered file, and --seconds counts both files
"$program" --record --reconnect --camera "$camera" --seconds 4 --fps 30 --folder "$work" --name again \
  >"$work/out" 2>"$work/err" &
record_pid=$!
for _ in $(seq 1 100); do grep -q "frames" "$work/err" && break; sleep 0.1; done
sleep 1
away_for_a_try
ends_within $record_pid 600 "the reconnected recording"; rc=$?
[ $rc -eq 0 ] || fail "reconnect: exit $rc, want 0: $(cat "$work/err")"
grep -q "is back" "$work/err" || fail "no line says the camera is back: $(cat "$work/err")"
printf '%s\n' "$work/again.avi" "$work/again [1].avi" | cmp -s - "$work/out" ||
  fail "reconnect printed \"$(cat "$work/out")\", want two files"
total=$(sed -n 's/^AVI: \([0-9]*\) frames.*/\1/p' "$work/err")
[ "$total" = 120 ] || fail "reconnect: summary of $total frames, want 120: $(cat "$work/err")"
sum_decoded "$work/again.avi" "$work/again [1].avi"
[ "$sum" = "$total" ] || fail "reconnect: $sum frames decoded in the two files, summary says $total"

# --- a time-lapse (one frame a second, played at 10 fps) goes on in the next numbered file too,
# and its automatic stop counts the video seconds of both files
"$program" --record --reconnect --interval 1 --camera "$camera" --seconds 1 --fps 10 --folder "$work" \
  --name lapse >"$work/out" 2>"$work/err" &
record_pid=$!
for _ in $(seq 1 100); do grep -q "frames" "$work/err" && break; sleep 0.1; done
sleep 3
away_for_a_try
ends_within $record_pid 600 "the reconnected time-lapse"; rc=$?
[ $rc -eq 0 ] || fail "time-lapse reconnect: exit $rc, want 0: $(cat "$work/err")"
printf '%s\n' "$work/lapse.avi" "$work/lapse [1].avi" | cmp -s - "$work/out" ||
  fail "time-lapse reconnect printed \"$(cat "$work/out")\", want two files"
sum_decoded "$work/lapse.avi" "$work/lapse [1].avi"
[ "$sum" = 10 ] || fail "time-lapse reconnect: $sum frames in the two files, want 10: $(cat "$work/err")"

# --- a stream with --reconnect waits for the camera as a recording does and goes on: one
# whole y4m stream of the run's length, exit 0
"$program" --stream --reconnect --camera "$camera" --seconds 4 --fps 30 >"$work/stream.y4m" 2>"$work/err" &
stream_pid=$!
for _ in $(seq 1 100); do [ -s "$work/stream.y4m" ] && break; sleep 0.1; done
sleep 1
away_for_a_try
ends_within $stream_pid 600 "the reconnected stream"; rc=$?
[ $rc -eq 0 ] || fail "stream reconnect: exit $rc, want 0: $(cat "$work/err")"
grep -q "is back; the stream goes on" "$work/err" || fail "no line says the stream goes on: $(cat "$work/err")"
streamed=$(sed -n 's/.*stream ended: \([0-9]*\) frames.*/\1/p' "$work/err")
# frames a starved writer thread could not pass on in time are dropped and named, never lost unsaid
dropped=$(sed -n 's/.*stream ended: .*, \([0-9]*\) dropped.*/\1/p' "$work/err")
count=$(probe_field "$(probe_video "$work/stream.y4m" nb_read_frames)" nb_read_frames)
[ -n "$streamed" ] && [ $((streamed + ${dropped:-0})) = 120 ] && [ "$count" = "$streamed" ] ||
  fail "stream reconnect: $count frames decoded, $streamed reported (${dropped:-0} dropped), want 120: $(cat "$work/err")"

# --- a camera that answers but sends no live view: exit 2 a few seconds after it answered
echo stop-pictures >&7
started=$(date +%s%N)
"$program" --record --camera "$camera" --seconds 5 --folder "$work" --name blind >"$work/out" 2>"$work/err"; rc=$?
took=$((($(date +%s%N) - started) / 1000000))
echo send-pictures >&7
echo "no live view: exit $rc after $took ms"
[ $rc -eq 2 ] || fail "no live view: exit $rc, want 2: $(cat "$work/err")"
grep -q "sends no live view" "$work/err" || fail "no live view not said: $(cat "$work/err")"
[ "$took" -lt 20000 ] || fail "no live view: took $took ms"
[ -s "$work/out" ] && fail "no live view: printed a file"

# --- standard output closed before the file's name is printed: an error line and exit 3
"$program" --record --camera "$camera" --seconds 1 --fps 10 --folder "$work" --name closed 2>"$work/err" | true
rc=${PIPESTATUS[0]}
[ $rc -eq 3 ] || fail "closed stdout: exit $rc, want 3: $(cat "$work/err")"
grep -q "standard output" "$work/err" || fail "closed stdout not reported: $(cat "$work/err")"

# --- the camera is gone, or the address is not one: exit 2 at once, one line of ours. About
# 1.5 s on an idle machine (most of it libgphoto2 loading its driver lists); the bound here is
# loose, for a loaded one.
echo quit >&7
exec 7>&-
wait "$peer_pid"
peer_pid=""
for address in "$camera" "ptpip:127.0.0.300"; do
  started=$(date +%s%N)
  "$program" --record --camera "$address" --seconds 5 --folder "$work" --name none >"$work/out" 2>"$work/err"; rc=$?
  took=$((($(date +%s%N) - started) / 1000000))
  [ $rc -eq 2 ] || fail "$address: exit $rc, want 2"
  [ "$took" -lt 15000 ] || fail "$address: took $took ms"
  [ "$(grep -c '^vistrel: ' "$work/err")" = 1 ] || fail "$address: want one line of ours: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$address: printed a file"
done
ls "$work"/none*.avi >/dev/null 2>&1 && fail "a failed connect left a file"

if [ $failures -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed ($failures checks)"
exit 1
