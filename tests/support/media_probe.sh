# The shell scripts' judges of a recording: ffprobe and ffmpeg, run as a user would run them.
# Sourced; it only defines functions.

# probe_video FILE ENTRIES: the first video stream's ENTRIES (ffprobe's stream fields, comma
# separated), frames counted by decoding, one key=value a line.
probe_video() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries "stream=$2" -of default=nw=1 "$1"
}

# probe_format FILE: the container ffprobe reads the file as ("avi").
probe_format() { ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 "$1"; }

# probe_field INFO KEY: the value of KEY in what probe_video printed.
probe_field() { sed -n "s/^$2=//p" <<<"$1"; }

# decode_errors FILE [OPTION...]: what ffmpeg says while decoding the whole file (with the
# output options given); nothing when every frame decodes cleanly.
decode_errors() {
  local file=$1; shift
  ffmpeg -v error -i "$file" "$@" -f null - 2>&1
}

# mp4_boxes FILE: an MP4's top-level boxes but padding, in file order ("ftyp moov mdat" for a
# plain file with its index in front, moof/mdat pairs for a fragmented one).
mp4_boxes() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at, boxes = 0, []
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if size == 1: size = struct.unpack(">Q", data[at + 8:at + 16])[0]
    if kind != b"free": boxes.append(kind.decode("latin-1"))
    if size < 8: break
    at += size
print(" ".join(boxes))
PY
}
