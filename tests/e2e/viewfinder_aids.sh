# The large viewfinder and its aids in one language (english, german or french): the window at
# 1600 x 1000 and full screen, peaking in its colour on the scene's edges once focused and gone
# after a zoom step, zebras on the bright areas at 90% and on nothing below full white at 100%, the histogram moving
# with the exposure, and a recording made with every aid on that holds none of them. With SHOTS
# naming a folder, the screenshots are left there to be looked at.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
lang=${2:-english}
judge() { python3 "$here/viewfinder_pixels.py" "$@"; }
ppm() { convert "$1" "${1%.png}.ppm"; }

# The keys of the menus and buttons used, and the viewfinder's title, in each language.
case $lang in
  english) camera=alt+c connect=c view=alt+v level=v aeaf=alt+a start=alt+s stop=alt+s exit=alt+x title="Vistrel Viewfinder" ;;
  german) camera=alt+k connect=v view=alt+n level=s aeaf=alt+a start=alt+s stop=alt+o exit=alt+b title="Vistrel-Sucher" ;;
  french) camera=alt+a connect=c view=alt+g level=v aeaf=alt+e start=alt+n stop=alt+t exit=alt+q title="Viseur Vistrel" ;;
  *) fail "no language $lang" ;;
esac

cat >"$XDG_CONFIG_HOME/vistrel.ini" <<INI
[General]
Language=$lang.lng
large_viewfinder=1
peaking_colour=3
aeaf_after_zoom=0
INI

start_program
win=$(wait_window Vistrel) || fail "no main window"
vf=$(wait_window "$title") || fail "the large viewfinder did not open as stored"
xdotool windowmove "$vf" 0 0 windowsize "$vf" 1600 1000
xdotool windowmove "$win" 1650 0
sleep 1
focus_main() { focus_window "$win"; }
# The viewfinder gets the keys: a click into its black bar at the left, outside the picture.
focus_vf() { eval "$(xdotool getwindowgeometry --shell "$vf")"; xdotool mousemove $((X + 10)) $((Y + 500)) click 1; sleep 0.3; }
vf_shot() { shot "$1" "$vf" 0 0 1600 1000; ppm "$1"; [ -z "${SHOTS:-}" ] || cp "$1" "$SHOTS/$lang-$1"; }
# The histogram's box: the picture is 1505 x 1000 from x = 47, the box 256 x 128 inside its corner.
histogram_shot() { shot "$1" "$vf" $((47 + 1505 - 6 - 256)) $((1000 - 6 - 128)) 256 128; ppm "$1"; }

focus_main
keys "$camera" "$connect"
sleep 3
eval "$(xdotool getwindowgeometry --shell "$vf")"
[ "$WIDTH" = 1600 ] && [ "$HEIGHT" = 1000 ] || fail "the viewfinder is $WIDTH x $HEIGHT, not 1600 x 1000"

# Before AE/AF the simulated camera is out of focus and over-exposed.
focus_vf
keys p h
sleep 2
vf_shot blurred.png
histogram_shot histogram-bright.png
focus_main
keys "$aeaf"
sleep 3
vf_shot focused.png
histogram_shot histogram-exposed.png
blurred=$(judge count_colour blurred.ppm 0000ff)
focused=$(judge count_colour focused.ppm 0000ff)
echo "peaking pixels: out of focus $blurred, focused $focused"
[ "$focused" -gt 3000 ] && [ "$focused" -gt $((5 * blurred)) ] || fail "no peaking on the focused scene"

read -r bright_centre bright_fill <<<"$(judge fill_centre histogram-bright.ppm)"
read -r exposed_centre exposed_fill <<<"$(judge fill_centre histogram-exposed.ppm)"
echo "histogram: brightness centre $bright_centre over-exposed, $exposed_centre after AE/AF"
[ "$bright_fill" -gt 500 ] && [ "$exposed_fill" -gt 500 ] || fail "no histogram drawn"
awk "BEGIN{exit !($bright_centre - $exposed_centre > 8)}" || fail "the histogram did not move with the exposure"

keys alt+z Down          # one zoom step: the camera loses focus, and nothing refocuses it
sleep 3
vf_shot zoomed.png
zoomed=$(judge count_colour zoomed.ppm 0000ff)
echo "peaking pixels after a zoom step: $zoomed"
[ "$zoomed" -lt $((focused / 5)) ] || fail "peaking stayed after the zoom step"

keys "$aeaf"             # in focus again, exposed for the light of this moment
sleep 3
focus_vf
keys p h                 # peaking and histogram off: the plain picture to judge zebras by
sleep 1
vf_shot plain.png
keys z
focus_main
keys "$view" "$level" 9  # 90%
sleep 1.5
vf_shot zebra90.png
keys "$view" "$level" 1  # 100%
sleep 1.5
vf_shot zebra100.png
focus_vf
keys z
sleep 1
vf_shot plain-after.png
keys z                   # on again for the recording with every aid
# At 90% the bright areas are striped; at 100% nothing below full white is (the simulated
# scene's whitest parts are clipped at full white after AE/AF: those are what 100% marks). The
# scene moves and its light drifts between the shots, so a few pixels change either way: a
# striped half against a few per cent tells the two apart.
read -r at90 bright <<<"$(judge zebra_black plain.ppm plain-after.ppm zebra90.ppm 236 255)"
read -r at100 below <<<"$(judge zebra_black plain.ppm plain-after.ppm zebra100.ppm 180 245)"
echo "zebras: $at90% of $bright pixels at 92% or more black at 90; $at100% of $below pixels at 70-96% at 100"
[ "$bright" -gt 1000 ] && [ "$below" -gt 1000 ] || fail "no bright area to judge zebras by"
awk "BEGIN{exit !($at90 > 25 && $at100 < 10)}" || fail "zebras wrong: $at90% at 90, $at100% at 100"

# Full screen and back: F11, then Escape.
focus_vf
keys F11
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$vf")"
screen=$(xdpyinfo | sed -n 's/ *dimensions: *\([0-9]*x[0-9]*\).*/\1/p')
[ "${WIDTH}x$HEIGHT" = "$screen" ] || fail "full screen is ${WIDTH}x$HEIGHT, the screen $screen"
snap "$lang-full-screen.png"
keys Escape
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$vf")"
[ "$WIDTH" = 1600 ] && [ "$HEIGHT" = 1000 ] || fail "Escape left ${WIDTH}x$HEIGHT, not 1600 x 1000"

# Every aid on (zebras already are), the magnifier placed on the scene, then a recording.
focus_vf
keys p h g f m
xdotool mousemove 700 400 click 1
sleep 1.5
vf_shot all-aids.png
shown=$(judge vivid_blue all-aids.ppm)
focus_main
keys "$start"
sleep 4
keys "$stop"
sleep 2
avi=$(ls ./*.avi 2>/dev/null | head -1)
[ -n "$avi" ] || fail "no AVI written"
check_avi "$avi" 20
ffmpeg -v error -i "$avi" -vf fps=2 frame%02d.ppm
worst=0
for frame in frame*.ppm; do
  n=$(judge vivid_blue "$frame")
  [ "$n" -le "$worst" ] || worst=$n
done
echo "peaking blue: $shown pixels on the viewfinder, at most $worst in a recorded frame"
[ "$shown" -gt 3000 ] && [ "$worst" -lt 20 ] || fail "the recording holds the aids ($worst blue pixels)"

focus_main
keys "$exit"
wait_exit 15 || fail "the program did not end on Exit"
grep -qx "focus_peaking=1" "$XDG_CONFIG_HOME/vistrel.ini" || fail "the aids were not kept in the profile"
echo "PASS: $lang: large view, full screen, peaking, zebras, histogram and a clean recording"
