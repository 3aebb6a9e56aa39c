#!/usr/bin/env bash
# Sound in the real window: with a PulseAudio of its own and its 440 Hz sine source, the
# profile's source drives the level meter in the status bar as soon as the camera is
# connected, turning the source's volume down shortens the bar, Capture Settings
# lists the source by its description, and a recording made with Start carries the sound.
# Runs under its own Xvfb server (see CMakeLists.txt).
. "$(dirname "$0")/lib.sh"

export XDG_RUNTIME_DIR=$work/run HOME=$work
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-native-protocol-unix \
  -L "module-sine-source source_name=sine frequency=440" 2>"$work/pulse.log" &
server=$!
trap 'kill $server 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do "$program" --list-audio >"$work/sources" 2>/dev/null && break; sleep 0.1; done
grep -q '^sine' "$work/sources" || fail "no sine source: $(cat "$work/sources")"
description=$(sed -n 's/^sine\t//p' "$work/sources")

printf '[General]\nsound_source=sine\nstop_capture=1\nstop_capture_interval=2\n' >"$XDG_CONFIG_HOME/vistrel.ini"

# The meter: the right end of the status bar.
meter_shot() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  shot "$1" "$win" $((WIDTH - 90)) $((HEIGHT - 24)) 90 24
}

open_main_window
keys alt+c c            # Camera > Connect: the meter appears
sleep 2
meter_shot "$work/loud.png"
# The source hands over two seconds at a time: the softer sound reaches the meter within four.
pactl set-source-volume sine 25%
sleep 5
meter_shot "$work/soft.png"
[ -n "${SHOTS:-}" ] && cp "$work/loud.png" "$SHOTS/level-meter-loud.png" &&
  cp "$work/soft.png" "$SHOTS/level-meter-soft.png" && import -window "$win" "$SHOTS/main-window-sound.png"
moved=$(changed_pixels "$work/loud.png" "$work/soft.png")
[ "${moved:-0}" -gt 20 ] || fail "the level meter did not follow the volume ($moved pixels changed)"

open_capture_settings
keys alt+n              # the Sound choice
sleep 0.5
[ -n "${SHOTS:-}" ] && import -window root "$SHOTS/capture-settings-sound.png"
keys Escape
sleep 0.5

focus_window "$win"
keys alt+s              # Start; the automatic stop ends it after 2 seconds of video
sleep 6
avi=$(ls -t ./*.avi 2>/dev/null | head -1)
[ -n "$avi" ] || fail "no AVI written"
types=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$avi" | tr '\n' ' ')
[ "$types" = "video audio " ] || fail "$avi: streams '$types'"
ffmpeg -v error -i "$avi" -map 0:a -f null - || fail "$avi: the sound does not decode"
echo "sound_window: $description metered, $avi has $types"
