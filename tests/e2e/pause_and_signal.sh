#!/usr/bin/env bash
# Pause in the real window: the button reads Resume while paused and the paused seconds are not
# in the file. Then SIGTERM during the recording ends the window as Exit does: the file is closed
# (index present, no marker left, nothing to repair) and the profile keeps a value set in
# Capture Settings before the signal.
. "$(dirname "$0")/lib.sh"

fps=15
open_main_window
open_capture_settings
keys alt+s ctrl+a 1 5       # FPS: 15
keys Return
sleep 1
focus_window "$win"
keys alt+c c                # Camera > Connect
sleep 3

keys alt+s                  # Start
t0=$(date +%s.%N)
sleep 3
keys alt+p                  # Pause
t1=$(date +%s.%N)
sleep 1
shot resume.png "$win" 0 0 400 420
[ -n "${SHOTS:-}" ] && cp resume.png "$SHOTS/resume.png"
sleep 3
keys alt+r                  # Resume
t2=$(date +%s.%N)
sleep 3
avi=$(ls ./*.avi 2>/dev/null | head -1)
[ -n "$avi" ] || fail "no AVI while recording"
kill -TERM "$pid"
t3=$(date +%s.%N)
wait_exit 20 || fail "the window did not end on SIGTERM"

[ -f "./.${avi#./}.recording" ] && fail "the recording was left open: its marker is still there"
check_avi "$avi" 10
[ "$(tail -c $(( 8 + 16 * frames )) "$avi" | head -c 4)" = idx1 ] || fail "no index at the end"
# The unpaused time, from the key presses (each takes up to half a second to land).
read -r unpaused paused <<<"$(awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" 'BEGIN{print (b-a)+(d-c), c-b}')"
echo "frames $frames, unpaused ${unpaused}s, paused ${paused}s at $fps fps"
awk -v f="$frames" -v u="$unpaused" -v p="$paused" -v r=$fps \
  'BEGIN{exit !(f <= (u + 1) * r && f < (u + p) * r - 2 * r)}' || fail "$frames frames: the paused time was recorded"
profile=$XDG_CONFIG_HOME/vistrel.ini
grep -qx "codec_fps=$fps" "$profile" || fail "the setting made before the signal is lost: $(cat "$profile" 2>/dev/null)"
"$program" --repair "$avi" >repair.log 2>&1 && grep -q "already whole" repair.log ||
  fail "the file needs repair: $(cat repair.log)"
echo "pause and signal: ok ($avi, $frames frames; $(cat repair.log))"
