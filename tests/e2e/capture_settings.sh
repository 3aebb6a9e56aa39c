#!/usr/bin/env bash
# Settings > Capture in the real window: pick External, choose Motion JPEG with a key frame
# every 5 frames in the chooser, 15 fps and a 2-second automatic stop; record from the
# simulated camera; then the choice, read back from the profile by a second run, records
# the same way. Runs under its own Xvfb server (see CMakeLists.txt).
. "$(dirname "$0")/lib.sh"

# Records until the automatic stop and checks the newest AVI: Motion JPEG, 30 frames at 15/1.
record_and_check() {
  local win=$1
  focus_window "$win"
  keys alt+c c          # Camera > Connect
  sleep 3
  keys alt+s            # Start; the automatic stop ends it after 2 seconds of video
  sleep 5
  avi=$(ls -t ./*.avi 2>/dev/null | head -1)
  [ -n "$avi" ] || fail "no AVI written"
  info=$(probe_video "$avi" codec_name,r_frame_rate,nb_frames,nb_read_frames)
  echo "$info"
  grep -qx "codec_name=mjpeg" <<<"$info" || fail "not Motion JPEG: $info"
  grep -qx "r_frame_rate=15/1" <<<"$info" || fail "not 15 fps: $info"
  grep -qx "nb_frames=30" <<<"$info" && grep -qx "nb_read_frames=30" <<<"$info" || fail "not 30 frames: $info"
  errors=$(decode_errors "$avi")
  [ -z "$errors" ] || fail "ffmpeg reported: $errors"
}

open_main_window
open_capture_settings
[ -n "${SHOTS:-}" ] && import -window "$dlg" "$SHOTS/capture-settings.png"

keys alt+e              # External: no compressor yet, so the chooser opens
chooser=$(wait_window "Video Compression") || fail "the compressor chooser did not open"
xdotool type --delay 50 "MJPEG"
keys alt+k Tab ctrl+a 5
[ -n "${SHOTS:-}" ] && import -window "$chooser" "$SHOTS/compressor-chooser.png"
keys alt+o Return       # OK from the options field
sleep 1
xdotool search --onlyvisible --name '^Video Compression$' >/dev/null 2>&1 && fail "the chooser stayed open"
xdotool windowfocus --sync "$dlg"   # no window manager hands the focus back
sleep 0.3

keys alt+s ctrl+a 1 5   # FPS: 15
keys alt+t Tab ctrl+a 2 # stop capture after 2 seconds
keys Return             # OK
sleep 1
xdotool search --onlyvisible --name '^Capture Settings$' >/dev/null 2>&1 && fail "the settings dialog stayed open"

record_and_check "$win"
focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"

profile=$XDG_CONFIG_HOME/vistrel.ini
grep -qx "codec_type=1" "$profile" || fail "codec_type not stored: $(cat "$profile")"
grep -qx "avi_compessor_format=6D6A706567" "$profile" || fail "encoder name not stored: $(cat "$profile")"
grep -q "^avi_compessor_options=766964734D4A504705000000" "$profile" || fail "options record: $(grep options "$profile")"

# A second run reads the choice back and records the same way.
start_program
win=$(wait_window Vistrel) || fail "main window did not open again"
sleep 1
record_and_check "$win"
focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"
echo "capture settings: ok"
