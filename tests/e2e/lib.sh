# Helpers shared by the end-to-end scenarios. Each scenario runs in a fresh temporary
# folder with its own profile folder, so nothing of the user's is touched.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/media_probe.sh"

program=$1
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
cd "$work"
pid=""

fail() { echo "FAIL: $*" >&2; [ -f "$work/program.log" ] && cat "$work/program.log" >&2; exit 1; }
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# Starts the program once the display answers (tests/support/xvfb.sh hands the display over
# once its server accepts connections; this check names a display that went away).
start_program() {
  local tries=0
  until xdpyinfo >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 50 ] || fail "the display $DISPLAY does not answer"
    sleep 0.2
  done
  "$program" >"$work/program.log" 2>&1 &
  pid=$!
}

# Waits for a top-level window with exactly this title; prints its id.
wait_window() {
  local title=$1 id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# Waits until the program has ended; fails after `seconds`.
wait_exit() {
  local seconds=$1
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; pid=""; return 0; }
    sleep 0.1
  done
  return 1
}

# Gives the window the keyboard focus by clicking into an empty spot near its bottom right.
focus_window() {
  local id=$1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH - 8)) $((Y + HEIGHT - 30)) click 1
  sleep 0.3
}

keys() { for k in "$@"; do xdotool key "$k"; sleep 0.4; done; }

# Starts the program and waits for its main window, focused; sets $win, its size in $WIDTH and
# $HEIGHT, and in $preview_x a left edge inside the live picture (window coordinates).
open_main_window() {
  start_program
  win=$(wait_window Vistrel) || fail "main window did not open"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$win")"
  preview_x=$(( (WIDTH - 320) / 2 + 60 ))
  focus_window "$win"
}

# Settings > Capture from the focused main window; sets $dlg.
open_capture_settings() {
  keys alt+e c
  dlg=$(wait_window "Capture Settings") || fail "Capture Settings did not open"
  sleep 0.5
}

# Screenshot of a window region: shot <file> <window> <x> <y> <w> <h> (window coordinates).
shot() {
  local file=$1 id=$2
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${5}x${6}+$((X + $3))+$((Y + $4))" +repage "$file"
}

# snap FILE: the whole screen into $SHOTS/FILE when a folder for screenshots is given.
snap() { [ -n "${SHOTS:-}" ] && import -window root "$SHOTS/$1" 2>/dev/null || true; }

# Mean and standard deviation of an image's brightness, 0..1.
brightness() { convert "$1" -colorspace Gray -format "%[fx:mean] %[fx:standard_deviation]" info:; }

# Pixels that differ between two pictures of the same region.
changed_pixels() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true; }

# check_live_picture WINDOW X LEAST_MEAN: the preview at X shows a picture (brighter than
# LEAST_MEAN, with detail) that moves within a second.
check_live_picture() {
  local win=$1 x=$2 least=$3 mean spread changed
  shot live1.png "$win" "$x" 60 200 120
  sleep 1
  shot live2.png "$win" "$x" 60 200 120
  read -r mean spread <<<"$(brightness live1.png)"
  awk "BEGIN{exit !($mean > $least && $spread > 0.05)}" || fail "no live picture (mean $mean, spread $spread)"
  changed=$(changed_pixels live1.png live2.png)
  [ "$changed" -gt 200 ] || fail "the picture does not move ($changed pixels changed)"
}

# record_take SECONDS: Start, SECONDS of recording, Stop; leaves the first AVI of the folder in
# $avi.
record_take() {
  keys alt+s            # Start
  sleep "$1"
  keys alt+s            # Stop
  sleep 2
  avi=$(ls ./*.avi 2>/dev/null | head -1)
  [ -n "$avi" ] || fail "no AVI written"
}

# record_until_camera_gone FIRST KEY TITLE UNPLUG...: Start a second recording, then the camera
# goes away (the command UNPLUG does it). The window must stay and disconnect on its own: Camera >
# KEY opens the dialog TITLE again only once it has (a loaded machine may take a while). The file
# cut by the loss must be whole. FIRST is the earlier recording, which is not looked at again.
record_until_camera_gone() {
  local first=$1 key=$2 title=$3 connected=1 second; shift 3
  keys alt+s            # Start again, then the camera goes away
  sleep 3
  "$@"
  sleep 2
  for _ in $(seq 1 10); do
    focus_window "$win"
    keys alt+c "$key"
    if wait_window "$title" >/dev/null; then connected=0; keys Escape; break; fi
  done
  snap camera-gone.png
  kill -0 "$pid" 2>/dev/null || fail "the program ended when the camera went away"
  [ "$connected" = 0 ] || fail "the window did not disconnect when the camera went away"
  sleep 1
  second=$(ls ./*.avi | grep -vx "$first" | head -1)
  [ -n "$second" ] || fail "no second AVI"
  check_avi "$second" 20
}

# check_avi FILE LEAST [CODEC]: the recording is 320 x 240 (in CODEC when one is named) with at
# least LEAST frames, and ffmpeg decodes every one of them without a word. Leaves the count in
# $frames.
check_avi() {
  local avi=$1 least=$2 codec=${3:-} info read_frames errors
  info=$(probe_video "$avi" codec_name,width,height,nb_frames,nb_read_frames)
  echo "$avi: $(tr '\n' ' ' <<<"$info")"
  [ -z "$codec" ] || grep -qx "codec_name=$codec" <<<"$info" || fail "not $codec: $info"
  grep -qx "width=320" <<<"$info" && grep -qx "height=240" <<<"$info" || fail "wrong size: $info"
  frames=$(probe_field "$info" nb_frames)
  read_frames=$(probe_field "$info" nb_read_frames)
  [ "$frames" -ge "$least" ] && [ "$frames" = "$read_frames" ] || fail "frame count $frames, decoded $read_frames"
  errors=$(decode_errors "$avi")
  [ -z "$errors" ] || fail "ffmpeg reported on $avi: $errors"
}
