# In German every menu title opens with its Alt+letter and the Exit button ends the program
# with its own (no second control shares either letter), and Capture Settings opens from the
# keyboard. With SHOTS naming a folder, pictures of the window, an open menu and
# Capture Settings are left there.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

cat >"$XDG_CONFIG_HOME/vistrel.ini" <<'INI'
[General]
Language=german.lng
INI

start_program
win=$(wait_window Vistrel) || fail "no main window"
focus_window "$win"
eval "$(xdotool getwindowgeometry --shell "$win")"
W=$WIDTH H=$HEIGHT
shot closed.png "$win" 0 0 "$W" "$H"

for title in k e h; do   # &Kamera, &Einstellungen, &Hilfe
  keys "alt+$title"
  shot "open-$title.png" "$win" 0 0 "$W" "$H"
  n=$(changed_pixels closed.png "open-$title.png")
  [ "${n%.*}" -gt 500 ] || fail "Alt+$title opened no menu ($n pixels changed)"
  keys Escape Escape
done
shot after.png "$win" 0 0 "$W" "$H"
n=$(changed_pixels closed.png after.png)
[ "${n%.*}" -lt 500 ] || fail "a menu stayed open ($n pixels changed)"

keys alt+e a           # Einstellungen > Aufnahme
settings=$(wait_window Aufnahme-Einstellungen) || fail "Alt+E, A did not open Capture Settings"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$settings")"
if [ -n "${SHOTS:-}" ]; then
  shot "$SHOTS/capture-settings-de.png" "$settings" 0 0 "$WIDTH" "$HEIGHT"
  cp open-e.png "$SHOTS/main-window-menu-de.png"
fi
keys Escape
sleep 0.5
focus_window "$win"
keys alt+b             # &Beenden
wait_exit 10 || fail "Alt+B did not end the program"
echo "PASS: German menus open with Alt+K, Alt+E, Alt+H; Alt+E A opens Capture Settings; Alt+B exits"
