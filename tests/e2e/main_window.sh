#!/usr/bin/env bash
# A newcomer's first run: the window opens, Camera > Connect shows the simulated camera's
# live picture, Start and Stop record an AVI that ffmpeg decodes, Exit saves the profile.
. "$(dirname "$0")/lib.sh"

start_program
win=$(wait_window Vistrel) || fail "main window did not open"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
preview_x=$(( (WIDTH - 320) / 2 + 60 ))

shot before.png "$win" "$preview_x" 60 200 120
read -r mean _ <<<"$(brightness before.png)"
awk "BEGIN{exit !($mean < 0.02)}" || fail "preview not black before connecting (mean $mean)"

focus_window "$win"
keys alt+c c          # Camera > Connect: one camera, so no selection dialog stays open
sleep 3
xdotool search --onlyvisible --name '^Communication setting$' >/dev/null 2>&1 && fail "selection dialog stayed open"
shot live1.png "$win" "$preview_x" 60 200 120
sleep 1
shot live2.png "$win" "$preview_x" 60 200 120
read -r mean spread <<<"$(brightness live1.png)"
awk "BEGIN{exit !($mean > 0.15 && $spread > 0.05)}" || fail "no live picture (mean $mean, spread $spread)"
changed=$(compare -metric AE live1.png live2.png null: 2>&1 || true)
[ "${changed%% *}" -gt 200 ] || fail "the picture does not move ($changed pixels changed)"

keys alt+s            # Start
sleep 4
keys alt+s            # Stop
sleep 2
avi=$(ls ./*.avi 2>/dev/null | head -1)
[ -n "$avi" ] || fail "no AVI written"
info=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,width,height,nb_frames,nb_read_frames -of default=nw=1 "$avi")
echo "$info"
grep -qx "codec_name=mpeg4" <<<"$info" || fail "not MPEG-4: $info"
grep -qx "width=320" <<<"$info" && grep -qx "height=240" <<<"$info" || fail "wrong size: $info"
frames=$(sed -n 's/^nb_frames=//p' <<<"$info")
read_frames=$(sed -n 's/^nb_read_frames=//p' <<<"$info")
[ "$frames" -ge 48 ] && [ "$frames" = "$read_frames" ] || fail "frame count $frames, decoded $read_frames"
errors=$(ffmpeg -v error -i "$avi" -f null - 2>&1)
[ -z "$errors" ] || fail "ffmpeg reported: $errors"

focus_window "$win"
keys alt+x            # Exit: disconnects, then the program ends
wait_exit 15 || fail "the program did not end on Exit"

profile=$XDG_CONFIG_HOME/vistrel.ini
[ -f "$profile" ] || fail "no profile written: $(ls -R "$XDG_CONFIG_HOME")"
for key in auto_aeaf aeaf_interval codec_fps codec_quality pause_before_capture pause_interval \
  stop_capture_interval stop_capture beep aeaf_on_start_capture aeaf_after_zoom frame_size_stats \
  frames_compensation mark_artificial_frames priority codec_type output_folder file_format \
  avi_compessor_options avi_compessor_params avi_compessor_format Language; do
  grep -q "^$key=" "$profile" || fail "profile lacks $key"
done
grep -qx "avi_compessor_options=$(printf '0%.0s' $(seq 1 88))" "$profile" || fail "options not 88 zeros"
echo "main window: ok ($frames frames)"
