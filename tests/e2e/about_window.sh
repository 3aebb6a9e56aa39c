#!/usr/bin/env bash
# Help > About in the real program, opened from the keyboard as a newcomer would.
# At 24 bits per pixel the light moves over the box while OK still lights up under the mouse
# and closes the box; at 16 bits the box stands still and the licence text can be selected.
# Usage: about_window.sh <program> <depth>; screenshots go to $SHOTS when it is set.
here=$(cd "$(dirname "$0")" && pwd)
depth=$2
. "$here/lib.sh"

keep() { [ -n "${SHOTS:-}" ] && cp "$1" "$SHOTS/$2" || true; }

start_program
win=$(wait_window Vistrel) || fail "main window did not open"
sleep 1
focus_window "$win"
keys alt+h a
about=$(wait_window "About Vistrel") || fail "the About box did not open"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$about")"
W=$WIDTH H=$HEIGHT
# Window coordinates of a point given in the template's dialog units (245 x 242).
ux() { echo $(( $1 * W / 245 )); }
uy() { echo $(( $1 * H / 242 )); }

shot box1.png "$about" 0 0 "$W" "$H"
sleep 0.3
shot box2.png "$about" 0 0 "$W" "$H"
moved=$(changed_pixels box1.png box2.png)
okx=$(ux 204) oky=$(uy 7) okw=$(ux 34) okh=$(uy 14)

if [ "$depth" = 24 ]; then
  [ "$moved" -gt 500 ] || fail "no light moving over the box ($moved pixels changed)"
  keep box1.png about-24bit.png
  shot ok_idle.png "$about" "$okx" "$oky" "$okw" "$okh"
  xdotool mousemove $((X + okx + okw / 2)) $((Y + oky + okh / 2))
  sleep 0.5
  shot ok_hover.png "$about" "$okx" "$oky" "$okw" "$okh"
  lit=$(changed_pixels ok_idle.png ok_hover.png)
  [ "$lit" -gt 50 ] || fail "OK does not light up under the mouse ($lit pixels changed)"
  xdotool mousedown 1
  sleep 0.3
  shot ok_down.png "$about" "$okx" "$oky" "$okw" "$okh"
  pressed=$(changed_pixels ok_hover.png ok_down.png)
  [ "$pressed" -gt 10 ] || fail "OK does not show the press ($pressed pixels changed)"
  xdotool mouseup 1
else
  [ "$moved" = 0 ] || fail "the box changes by itself at $depth bits ($moved pixels)"
  keep box1.png about-16bit.png
  # Select all of the licence text from the keyboard after clicking into it.
  tx=$(ux 7) ty=$(uy 70) tw=$(ux 231) th=$(uy 165)
  shot text_before.png "$about" "$tx" "$ty" "$tw" "$th"
  xdotool mousemove $((X + tx + 40)) $((Y + ty + 30)) click 1
  sleep 0.3
  keys ctrl+a
  shot text_selected.png "$about" "$tx" "$ty" "$tw" "$th"
  selected=$(changed_pixels text_before.png text_selected.png)
  [ "$selected" -gt 2000 ] || fail "the licence text cannot be selected ($selected pixels changed)"
  shot box3.png "$about" 0 0 "$W" "$H"
  keep box3.png about-16bit-selected.png
  keys Escape
fi

for _ in $(seq 1 30); do
  xdotool search --onlyvisible --name '^About Vistrel$' >/dev/null 2>&1 || break
  sleep 0.2
done
xdotool search --onlyvisible --name '^About Vistrel$' >/dev/null 2>&1 && fail "the About box did not close"
kill -0 "$pid" 2>/dev/null || fail "the program ended with the About box"

focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"
echo "about box at $depth bits: ok (moved $moved)"
