#!/usr/bin/env bash
# The real window with the large viewfinder and every aid on, from the simulated camera at its
# own size (1024 x 680), 30 fps, under an X server of its own:
#   1. the program's CPU while it only shows the picture (the camera and the viewfinder), as a
#      share of one core over PREVIEW seconds;
#   2. a recording of RECORD seconds made with every aid still on: the frames the file holds
#      against the ticks its length holds (every tick must be written), and the CPU meanwhile.
#
#   bench/viewfinder/window_load.sh <vistrel program> [PREVIEW seconds, default 30]
#                                   [RECORD seconds, default 60] [viewfinder WxH, default 1600x1000]
# Run it on a quiet machine; the figures are the program's own CPU time (user + system) read
# from /proc, so other load lengthens them only a little, but it can cost ticks.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
preview=${2:-30}
record=${3:-60}
view=${4:-1600x1000}

if [ -z "${DISPLAY:-}" ] || [ "${WINDOW_LOAD_INNER:-}" != 1 ]; then
  WINDOW_LOAD_INNER=1 exec bash "$here/../../tests/support/xvfb.sh" 2200x1200x24 \
    bash "$0" "$program" "$preview" "$record" "$view"
fi

work=$(mktemp -d)
trap 'kill -9 "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
cd "$work"
cat >"$XDG_CONFIG_HOME/vistrel.ini" <<INI
[General]
codec_fps=30
picture_size=1
aeaf_after_zoom=0
large_viewfinder=1
focus_peaking=1
zebras=1
histogram=1
grid=1
focus_score=1
magnifier=1
INI

window() {  # window TITLE: the id of the visible window with exactly this title
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "no window named $1" >&2
  return 1
}
click_into() {  # click_into WINDOW: focus it by a click near its bottom right, and by asking
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH - 8)) $((Y + HEIGHT - 30)) click 1
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  sleep 0.3
}
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.4; done; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
share_of_core() {  # share_of_core TICKS SECONDS: percent of one core
  awk -v t="$1" -v s="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN{printf "%.1f", 100 * t / hz / s}'
}

"$program" >"$work/program.log" 2>&1 &
pid=$!
win=$(window Vistrel)
vf=$(window "Vistrel Viewfinder")
xdotool windowmove "$vf" 0 0 windowsize "$vf" "${view%x*}" "${view#*x}"
xdotool windowmove "$win" 1700 0
sleep 1
click_into "$win"
keys alt+c c          # Camera > Connect
sleep 3
keys alt+a            # AE/AF: in focus, so peaking has edges to draw (a lost key would leave
sleep 4               # the camera blurring every picture: asked twice)
click_into "$win"
keys alt+a
sleep 4

before=$(cpu_ticks)
sleep "$preview"
shown=$(share_of_core $(($(cpu_ticks) - before)) "$preview")
echo "camera + large viewfinder ($view) with every aid, no recording: $shown% of one core"

click_into "$win"
before=$(cpu_ticks)
started=$(date +%s.%N)
keys alt+s            # Start
sleep "$record"
keys alt+s            # Stop
took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN{print b - a}')
recorded=$(share_of_core $(($(cpu_ticks) - before)) "$took")
sleep 3
avi=$(ls ./*.avi | head -1)
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$avi")
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$avi")
echo "recording at $size with every aid on: $frames frames in ${took%.*} s of Start to Stop" \
  "($(awk -v s="$took" 'BEGIN{printf "%d", s * 30}') ticks at 30 fps, less the keys' own delays)," \
  "$recorded% of one core"
click_into "$win"
keys alt+x
