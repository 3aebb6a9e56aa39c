#!/usr/bin/env bash
# A newcomer's first run: the window opens, Camera > Connect shows the simulated camera's
# live picture, Start and Stop record an AVI that ffmpeg decodes, Exit saves the profile.
. "$(dirname "$0")/lib.sh"

open_main_window

shot before.png "$win" "$preview_x" 60 200 120
read -r mean _ <<<"$(brightness before.png)"
awk "BEGIN{exit !($mean < 0.02)}" || fail "preview not black before connecting (mean $mean)"

focus_window "$win"
keys alt+c c          # Camera > Connect: one camera, so no selection dialog stays open
sleep 3
xdotool search --onlyvisible --name '^Communication setting$' >/dev/null 2>&1 && fail "selection dialog stayed open"
check_live_picture "$win" "$preview_x" 0.15

record_take 4
check_avi "$avi" 48 mpeg4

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
