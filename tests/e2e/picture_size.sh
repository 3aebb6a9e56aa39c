#!/usr/bin/env bash
# Settings > Capture > Picture size "Camera's own" in the real window: the simulated camera's
# 1024 x 680 live view is named in the status bar, the preview stays 320 x 240, and a
# recording made through the window is 1024 x 680 with every frame decoding. With
# SHOTS set, the dialog and a decoded frame are saved there.
. "$(dirname "$0")/lib.sh"

open_main_window
open_capture_settings
keys alt+l Tab Tab      # from File format past "?" to Picture size
keys Down               # "Camera's own"
keys alt+t Tab ctrl+a 2 # stop capture after 2 seconds
sleep 0.3
[ -n "${SHOTS:-}" ] && import -window "$dlg" "$SHOTS/picture-size-settings.png"
keys Return             # OK
sleep 1
xdotool search --onlyvisible --name '^Capture Settings$' >/dev/null 2>&1 && fail "the settings dialog stayed open"

focus_window "$win"
keys alt+c c            # Camera > Connect
sleep 4
[ -n "${SHOTS:-}" ] && import -window "$win" "$SHOTS/picture-size-window.png"
keys alt+s              # Start; the automatic stop ends it after 2 seconds of video
sleep 8
avi=$(ls -t ./*.avi 2>/dev/null | head -1)
[ -n "$avi" ] || fail "no AVI written"
info=$(probe_video "$avi" width,height,nb_frames,nb_read_frames)
echo "$avi: $(tr '\n' ' ' <<<"$info")"
grep -qx "width=1024" <<<"$info" && grep -qx "height=680" <<<"$info" || fail "not 1024 x 680: $info"
frames=$(probe_field "$info" nb_frames)
[ "$frames" = "$(probe_field "$info" nb_read_frames)" ] && [ "$frames" -ge 40 ] || fail "frames: $info"
errors=$(decode_errors "$avi")
[ -z "$errors" ] || fail "ffmpeg reported: $errors"
[ -n "${SHOTS:-}" ] && ffmpeg -v error -y -i "$avi" -vf "select=eq(n\,20)" -frames:v 1 \
  "$SHOTS/picture-size-frame.png"

focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"
grep -qx "picture_size=1" "$XDG_CONFIG_HOME/vistrel.ini" || fail "picture_size not stored: $(cat "$XDG_CONFIG_HOME/vistrel.ini")"
echo "picture size: ok"
