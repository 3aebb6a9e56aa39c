#!/usr/bin/env bash
# A real camera's path through the real window: the project's test camera driver, loaded by
# libgphoto2 from CAMLIBS, is chosen in Camera > Connect; its moving picture shows, the zoom
# list moves its lens, AE/AF reaches it, a recording is decoded whole by ffmpeg, and pulling
# its plug during a second recording disconnects the window with that file complete too.
# Arguments: the program, the folder of the test camera driver. Screenshots go to $SHOTS
# when it is set.
. "$(dirname "$0")/lib.sh"
camlibs=$2

export HOME=$work/home CAMLIBS=$camlibs
panel=$work/camera
mkdir -p "$HOME" "$panel"
export VISTREL_GPHOTO_TEST_CAMERAS="Vistrel Test Camera=disk:$panel"
open_main_window

keys alt+c c
wait_window 'Communication setting' >/dev/null || fail "no camera selection dialog"
snap select.png
keys Return           # the test camera is listed first, before the simulated one
sleep 3
check_live_picture "$win" "$preview_x" 0.1
snap live.png

# Zoom: open the list and take the fifth position; the camera's driver logs what it was set to.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 286)) $((Y + 311)) click 1
sleep 0.5
keys Down Down Down Down Return
sleep 1
grep -qx "zoom=4" "$panel/actions.log" 2>/dev/null || fail "zoom did not reach the camera: $(cat "$panel/actions.log" 2>&1)"
focus_window "$win"
keys alt+a            # AE/AF
sleep 1
grep -qx "autofocusdrive=1" "$panel/actions.log" || fail "AE/AF did not reach the camera"
snap zoomed.png

record_take 4
first=$avi
check_avi "$first" 40

sleep 1.2             # the next file gets a name of its own
record_until_camera_gone "$first" c 'Communication setting' touch "$panel/unplugged"

focus_window "$win"
keys alt+x            # Exit
wait_exit 15 || fail "the program did not end on Exit"
grep -q "picture dropped" "$work/program.log" && fail "pictures were dropped: $(cat "$work/program.log")"
echo "real camera: ok"
