#!/usr/bin/env bash
# A network camera through the real window: our PTP/IP camera peer on 127.0.0.1, reached by
# Camera > Network Camera... and its address; its moving picture shows, the zoom list moves its
# lens in millimetre steps, AE/AF presses and releases its focus button, a recording decodes
# whole, and the camera going away during a second recording disconnects the window with that
# file complete too; with "Reconnect when the camera returns" a third recording goes on in the
# next numbered file when the camera comes back. The address is kept for the next time.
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

# With "Reconnect when the camera returns" the window waits for the camera that went away (the
# status bar counts down) and, when it is back, records on into the next numbered file.
echo plug >&7
focus_window "$win"
open_capture_settings
keys alt+w Return     # the check box, then OK
sleep 0.5
focus_window "$win"
keys alt+c n
wait_window 'Network Camera' >/dev/null || fail "no network camera dialog for the third recording"
keys Return           # the kept address is offered first
sleep 3
check_live_picture "$win" "$preview_x" 0.1
sleep 1.2
focus_window "$win"
keys alt+s            # Start
sleep 2
echo unplug >&7
sleep 4
snap waiting.png
echo plug >&7
sleep 6               # a try every 2 s finds it, then 2 s of the continued recording
snap back.png
focus_window "$win"
keys alt+s            # Stop
sleep 2
third=$(ls -t ./*.avi | grep -v ' \[1\]\.avi$' | head -1)
continued=${third%.avi}' [1].avi'
[ -f "$continued" ] || fail "no continued recording beside $third: $(ls)"
check_avi "$third" 20
check_avi "$continued" 20

focus_window "$win"
keys alt+x            # Exit
wait_exit 15 || fail "the program did not end on Exit"
grep -q "network_cameras=127.0.0.1:$port:$port" "$XDG_CONFIG_HOME/vistrel.ini" ||
  fail "the address was not kept: $(cat "$XDG_CONFIG_HOME/vistrel.ini")"
grep -qx "reconnect=1" "$XDG_CONFIG_HOME/vistrel.ini" || fail "the reconnect setting was not kept"
echo quit >&7
exec 7>&-
echo "network camera: ok"
