#!/usr/bin/env bash
# MP4 and Matroska recordings of the command line, judged by two demuxers that are not ours:
# ffprobe/ffmpeg and GStreamer (qtdemux, matroskademux). With and without sound (a PulseAudio of
# the test's own with a sine source), the MP4's index at the front, a hard kill mid-recording
# that leaves all but about the last second readable, --repair that makes the file whole, and
# encoders or file types that cannot be.
#   record_containers.sh <vistrel executable>
set -uo pipefail
program=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-containers-XXXXXX")
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER
# Failures are counted in a file: a check inside $(...) runs in a subshell of its own.
fail() { echo "FAIL: $*" >&2; echo "$*" >>"$work/failures"; }
. "$(dirname "$0")/../support/media_probe.sh"

demuxer_of() { case $1 in *.mp4) echo qtdemux ;; *.mkv) echo matroskademux ;; esac; }

# gst_stream FILE STREAM: GStreamer's reading of one stream ("video_0", "audio_0"): its caps
# and every buffer, one line each.
gst_stream() {
  gst-launch-1.0 -v filesrc location="$1" ! "$(demuxer_of "$1")" name=d "d.$2" ! fakesink silent=false 2>&1
}

# The end of the last buffer GStreamer reads, in seconds; a buffer without a duration (Opus in
# Matroska) lasts as long as the one before it.
gst_end() {
  sed -n 's/.*chain.*pts: \([0-9:.]*\), duration: \([0-9:.]*\|none\),.*/\1 \2/p' |
    awk '{ split($1, p, ":"); t = p[1] * 3600 + p[2] * 60 + p[3]
           if ($2 != "none") { split($2, d, ":"); step = d[3] } else if (n++) step = t - last
           last = t; if (t + step > m) m = t + step } END { print m }'
}

# judge FILE FRAMES W H FPS CODEC [SOUND]: both demuxers agree with the ticks, the size and
# the rate; with SOUND (the audio codec) the sound is as long as the pictures within a frame.
judge() {
  local file=$1 frames=$2 w=$3 h=$4 fps=$5 codec=$6 sound=${7:-}
  [ -f "$file" ] || { fail "$file missing"; return; }
  local info
  info=$(probe_video "$file" codec_name,width,height,nb_read_frames,avg_frame_rate)
  [ "$(probe_field "$info" codec_name)" = "$codec" ] || fail "$file: ffprobe: codec $(probe_field "$info" codec_name)"
  [ "$(probe_field "$info" width)x$(probe_field "$info" height)" = "${w}x${h}" ] || fail "$file: ffprobe: size: $info"
  [ "$(probe_field "$info" nb_read_frames)" = "$frames" ] || fail "$file: ffprobe: $(probe_field "$info" nb_read_frames) frames, want $frames"
  [ "$(probe_field "$info" avg_frame_rate)" = "$fps/1" ] || fail "$file: ffprobe: rate $(probe_field "$info" avg_frame_rate)"
  local errors
  errors=$(decode_errors "$file")
  [ -z "$errors" ] || fail "$file: ffmpeg decode reports: $errors"

  local video
  video=$(gst_stream "$file" video_0)
  [ "$(grep -c 'last-message = chain' <<<"$video")" = "$frames" ] ||
    fail "$file: GStreamer reads $(grep -c 'last-message = chain' <<<"$video") frames, want $frames"
  grep -q "caps = video/.*width=(int)$w, height=(int)$h, framerate=(fraction)$fps/1" <<<"$video" ||
    fail "$file: GStreamer caps: $(grep -m1 'caps = video' <<<"$video")"

  local types
  types=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$file" | tr '\n' ' ')
  if [ -z "$sound" ]; then
    [ "$types" = "video " ] || fail "$file: streams '$types', want video only"
    return
  fi
  [ "$types" = "video audio " ] || { fail "$file: streams '$types'"; return; }
  local got rate samples
  got=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$file")
  [ "$got" = "$sound" ] || fail "$file: sound $got, want $sound"
  rate=$(ffprobe -v error -select_streams a -show_entries stream=sample_rate -of csv=p=0 "$file")
  ffmpeg -v error -i "$file" -map 0:a -ac 1 -f s16le -y "$work/pcm" || fail "$file: audio does not decode"
  samples=$(($(stat -c %s "$work/pcm") / 2))
  awk -v f="$frames" -v fps="$fps" -v s="$samples" -v r="$rate" \
    'BEGIN { d = f / fps - s / r; exit !(d * d <= 1 / (fps * fps)) }' ||
    fail "$file: ffmpeg: $frames frames at $fps fps but $samples samples at $rate Hz"
  local end
  end=$(gst_stream "$file" audio_0 | gst_end)
  awk -v f="$frames" -v fps="$fps" -v e="$end" 'BEGIN { d = f / fps - e; exit !(d * d <= 1 / (fps * fps)) }' ||
    fail "$file: GStreamer: the sound ends at ${end}s, the $frames frames at $(awk -v f="$frames" -v r="$fps" 'BEGIN{print f/r}')s"
}

# ticks FILE ERRFILE: the frames the summary line counts; the line names the file's type.
ticks() {
  local tag
  case $1 in *.mp4) tag=MP4 ;; *.mkv) tag=MKV ;; *) tag=AVI ;; esac
  grep -q "^$tag: [0-9]* frames" "$2" || fail "$1: no '$tag:' summary: $(grep ' frames / ' "$2")"
  sed -n "s/^$tag: \([0-9]*\) frames.*/\1/p" "$2"
}

# --- without sound: every encoder of both file types, the name from --output or --container
record() {  # record FILE ARGS...: 2 s at 30 fps; prints the ticks
  local file=$1; shift
  "$program" --record --seconds 2 --fps 30 --audio none "$@" >"$work/out" 2>"$work/err" ||
    fail "$file: exit $? $(tail -3 "$work/err")"
  [ "$(cat "$work/out")" = "$file" ] || fail "$file: printed $(cat "$work/out")"
  [ -e "$(dirname "$file")/.$(basename "$file").recording" ] && fail "$file: its marker stayed"
  ticks "$file" "$work/err"
}
n=$(record "$work/h264.mp4" --output "$work/h264.mp4")
judge "$work/h264.mp4" "$n" 320 240 30 h264
[ "$(mp4_boxes "$work/h264.mp4")" = "ftyp moov mdat" ] || fail "h264.mp4: boxes $(mp4_boxes "$work/h264.mp4")"
# H.264 tries VA-API first; without a device that works (none here) a line says libx264 records.
if ! ls /dev/dri/renderD* >/dev/null 2>&1; then
  grep -q "^vistrel: h264_vaapi cannot record: .*; libx264 records H.264 in software$" "$work/err" ||
    fail "h264.mp4: no line about the VA-API fallback: $(cat "$work/err")"
fi
n=$(record "$work/hevc.mp4" --container mp4 --encoder hevc --folder "$work" --name hevc)
judge "$work/hevc.mp4" "$n" 320 240 30 hevc
n=$(record "$work/av1.mkv" --output "$work/av1.mkv" --encoder av1)
judge "$work/av1.mkv" "$n" 320 240 30 av1
n=$(record "$work/own.mkv" --output "$work/own.mkv" --size camera --quality 6)
judge "$work/own.mkv" "$n" 1024 680 30 h264

# --- bad input: one line, the right exit code, nothing written
bad() {  # bad CODE PATTERN ARGS...
  local code=$1 pattern=$2; shift 2
  "$program" --record --seconds 1 --audio none "$@" >/dev/null 2>"$work/err"
  local rc=$?
  [ $rc -eq "$code" ] && grep -q "$pattern" "$work/err" || fail "$*: exit $rc, $(cat "$work/err")"
}
mkdir -p "$work/bad"
bad 1 "is not avi, mp4 or mkv" --container mov --folder "$work/bad"
bad 1 "is no MP4 file name" --container mp4 --output "$work/bad/x.mkv"
bad 1 "is not h264, hevc, av1 or camera" --output "$work/bad/x.mp4" --encoder mpeg4
bad 3 "cannot hold" --output "$work/bad/x.mp4" --encoder camera
[ -z "$(ls -A "$work/bad")" ] || fail "bad input left files: $(ls -A "$work/bad")"

# --- with sound: AAC in MP4, Opus in Matroska
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
  -L module-native-protocol-unix -L "module-sine-source source_name=sine frequency=440 rate=48000" \
  2>"$work/pulse.log" &
server=$!
for _ in $(seq 100); do "$program" --list-audio >"$work/sources" 2>/dev/null && break; sleep 0.1; done
grep -q "^sine" "$work/sources" || { fail "no sine source: $(cat "$work/sources")"; exit 1; }
for file in sound.mp4 sound.mkv; do
  "$program" --record --seconds 4 --fps 25 --audio sine --output "$work/$file" >/dev/null 2>"$work/err" ||
    fail "$file: exit $? $(tail -3 "$work/err")"
  case $file in *.mp4) sound=aac ;; *) sound=opus ;; esac
  judge "$work/$file" "$(ticks "$work/$file" "$work/err")" 320 240 25 h264 "$sound"
done

# --- a hard kill mid-recording: the file plays all but about its last second; --repair makes
# it whole and says so; a second --repair finds it whole
for file in cut.mp4 cut.mkv; do
  "$program" --record --fps 25 --audio sine --output "$work/$file" >/dev/null 2>"$work/err" &
  recorder=$!
  for _ in $(seq 300); do grep -q " 1[0-9][0-9] frames" "$work/err" 2>/dev/null && break; sleep 0.1; done
  kill -9 $recorder
  wait $recorder 2>/dev/null
  written=$(sed -n 's/.* \([0-9]*\) frames .*/\1/p' "$work/err" | tail -1)
  [ -e "$work/.$file.recording" ] || fail "$file: no marker beside the cut file"
  readable=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/$file")
  # The progress line is up to a second old, and the last fragment or cluster may be lost.
  [ "${readable:-0}" -ge $((written - 25)) ] || fail "$file: cut: $readable frames readable of $written and more"
  "$program" --repair "$work/$file" >"$work/repair" 2>&1 || fail "$file: --repair: exit $? $(cat "$work/repair")"
  grep -q "made whole, [0-9]* frames kept" "$work/repair" || fail "$file: --repair said: $(cat "$work/repair")"
  kept=$(sed -n 's/.*made whole, \([0-9]*\) frames kept.*/\1/p' "$work/repair")
  [ "$kept" -ge "$readable" ] || fail "$file: repaired $kept frames of $readable readable"
  [ -e "$work/.$file.recording" ] && fail "$file: the marker stayed after the repair"
  info=$(probe_video "$work/$file" nb_read_frames)
  [ "$(probe_field "$info" nb_read_frames)" = "$kept" ] || fail "$file: repaired: $info, want $kept frames"
  [ -z "$(decode_errors "$work/$file")" ] || fail "$file: repaired: $(decode_errors "$work/$file")"
  [ "$(gst_stream "$work/$file" video_0 | grep -c 'last-message = chain')" = "$kept" ] ||
    fail "$file: repaired: GStreamer does not read $kept frames"
  case $file in *.mp4) [ "$(mp4_boxes "$work/$file")" = "ftyp moov mdat" ] ||
    fail "$file: repaired boxes $(mp4_boxes "$work/$file")" ;; esac
  "$program" --repair "$work/$file" >"$work/repair" 2>&1 || fail "$file: second --repair: exit $?"
  grep -q "already whole ($kept frames)" "$work/repair" || fail "$file: second --repair said: $(cat "$work/repair")"
  echo "$file: $written frames at the kill, $readable readable, $kept after --repair"
done

[ -s "$work/failures" ] && exit 1
echo "record_containers: all checks passed"
