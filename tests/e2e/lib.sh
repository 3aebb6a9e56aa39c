# Helpers shared by the end-to-end scenarios. Each scenario runs in a fresh temporary
# folder with its own profile folder, so nothing of the user's is touched.
set -euo pipefail

program=$1
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
cd "$work"
pid=""

fail() { echo "FAIL: $*" >&2; [ -f "$work/program.log" ] && cat "$work/program.log" >&2; exit 1; }
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

start_program() {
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

# Screenshot of a window region: shot <file> <window> <x> <y> <w> <h> (window coordinates).
shot() {
  local file=$1 id=$2
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${5}x${6}+$((X + $3))+$((Y + $4))" +repage "$file"
}

# Mean and standard deviation of an image's brightness, 0..1.
brightness() { convert "$1" -colorspace Gray -format "%[fx:mean] %[fx:standard_deviation]" info:; }
