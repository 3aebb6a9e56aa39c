#!/usr/bin/env bash
# MP4 and Matroska from the real window: File type MP4 in Capture Settings, a recording ended by
# kill -9 that the next start makes whole (index in front, every packet readable by ffprobe and
# GStreamer), then a timed recording of 2 seconds at 15 fps: 30 H.264 frames, index in front, no
# marker left; then Matroska with sound from a PulseAudio of the test's own: H.264 and Opus, the
# sound as long as the pictures within a frame.
. "$(dirname "$0")/lib.sh"

# GStreamer's count of the file's video frames.
gst_frames() {
  gst-launch-1.0 -v filesrc location="$1" ! qtdemux name=d d.video_0 ! fakesink silent=false 2>&1 |
    grep -c 'last-message = chain' || true
}

# check_mp4 FILE [FRAMES]: plain H.264 MP4 of 320 x 240, index in front, ffprobe and GStreamer
# read the same frames (FRAMES when given), ffmpeg decodes them without a word, no marker beside it.
check_mp4() {
  local file=$1 want=${2:-} info errors
  info=$(probe_video "$file" codec_name,width,height,nb_read_frames,avg_frame_rate)
  echo "$file: $(tr '\n' ' ' <<<"$info") boxes: $(mp4_boxes "$file")"
  grep -qx "codec_name=h264" <<<"$info" || fail "$file is not H.264: $info"
  grep -qx "width=320" <<<"$info" && grep -qx "height=240" <<<"$info" || fail "$file: wrong size: $info"
  frames=$(probe_field "$info" nb_read_frames)
  [ -z "$want" ] || [ "$frames" = "$want" ] || fail "$file: $frames frames, want $want"
  [ "$(gst_frames "$file")" = "$frames" ] || fail "$file: GStreamer reads $(gst_frames "$file") frames, ffprobe $frames"
  [ "$(mp4_boxes "$file")" = "ftyp moov mdat" ] || fail "$file: boxes $(mp4_boxes "$file"), the index not in front"
  errors=$(decode_errors "$file")
  [ -z "$errors" ] || fail "ffmpeg reported on $file: $errors"
  [ -e "./.${file#./}.recording" ] && fail "the marker beside $file stayed"
  return 0
}

open_main_window
open_capture_settings
keys alt+y Down         # File type: MP4
[ -n "${SHOTS:-}" ] && import -window "$dlg" "$SHOTS/capture-settings-mp4.png"
keys Return             # OK
sleep 1
xdotool search --onlyvisible --name '^Capture Settings$' >/dev/null 2>&1 && fail "the settings dialog stayed open"

# --- kill -9 mid-recording: all but about the last second readable; the next start repairs it
focus_window "$win"
keys alt+c c            # Camera > Connect
sleep 3
keys alt+s              # Start
sleep 6
mp4=$(ls ./*.mp4 2>/dev/null | head -1)
[ -n "$mp4" ] || fail "no MP4 while recording: $(ls -a)"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
[ -f "./.${mp4#./}.recording" ] || fail "no marker beside the cut recording: $(ls -a)"
cut=$(probe_video "$mp4" nb_read_frames)
cut=$(probe_field "$cut" nb_read_frames)
echo "$mp4 cut: $cut frames readable, boxes $(mp4_boxes "$mp4" | cut -c1-40)..."
# The default 24 fps for at least 4 seconds, of which the last fragment (a second) may be lost.
[ "${cut:-0}" -ge 60 ] || fail "the cut file holds $cut readable frames"

start_program
box=$(wait_window "Recording repaired") || fail "no message about the repaired recording: $(cat "$work/program.log")"
sleep 1
[ -n "${SHOTS:-}" ] && import -window "$box" "$SHOTS/mp4-repaired.png"
keys Return             # OK
sleep 1
check_mp4 "$mp4"
[ "$frames" -ge "$cut" ] || fail "the repair kept $frames frames of $cut readable"
repaired=$mp4

# --- a timed recording: 2 seconds at 15 fps. The profile is written at Exit, so the killed run
# left none: File type is chosen again.
win=$(wait_window Vistrel) || fail "main window gone"
focus_window "$win"
open_capture_settings
keys alt+y Down         # File type: MP4
keys alt+s ctrl+a 1 5   # FPS: 15
keys alt+t Tab ctrl+a 2 # stop capture after 2 seconds
keys Return             # OK
sleep 1
focus_window "$win"
keys alt+c c            # Camera > Connect
sleep 3
keys alt+s              # Start; the automatic stop ends it
sleep 5
mp4=$(ls -t ./*.mp4 | grep -vx "$repaired" | head -1 || true)
[ -n "$mp4" ] || fail "no second MP4: $(ls -a)"
check_mp4 "$mp4" 30
[ "$(probe_field "$(probe_video "$mp4" avg_frame_rate)" avg_frame_rate)" = "15/1" ] || fail "$mp4 is not 15 fps"
[ -z "$(ls ./*.avi 2>/dev/null)" ] || fail "an AVI was written: $(ls)"
focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"
grep -qx "file_type=1" "$XDG_CONFIG_HOME/vistrel.ini" || fail "file_type not stored: $(cat "$XDG_CONFIG_HOME/vistrel.ini")"
grep "h264_vaapi" "$work/program.log" | head -1

# --- Matroska with sound from a PulseAudio of the test's own: the profile of the run before
# (15 fps, a 2-second stop) with File type Matroska and the sine source
export XDG_RUNTIME_DIR=$work/run HOME=$work
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-native-protocol-unix \
  -L "module-sine-source source_name=sine frequency=440 rate=48000" 2>"$work/pulse.log" &
server=$!
trap 'kill $server 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do "$program" --list-audio >"$work/sources" 2>/dev/null && break; sleep 0.1; done
grep -q '^sine' "$work/sources" || fail "no sine source: $(cat "$work/sources")"
profile=$XDG_CONFIG_HOME/vistrel.ini
sed -i -e 's/^file_type=.*/file_type=2/' -e '/^sound_source=/d' -e 's/^\[General\]$/[General]\nsound_source=sine/' "$profile"
open_main_window
keys alt+c c            # Camera > Connect
sleep 3
keys alt+s              # Start; the automatic stop ends it
sleep 6
mkv=$(ls -t ./*.mkv 2>/dev/null | head -1 || true)
[ -n "$mkv" ] || fail "no Matroska file: $(ls -a)"
info=$(probe_video "$mkv" codec_name,width,height,nb_read_frames,avg_frame_rate)
echo "$mkv: $(tr '\n' ' ' <<<"$info")"
[ "$(probe_field "$info" codec_name) $(probe_field "$info" nb_read_frames) $(probe_field "$info" avg_frame_rate)" = "h264 30 15/1" ] ||
  fail "$mkv: $info"
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$mkv" | tr '\n' ' ')" = "h264 opus " ] ||
  fail "$mkv: streams $(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$mkv" | tr '\n' ' ')"
[ "$(gst-launch-1.0 -v filesrc location="$mkv" ! matroskademux name=d d.video_0 ! fakesink silent=false 2>&1 |
  grep -c 'last-message = chain')" = 30 ] || fail "$mkv: GStreamer does not read 30 frames"
ffmpeg -v error -i "$mkv" -map 0:a -ac 1 -ar 48000 -f s16le -y sound.pcm || fail "$mkv: the sound does not decode"
samples=$(($(stat -c %s sound.pcm) / 2))
# 30 frames at 15 fps: 2 s of sound within a frame (3200 samples at 48 kHz).
[ $((samples > 96000 ? samples - 96000 : 96000 - samples)) -le 3200 ] || fail "$mkv: $samples samples for 2 s"
[ -e "./.${mkv#./}.recording" ] && fail "the marker beside $mkv stayed"
focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"
echo "window containers: ok ($repaired repaired with $cut+ frames; $mp4: 30 frames; $mkv: 30 frames, $samples samples)"
