#!/usr/bin/env bash
# Sound beside the pictures, judged from outside: a PulseAudio of its own with a 440 Hz sine
# source, recordings on both paths (the external one as PCM and as MP3) read by ffprobe and
# decoded by ffmpeg, the tone measured
# in the decoded samples, a hard kill then --repair, and a recording without a sound server.
#   record_sound.sh <vistrel executable>
set -uo pipefail
program=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-sound-XXXXXX")
server="" keeper=""
cleanup() { kill $keeper $server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
. "$(dirname "$0")/../support/media_probe.sh"

# --- no server: the recording goes on without sound and says why
"$program" --record --seconds 1 --fps 10 --audio default --output "$work/silent.avi" >/dev/null 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || fail "no server: exit $rc"
grep -q "no sound server" "$work/err" || fail "no server: the summary does not say why: $(tail -1 "$work/err")"
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$work/silent.avi" | tr '\n' ' ')
[ "$streams" = "video " ] || fail "no server: streams '$streams', want video only"
"$program" --list-audio >/dev/null 2>&1
[ $? -eq 3 ] || fail "--list-audio without a server should exit 3"

# --- the server: as root it needs no flag beyond the default non-system mode (it only warns)
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
  -L module-native-protocol-unix -L "module-sine-source source_name=sine frequency=440" \
  -L "module-null-sink sink_name=speaker" -L "module-sine sink=speaker frequency=440" \
  2>"$work/pulse.log" &
server=$!
for _ in $(seq 100); do "$program" --list-audio >"$work/sources" 2>/dev/null && break; sleep 0.1; done
grep -q $'^sine\tSine source at 440 Hz$' "$work/sources" || { fail "--list-audio: $(cat "$work/sources")"; exit 1; }
# The tone is judged from the speaker's monitor, which delivers as a microphone does: the sine
# source hands over two seconds at a time whatever a stream asks for, so most of a 4-second
# recording from it is the silence of a source that sent nothing yet. The null sink renders
# ahead by its latency, up to two seconds, which a new stream on its monitor would wait out
# first: this reader holds it at 10 ms for the whole scenario, from once it has had three
# seconds of sound (stereo, 44.1 kHz, 16 bits), past the block rendered before it came.
parec -d speaker.monitor --latency-msec=10 --raw >"$work/keeper.raw" &
keeper=$!
for _ in $(seq 100); do [ "$(stat -c %s "$work/keeper.raw")" -ge $((3 * 44100 * 4)) ] && break; sleep 0.1; done

# check_sound FILE FPS: two streams, both decode, equal lengths within one frame, a 440 Hz tone.
check_sound() {
  local file=$1 fps=$2
  local types
  types=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$file" | tr '\n' ' ')
  [ "$types" = "video audio " ] || { fail "$file: streams '$types'"; return; }
  local errors
  errors=$(decode_errors "$file" -fps_mode passthrough | grep -v 'non monotonically increasing dts')
  [ -z "$errors" ] || fail "$file: ffmpeg decode reports: $errors"
  local frames samples rate
  frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$file")
  rate=$(ffprobe -v error -select_streams a -show_entries stream=sample_rate -of csv=p=0 "$file")
  ffmpeg -v error -i "$file" -map 0:a -ac 1 -f s16le -y "$work/pcm" || fail "$file: audio does not decode"
  samples=$(($(stat -c %s "$work/pcm") / 2))
  awk -v f="$frames" -v fps="$fps" -v s="$samples" -v r="$rate" \
    'BEGIN { d = f / fps - s / r; exit !(d * d <= 1 / (fps * fps)) }' ||
    fail "$file: $frames frames at $fps fps but $samples samples at $rate Hz"
  # The tone: Goertzel power at 440 Hz against its neighbours over half a second at a quarter,
  # the middle and three quarters of the track must stand out in one of them (a gap a starved
  # sound server leaves spreads over every frequency of the half second around it), and the
  # track must sound: four in five of its tenths of a second at least half as loud as the
  # loudest, so that a track that is silence but for a stretch fails. On failure the tenths'
  # peaks are printed.
  python3 - "$work/pcm" "$rate" <<'PY' || fail "$file: no 440 Hz tone"
import math, struct, sys
data = open(sys.argv[1], "rb").read()
rate = int(sys.argv[2])
samples = struct.unpack("<%dh" % (len(data) // 2), data)
def power(x, f):
    k = 2 * math.cos(2 * math.pi * f / rate); a = b = 0.0
    for v in x: a, b = v + k * a - b, a
    return a * a + b * b - k * a * b
def tone_in(x):
    tone = power(x, 440)
    return all(tone > 100 * power(x, f) for f in (300, 400, 480, 600, 880))
half = rate // 2
windows = [samples[at - half // 2:at + half // 2] for at in (len(samples) // 4, len(samples) // 2, 3 * len(samples) // 4)]
tenth = rate // 10
peaks = [max(map(abs, samples[at:at + tenth])) for at in range(0, len(samples) - tenth + 1, tenth)]
loudest = max(peaks, default=0)
sounding = sum(p >= loudest / 2 > 0 for p in peaks)
if not any(len(x) == half and tone_in(x) for x in windows) or sounding < 0.8 * len(peaks):
    print("peaks of the tenths:", peaks)
    sys.exit(1)
PY
}

"$program" --record --seconds 4 --fps 25 --audio speaker.monitor --output "$work/internal.avi" >/dev/null 2>"$work/err" ||
  fail "internal: exit $? $(cat "$work/err")"
check_sound "$work/internal.avi" 25
"$program" --record --seconds 4 --fps 25 --audio speaker.monitor --encoder mjpeg --output "$work/external.avi" >/dev/null \
  2>"$work/err" || fail "external: exit $? $(cat "$work/err")"
check_sound "$work/external.avi" 25
# The external path's sound in the encoder's companion form, named in the encoder's options.
"$program" --record --seconds 4 --fps 25 --audio speaker.monitor --encoder mjpeg --encoder-options audio=libmp3lame \
  --output "$work/mp3.avi" >/dev/null 2>"$work/err" || fail "mp3: exit $? $(cat "$work/err")"
codec=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$work/mp3.avi")
[ "$codec" = mp3 ] || fail "mp3: the sound is '$codec'"
check_sound "$work/mp3.avi" 25
"$program" --record --seconds 1 --audio sine --encoder mjpeg --encoder-options audio=nosuch \
  --output "$work/refused.avi" >/dev/null 2>"$work/err"
rc=$?
[ $rc -eq 3 ] && grep -q "no sound encoder of that name" "$work/err" && [ ! -e "$work/refused.avi" ] ||
  fail "an unknown sound encoder: exit $rc, $(cat "$work/err")"

# --- a hard kill mid-recording, then --repair: both streams decode, their lengths agree. The
# sine source hands over two seconds at a time; the speaker's monitor delivers as a microphone.
"$program" --record --seconds 60 --fps 25 --audio speaker.monitor --output "$work/cut.avi" >/dev/null 2>&1 &
recorder=$!
sleep 5
kill -9 $recorder
wait $recorder 2>/dev/null
"$program" --repair "$work/cut.avi" >"$work/repair" 2>&1 || fail "--repair: $(cat "$work/repair")"
frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/cut.avi")
ffmpeg -v error -i "$work/cut.avi" -map 0:a -f s16le -ac 1 -y "$work/pcm" || fail "repaired audio does not decode"
samples=$(($(stat -c %s "$work/pcm") / 2))
rate=$(ffprobe -v error -select_streams a -show_entries stream=sample_rate -of csv=p=0 "$work/cut.avi")
# The file ends at its last whole chunk: the sound never runs past the pictures, and trails them
# by at most what the source still held (these test sources hand over up to two seconds at a
# time) and the quarter second one chunk gathers.
awk -v f="$frames" -v s="$samples" -v r="$rate" \
  'BEGIN { d = f / 25 - s / r; exit !(f > 0 && s > 0 && d >= -0.04 && d <= 2.5) }' ||
  fail "repaired: $frames frames but $samples samples at $rate Hz"

# --- the source goes away mid-recording (a microphone unplugged): the recording goes on, the
# rest is silence of the right length, and the summary says so. The other sources stay: the
# server would move a stream whose source goes to one of them, unless the stream forbids it.
module=$(pactl load-module module-sine-source source_name=plug frequency=440)
"$program" --record --seconds 6 --fps 25 --audio plug --output "$work/unplugged.avi" >/dev/null 2>"$work/err" &
recorder=$!
sleep 3
pactl unload-module "$module"
wait $recorder || fail "unplugged: exit $? $(cat "$work/err")"
grep -q "Sound source lost" "$work/err" || fail "unplugged: the summary does not say so: $(tail -1 "$work/err")"
frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/unplugged.avi")
ffmpeg -v error -i "$work/unplugged.avi" -map 0:a -f s16le -ac 1 -y "$work/pcm" || fail "unplugged: audio does not decode"
samples=$(($(stat -c %s "$work/pcm") / 2))
[ "$frames" = 150 ] && [ "$samples" = $((150 * 44100 / 25)) ] ||
  fail "unplugged: $frames frames and $samples samples, want 150 and $((150 * 44100 / 25))"
python3 - "$work/pcm" <<'PY' || fail "unplugged: the end is not silence"
import struct, sys
data = open(sys.argv[1], "rb").read()
tail = struct.unpack("<44100h", data[-88200:])
sys.exit(any(tail))
PY

[ $failures -eq 0 ] && echo "record_sound: all checks passed"
exit $((failures > 0))
