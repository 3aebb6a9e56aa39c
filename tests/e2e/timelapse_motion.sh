#!/usr/bin/env bash
# Settings > Capture's time-lapse and motion-trigger rows and the armed status bar, in one
# language (english, german or french): the dialog with its new rows fits the screen; Start with
# the motion trigger on a still scene arms it and writes no file; Exit keeps the choices. With
# SHOTS naming a folder, the dialog and the armed window (its status bar says "Armed") are left
# there as screenshots to be looked at.
#   timelapse_motion.sh <vistrel executable> <language>
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
lang=${2:-english}

# The keys of the menus and buttons used, in each language.
case $lang in
  english) camera=alt+c connect=c settings=alt+e capture=c start=alt+s stop=alt+s exit=alt+x ;;
  german) camera=alt+k connect=v settings=alt+e capture=a start=alt+s stop=alt+o exit=alt+b ;;
  french) camera=alt+a connect=c settings=alt+r capture=e start=alt+n stop=alt+t exit=alt+q ;;
  *) fail "no language $lang" ;;
esac

mkdir -p "$work/rec"
cat >"$XDG_CONFIG_HOME/vistrel.ini" <<INI
[General]
Language=$lang.lng
output_folder=$work/rec
timelapse_interval=90
motion_trigger=1
motion_sensitivity=60
motion_pre_roll=3
motion_post_roll=7
INI
export VISTREL_SIMULATED_CAMERA_STILL=1   # armed, nothing moves: the trigger stays armed

start_program
win=$(wait_window Vistrel) || fail "no main window"
sleep 1
focus_window "$win"
keys "$settings" "$capture"
dlg=$(wait_window "$(grep -m1 '^Capture Settings=' "$(dirname "$program")/$lang.lng" | cut -d= -f2-)") ||
  fail "Capture Settings did not open"
sleep 0.5
[ -n "${SHOTS:-}" ] && import -window "$dlg" "$SHOTS/$lang-capture-settings-timelapse-motion.png"
eval "$(xdotool getwindowgeometry --shell "$dlg")"
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
[ $((Y + HEIGHT)) -le "${screen#*x}" ] || fail "the dialog ($WIDTH x $HEIGHT at $Y) runs off the $screen screen"
keys Escape
sleep 0.5

focus_window "$win"
keys "$camera" "$connect"
sleep 3
keys "$start"
sleep 4
[ -n "${SHOTS:-}" ] && import -window "$win" "$SHOTS/$lang-armed.png"
keys "$stop"
sleep 2
[ -z "$(ls "$work/rec")" ] || fail "a still scene was recorded: $(ls "$work/rec")"
keys "$exit"
wait_exit 15 || fail "the program did not end on Exit"
profile=$XDG_CONFIG_HOME/vistrel.ini
for key in timelapse_interval=90 motion_trigger=1 motion_sensitivity=60 motion_pre_roll=3 motion_post_roll=7; do
  grep -qx "$key" "$profile" || fail "$key not kept: $(cat "$profile")"
done
echo "PASS: $lang: time-lapse and motion rows, armed status bar"
