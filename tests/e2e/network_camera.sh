#!/usr/bin/env bash
# A network camera through the real window: our PTP/IP camera peer on 127.0.0.1, reached by
# Camera > Network Camera... and its address; its moving picture shows, the zoom list moves its
# lens in millimetre steps, AE/AF presses and releases its focus button, a recording decodes
# whole, and the camera going away during a second recording disconnects the window with that
# file complete too. The address is kept for the next time.
# Arguments: the program, the peer. Screenshots go to $SHOTS when it is set.
. "$(dirname "$0")/lib.sh"
peer_program=$2

export HOME=$work/home
mkdir -p "$HOME"
mkfifo "$work/switches"
"$peer_program" --log "$work/peer.log" <"$work/switches" >"$work/port" 2>"$work/peer.err" &
exec 7>"$work/switches"
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || fail "the peer did not start: $(cat "$work/peer.err")"

open_main_window

keys alt+c n
wait_window 'Network Camera' >/dev/null || fail "no network camera dialog"
xdotool type --delay 50 "127.0.0.1:$port:$port"
sleep 0.5
snap address.png
keys Return
sleep 3
check_live_picture "$win" "$preview_x" 0.1
snap live.png

# Zoom: the sixth position is 29 mm; the library walks there one millimetre at a time.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 286)) $((Y + 311)) click 1
sleep 0.5
keys Down Down Down Down Down Return
sleep 2
grep -q "step up focal=29mm" "$work/peer.log" || fail "zoom did not reach the camera: $(tail -5 "$work/peer.log")"
focus_window "$win"
keys alt+a            # AE/AF
sleep 2
grep -q "autofocus press" "$work/peer.log" && grep -q "autofocus release" "$work/peer.log" ||
  fail "AE/AF did not press and release the focus button"
snap zoomed.png

record_take 4
first=$avi
check_avi "$first" 40

sleep 1.2             # the next file gets a name of its own
unplug_peer() { echo unplug >&7; }
record_until_camera_gone "$first" n 'Network Camera' unplug_peer

focus_window "$win"
keys alt+x            # Exit
wait_exit 15 || fail "the program did not end on Exit"
grep -q "network_cameras=127.0.0.1:$port:$port" "$XDG_CONFIG_HOME/vistrel.ini" ||
  fail "the address was not kept: $(cat "$XDG_CONFIG_HOME/vistrel.ini")"
echo quit >&7
exec 7>&-
echo "network camera: ok"
