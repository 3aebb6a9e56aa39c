#!/usr/bin/env bash
# Runs the program's command line as a script would: recordings judged by ffprobe and
# ffmpeg, a clean stop on SIGINT, SIGTERM and SIGHUP, and bad arguments that must write nothing.
#   record_cli.sh <vistrel executable>
set -uo pipefail
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-cli-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY   # the command line must not need a display
failures=0
. "$(dirname "$0")/../support/media_probe.sh"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# judge FILE CODEC FRAMES RATE: what ffprobe (counting frames by decoding) and a full ffmpeg
# decode say about a recording.
judge() {
  local file=$1 codec=$2 frames=$3 rate=$4
  [ -f "$file" ] || { fail "$file missing"; return; }
  local info got_codec got_w got_h got_rate got_frames
  info=$(probe_video "$file" codec_name,width,height,nb_read_frames,avg_frame_rate)
  got_codec=$(probe_field "$info" codec_name) got_w=$(probe_field "$info" width) got_h=$(probe_field "$info" height)
  got_rate=$(probe_field "$info" avg_frame_rate) got_frames=$(probe_field "$info" nb_read_frames)
  [ "$got_codec" = "$codec" ] || fail "$file: codec $got_codec, want $codec"
  [ "${got_w}x${got_h}" = 320x240 ] || fail "$file: ${got_w}x${got_h}, want 320x240"
  [ "$got_frames" = "$frames" ] || fail "$file: $got_frames frames decoded, want $frames"
  awk -v r="$got_rate" -v want="$rate" 'BEGIN { split(r, p, "/"); exit !(p[2] > 0 && (p[1] / p[2] - want) ^ 2 < 0.01) }' ||
    fail "$file: rate $got_rate, want $rate"
  # The MPEG-4 stream keeps its own fixed time base, so ffmpeg warns about output timestamps
  # at other rates; those lines say nothing about the data.
  local errors
  errors=$(decode_errors "$file" -fps_mode passthrough | grep -v 'non monotonically increasing dts')
  [ -z "$errors" ] || fail "$file: ffmpeg decode reports: $errors"
}

# --- --list-cameras: the simulated camera, alone and last, one a line
out=$("$program" --list-cameras 2>"$work/err"); rc=$?
[ $rc -eq 0 ] || fail "--list-cameras exit $rc"
[ "$(tail -n 1 <<<"$out")" = "Vistrel Simulated Camera" ] || fail "--list-cameras printed: $out"
[ -s "$work/err" ] && fail "--list-cameras wrote to stderr: $(cat "$work/err")"

# --- internal encoder: 3 s at 30 fps, the file's path alone on stdout, the summary on stderr
mkdir -p "$work/internal"
out=$("$program" --record --seconds 3 --fps 30 --quality 4 --folder "$work/internal" --name take 2>"$work/err"); rc=$?
[ $rc -eq 0 ] || fail "internal recording exit $rc: $(cat "$work/err")"
[ "$out" = "$work/internal/take.avi" ] || fail "internal recording printed \"$out\""
grep -qx "AVI: 90 frames / ~3.0 sec" "$work/err" || fail "no summary line: $(cat "$work/err")"
judge "$work/internal/take.avi" mpeg4 90 30

# The same name again: the first file stays, the second gets a counter.
out=$("$program" --record --seconds 1 --fps 30 --folder "$work/internal" --name take 2>/dev/null)
[ "$out" = "$work/internal/take [1].avi" ] || fail "second recording printed \"$out\""
judge "$work/internal/take.avi" mpeg4 90 30

# --- an FFmpeg encoder with its own options, named by --output
mkdir -p "$work/mjpeg"
out=$("$program" --record --seconds 2 --fps 25 --encoder mjpeg --encoder-options "huffman=default" \
        --output "$work/mjpeg/clip.avi" 2>"$work/err"); rc=$?
[ $rc -eq 0 ] || fail "mjpeg recording exit $rc: $(cat "$work/err")"
[ "$out" = "$work/mjpeg/clip.avi" ] || fail "mjpeg recording printed \"$out\""
grep -qx "AVI: 50 frames / ~2.0 sec" "$work/err" || fail "no mjpeg summary: $(cat "$work/err")"
judge "$work/mjpeg/clip.avi" mjpeg 50 25

# --- SIGINT, SIGTERM and SIGHUP (a closed terminal) mid-recording: exit 0, a complete file with every frame counted
for signal in INT TERM HUP; do
  mkdir -p "$work/stop-$signal"
  "$program" --record --fps 20 --folder "$work/stop-$signal" --name cut >"$work/out" 2>"$work/err" &
  pid=$!
  # The signal once the status line counts a second's frames: a loaded machine (the sanitizers,
  # another scenario beside this one) may take longer to get there, but what it counted is kept.
  counted=0
  for _ in $(seq 200); do
    counted=$(sed -n 's/^[0-9]*:[0-9]*:[0-9]*  *\([0-9]*\) frames.*/\1/p' "$work/err" 2>/dev/null | tail -1)
    [ "${counted:-0}" -ge 20 ] && break
    sleep 0.1
  done
  kill -s "$signal" $pid
  wait $pid; rc=$?
  [ $rc -eq 0 ] || fail "SIG$signal: exit $rc: $(cat "$work/err")"
  frames=$(sed -n 's/^AVI: \([0-9]*\) frames.*/\1/p' "$work/err")
  [ "${counted:-0}" -ge 20 ] && [ -n "$frames" ] && [ "$frames" -ge "$counted" ] ||
    fail "SIG$signal: summary says \"$frames\" frames, the status line counted \"$counted\" before the signal"
  [ "$(cat "$work/out")" = "$work/stop-$signal/cut.avi" ] || fail "SIG$signal: printed $(cat "$work/out")"
  judge "$work/stop-$signal/cut.avi" mpeg4 "$frames" 20
done

# --- SIGUSR1 pauses and the next resumes: 3 s paused are not in the file, and --seconds counts
# recorded time only, so the file still holds exactly 4 s of video
mkdir -p "$work/pause"
start=$(date +%s.%N)
"$program" --record --fps 20 --seconds 4 --folder "$work/pause" --name paused >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do grep -q "frames" "$work/err" 2>/dev/null && break; sleep 0.1; done
kill -USR1 $pid
sleep 3
kill -USR1 $pid
wait $pid; rc=$?
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{print b - a}')
[ $rc -eq 0 ] || fail "SIGUSR1: exit $rc: $(cat "$work/err")"
grep -q "^vistrel: paused" "$work/err" && grep -q "^vistrel: resumed" "$work/err" ||
  fail "SIGUSR1: no pause and resume lines: $(cat "$work/err")"
awk -v t="$took" 'BEGIN{exit !(t > 6.5)}' || fail "SIGUSR1: the recording took only ${took}s: the pause did not hold"
judge "$work/pause/paused.avi" mpeg4 80 20
echo "SIGUSR1: 80 frames at 20 fps after ${took}s with 3 s paused"

# --- a name template whose subfolder is missing: the error line names the file and the reason
mkdir -p "$work/empty"
(cd "$work/empty" && "$program" --record --seconds 1 --folder "$work/empty" --name a/b >"$work/out" 2>"$work/err"); rc=$?
[ $rc -eq 3 ] || fail "missing template folder: exit $rc"
grep -q "^vistrel: .*: $work/empty/a/b.avi: No such file or directory\$" "$work/err" ||
  fail "missing template folder: no path and reason: $(cat "$work/err")"

# --- bad input: the right exit code, exactly one line on stderr, nothing on stdout, nothing written
mkdir -p "$work/empty" "$work/readonly"
touch "$work/plainfile"
chmod a-w "$work/readonly"
e="$work/empty"
cases=(
  "1|--frobnicate"
  "1|--record --bogus"
  "1|--record --fps 0 --folder $e"
  "1|--record --fps 1001 --folder $e"
  "1|--record --fps abc --folder $e"
  "1|--record --quality 7 --folder $e"
  "1|--record --quality -1 --folder $e"
  "1|--record --seconds 0 --folder $e"
  "1|--record --size 8192x16 --folder $e"
  "1|--record --countdown 0 --folder $e"
  "1|--record --folder"
  "1|--record --aeaf=1 --folder $e"
  "1|--record --output $e/a.avi --folder $e"
  "1|--record --encoder-options q=5 --folder $e"
  "1|--list-cameras --verbose"
  "3|--record --seconds 1 --folder $work/no/such/folder"
  "3|--record --seconds 1 --folder $work/plainfile"
  "3|--record --seconds 1 --output $work/plainfile/x.avi"
  "3|--record --seconds 1 --encoder no_such_encoder --folder $e"
  "3|--record --seconds 1 --encoder mjpeg --encoder-options no_such_option=1 --folder $e"
  "2|--record --seconds 1 --camera No-Such-Camera --folder $e"
  "2|--record --seconds 1 --camera 9 --folder $e"
)
# Root writes into a folder without write permission, so that case means something only for others.
[ "$(id -u)" -ne 0 ] && cases+=("3|--record --seconds 1 --folder $work/readonly")
for entry in "${cases[@]}"; do
  want=${entry%%|*} args=${entry#*|}
  # shellcheck disable=SC2086
  (cd "$e" && "$program" $args >"$work/out" 2>"$work/err"); rc=$?
  [ $rc -eq "$want" ] || fail "\"$args\": exit $rc, want $want"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "\"$args\": stderr is not one line: $(cat "$work/err")"
  grep -q "^vistrel: " "$work/err" || fail "\"$args\": stderr: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "\"$args\": wrote to stdout: $(cat "$work/out")"
  left=$(find "$e" "$work/readonly" -mindepth 1)
  [ -z "$left" ] || fail "\"$args\": left files: $left"
done

# The command line never writes the window's settings file.
[ -z "$(find "$HOME" -name '*.ini')" ] || fail "a settings file was written: $(find "$HOME" -name '*.ini')"

[ $failures -eq 0 ] && echo "all command-line checks passed"
exit $((failures > 0))
