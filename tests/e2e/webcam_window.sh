# The window started as the autostart entry starts it (vistrel --minimized), in one language
# (english, german or french), with a PipeWire of its own: it opens minimised and publishes the
# webcam at once, showing the "No camera" card in that language; once the window is shown and
# the camera connected, the node carries the camera's picture while a program reads it. With
# SHOTS naming a folder, the card and the window sharing are left there to be looked at.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/../support/pipewire.sh"
lang=${2:-english}
trap 'stop_pipewire; cleanup' EXIT

# The Camera menu and its Connect item in each language.
case $lang in
  english) camera=alt+c connect=c ;;
  german) camera=alt+k connect=v ;;
  french) camera=alt+a connect=c ;;
  *) fail "no language $lang" ;;
esac

start_pipewire "$work" || fail "PipeWire did not start: $(cat "$work/pipewire.log")"
cat >"$XDG_CONFIG_HOME/vistrel.ini" <<INI
[General]
Language=$lang.lng
webcam_width=640
webcam_height=360
codec_fps=15
INI

# read_frame FILE: one frame of the node as a picture, as a program reading the camera sees it.
read_frame() {
  rm -f "$work"/frame-*.png
  timeout 60 gst-launch-1.0 -q pipewiresrc target-object=vistrel num-buffers=5 \
    ! video/x-raw,format=YUY2,width=640,height=360 ! videoconvert ! pngenc \
    ! multifilesink location="$work/frame-%d.png" >/dev/null 2>&1 || true
  [ -f "$work/frame-4.png" ] || return 1
  cp "$work/frame-4.png" "$1"
}
# Share of the picture's pixels that are bright (the card's white text, or the lit scene).
bright_share() { convert "$1" -colorspace Gray -threshold 78% -format "%[fx:mean]" info:; }

until xdpyinfo >/dev/null 2>&1; do sleep 0.2; done
"$program" --minimized >"$work/program.log" 2>&1 &
pid=$!
wait_node vistrel || fail "the webcam was not published at the start"
for _ in $(seq 1 100); do
  win=$(xdotool search --name '^Vistrel$' 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || fail "no main window"
sleep 1
# Minimised as the window manager is told it (there is none here to act on it): a window started
# without the option carries no such state.
state=$(xprop -id "$win" _NET_WM_STATE)
echo "$state"
grep -q "_NET_WM_STATE_HIDDEN" <<<"$state" || fail "the window is not minimised: $state"

# The card: dark grey, a line of white text on a small part of it.
read_frame card.png || fail "the node gave no frame"
read -r mean spread <<<"$(brightness card.png)"
bright=$(bright_share card.png)
echo "card: mean $mean, spread $spread, bright $bright"
awk "BEGIN{exit !($mean < 0.25 && $bright > 0.003 && $bright < 0.2)}" || fail "no card (mean $mean, bright $bright)"
[ -z "${SHOTS:-}" ] || cp card.png "$SHOTS/$lang-webcam-card.png"

# Shown again (a window manager would do it on a click), the camera connected: the picture.
xdotool windowmap --sync "$win"
xdotool windowactivate "$win" 2>/dev/null || true
wait_window Vistrel >/dev/null || fail "the window did not come back"
sleep 1
focus_window "$win"
keys "$camera" "$connect"
sleep 3
read_frame scene.png || fail "the node gave no frame once the camera was connected"
read -r mean spread <<<"$(brightness scene.png)"
echo "scene: mean $mean, spread $spread"
awk "BEGIN{exit !($mean > 0.15 && $spread > 0.06)}" || fail "not the camera's picture (mean $mean, spread $spread)"

# A program reads it while the window is looked at.
timeout 60 gst-launch-1.0 -q pipewiresrc target-object=vistrel num-buffers=300 \
  ! video/x-raw,format=YUY2,width=640,height=360 ! fakesink >/dev/null 2>&1 &
reader=$!
sleep 4
snap "$lang-window-sharing.png"
kill "$reader" 2>/dev/null || true
wait "$reader" 2>/dev/null || true

kill -TERM "$pid"
wait_exit 30 || fail "the window did not end on SIGTERM"
grep -q "^webcam=1" "$XDG_CONFIG_HOME/vistrel.ini" || fail "the minimised start did not keep the webcam shared"
echo "PASS: $lang: started minimised, the webcam published with its card, then the camera's picture"
