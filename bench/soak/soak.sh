#!/usr/bin/env bash
# Soak run (not a test): a long recording from the network camera peer through the real
# libgphoto2, with the camera unplugged every few minutes and plugged in again a few seconds
# later, and --reconnect on. It prints every file with its decoded frame count and whether
# ffmpeg decodes it without a word, the frames recorded against the ticks the recording time
# allows, the program's resident memory at the start and at the end, and how often the camera
# was connected again and live view restarted. After each return of the camera it prints the
# resident memory, and at the end how far it moved from its level after the first return.
#
#   bench/soak/soak.sh PROGRAM PEER [MINUTES] [UNPLUG_EVERY_SECONDS] [AWAY_SECONDS] [FPS] [RECONNECTS]
#
# PROGRAM is build/bin/vistrel, PEER build/bin/vistrel_ptpip_peer (built with the tests).
# Defaults: 30 minutes of video, an unplug every 300 s, 3 s away, 30 fps, no limit of returns.
# With RECONNECTS the recording is stopped once the camera has come back that often, e.g. the
# memory over 100 returns: soak.sh PROGRAM PEER 30 8 1 30 100
set -uo pipefail
program=$1 peer_program=$2
minutes=${3:-30} every=${4:-300} away=${5:-3} fps=${6:-30} reconnects=${7:-0}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/media_probe.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-soak-XXXXXX")
peer_pid="" record_pid=""
cleanup() {
  [ -n "$record_pid" ] && kill "$record_pid" 2>/dev/null
  exec 7>&- 2>/dev/null
  [ -n "$peer_pid" ] && wait "$peer_pid" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY

mkfifo "$work/switches"
"$peer_program" <"$work/switches" >"$work/port" 2>"$work/peer.err" &
peer_pid=$!
exec 7>"$work/switches"
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || { echo "the peer did not start: $(cat "$work/peer.err")"; exit 1; }

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
returns() { grep -c 'is back' "$work/err"; }
# Waits up to 70 s for the camera's return number $1, then lets live view settle for 2 s.
await_return() {
  for _ in $(seq 1 350); do
    [ "$(returns)" -ge "$1" ] && { sleep 2; return 0; }
    kill -0 "$record_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# Every line the program writes on stderr, stamped with the seconds since the start.
started=$(date +%s.%N)
since_start() { awk -v now="$(date +%s.%N)" -v t0="$started" 'BEGIN { printf "%.1f", now - t0 }'; }
stamp() { while IFS= read -r line; do printf '%s %s\n' "$(since_start)" "$line"; done; }

seconds=$((minutes * 60))
"$program" --record --reconnect --camera "ptpip:127.0.0.1:$port:$port" --seconds "$seconds" --fps "$fps" \
  --folder "$work" --name soak >"$work/files" 2> >(stamp >"$work/err") &
record_pid=$!

sleep 10
rss_start=$(rss_kb "$record_pid")
rss_max=$rss_start rss_end=$rss_start
unplugs=0 next_unplug=$every rss_first_return="" rss_return_max=0
for ((t = 10; ; t += 5)); do
  kill -0 "$record_pid" 2>/dev/null || break
  if [ "$t" -ge "$next_unplug" ]; then
    echo unplug >&7
    sleep "$away"
    echo plug >&7
    unplugs=$((unplugs + 1))
    if await_return "$unplugs"; then
      rss=$(rss_kb "$record_pid")
      [ -z "$rss_first_return" ] && rss_first_return=$rss
      [ "$rss" -gt "$rss_return_max" ] && rss_return_max=$rss
      echo "return $unplugs: RSS $rss kB ($((rss - rss_first_return)) kB from the first return)"
    else
      echo "return $unplugs: the camera did not come back"
    fi
    if [ "$reconnects" -gt 0 ] && [ "$unplugs" -ge "$reconnects" ]; then
      kill -TERM "$record_pid"
      break
    fi
    next_unplug=$((t + every))
  fi
  sleep 5
  rss=$(rss_kb "$record_pid")
  if [ -n "$rss" ]; then
    rss_end=$rss
    [ "$rss" -gt "$rss_max" ] && rss_max=$rss
  fi
done
wait "$record_pid"; rc=$?
record_pid=""
wall=$(since_start)
sleep 1  # the stamping reader's last lines

echo "exit code $rc after ${wall%.*} s of wall time; $unplugs unplugs of ${away} s"
ticks=$(sed -n 's/^[0-9.]* AVI: \([0-9]*\) frames.*/\1/p' "$work/err" | tail -1)
allowed=$((seconds * fps))
echo "summary: ${ticks:-none} frames recorded; the recording time allows $allowed ($minutes min at $fps fps)"
decoded=0 whole=0 count=0
while IFS= read -r -u 3 file; do
  [ -n "$file" ] || continue
  count=$((count + 1))
  frames=$(probe_field "$(probe_video "$file" nb_read_frames)" nb_read_frames)
  errors=$(decode_errors "$file" | grep -v 'non monotonically increasing dts' | head -3)
  if [ -z "$errors" ]; then whole=$((whole + 1)); state=whole; else state="decode errors: $errors"; fi
  echo "  $(basename "$file"): $frames frames decoded, $state"
  decoded=$((decoded + ${frames:-0}))
done 3<"$work/files"
echo "files: $count, whole: $whole, frames decoded in all: $decoded"
gone=$(grep -c 'went away; waiting' "$work/err")
back=$(grep -c 'is back' "$work/err")
restarts=$(grep -c 'live view started again' "$work/err")
echo "camera gone $gone times, connected again $back times; live view restarted $restarts times"
away_total=0
while read -r went; do
  came=$(awk -v w="$went" '$0 ~ /is back/ && $1 >= w {print $1; exit}' "$work/err")
  [ -n "$came" ] && away_total=$(awk -v a="$away_total" -v c="$came" -v w="$went" 'BEGIN { printf "%.1f", a + c - w }')
done < <(awk '/went away; waiting/ {print $1}' "$work/err")
echo "time without a camera (gone to back): ${away_total} s"
echo "RSS: ${rss_start} kB at 10 s, ${rss_end} kB at the end, ${rss_max} kB at most"
[ -n "$rss_first_return" ] &&
  echo "RSS after the returns: ${rss_first_return} kB after the first, ${rss_return_max} kB at most" \
    "($((rss_return_max - rss_first_return)) kB above the first)"
