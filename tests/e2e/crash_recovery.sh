#!/usr/bin/env bash
# A recording ended by kill -9: the next start makes the file whole, names it and the frames it
# kept, and the file plays to its end. A marker whose recording is gone is reported at one
# start and never again.
. "$(dirname "$0")/lib.sh"

start_program
win=$(wait_window Vistrel) || fail "main window did not open"
sleep 1
focus_window "$win"
keys alt+c c          # Camera > Connect
sleep 3
keys alt+s            # Start
sleep 5
avi=$(ls ./*.avi 2>/dev/null | head -1)
[ -n "$avi" ] || fail "no AVI while recording"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
[ -f "./.${avi#./}.recording" ] || fail "no marker beside the cut recording: $(ls -a)"
[ "$(probe_format "$avi")" = avi ] || fail "the cut file is not read as AVI"

start_program
box=$(wait_window "Recording repaired") || fail "no message about the repaired recording"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$box")"
import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage repaired.png
[ -n "${SHOTS:-}" ] && cp repaired.png "$SHOTS/"
keys Return         # OK
sleep 1

[ -f "./.${avi#./}.recording" ] && fail "the marker is still there"
check_avi "$avi" 100
# The index closes the file: "idx1", its size, one 16-byte entry per frame.
[ "$(tail -c $(( 8 + 16 * frames )) "$avi" | head -c 4)" = idx1 ] || fail "no index at the end"
if [ -n "${SHOTS:-}" ]; then
  ffmpeg -v error -sseof -0.3 -i "$avi" -frames:v 1 "$SHOTS/last-frame.png"
fi
win=$(wait_window Vistrel) || fail "main window gone"
focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"

# The recording of this marker was deleted: one error box, then the marker is gone.
echo 4242 >./.deleted.avi.recording
start_program
box=$(wait_window Error) || fail "no message about the recording that cannot be repaired"
keys Return
[ -e ./.deleted.avi.recording ] && fail "the marker of the deleted recording is still there"
[ -e ./deleted.avi.unrepaired.txt ] && fail "a note for a file that does not exist"
win=$(wait_window Vistrel) || fail "main window gone"
focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"
start_program
win=$(wait_window Vistrel) || fail "main window did not open the second time"
sleep 3
xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 && fail "the error box came again at the second start"
focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"
echo "crash recovery: ok ($avi, $frames frames; the deleted recording reported once)"
