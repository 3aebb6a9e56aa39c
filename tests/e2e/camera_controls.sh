#!/usr/bin/env bash
# Camera > Camera Controls... in each shipped language: the window opens beside the main
# window with the simulated camera's controls, and ISO set one stop lower from it darkens the
# live picture. Screenshots go to $SHOTS when it is set.
. "$(dirname "$0")/lib.sh"

# language, Camera menu key, Connect key, Camera Controls key, the window's title
while read -r language camera connect controls title; do
  title=${title//_/ }
  cat >"$XDG_CONFIG_HOME/vistrel.ini" <<INI
[General]
Language=$language.lng
INI
  open_main_window
  keys "alt+$camera" "$connect"
  sleep 3
  check_live_picture "$win" "$preview_x" 0.15
  keys "alt+$camera" "$controls"
  panel=$(wait_window "$title") || fail "$language: no \"$title\" window"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$win")"
  main_right=$((X + WIDTH)) main_top=$Y
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  [ "$X" -ge "$main_right" ] || fail "$language: the controls window is not beside the main window ($X < $main_right)"
  [ $((Y - main_top)) -lt 40 ] || fail "$language: the controls window is not level with the main window"
  snap "controls_$language.png"

  shot before.png "$win" "$preview_x" 60 200 120
  xdotool windowactivate --sync "$panel" 2>/dev/null || true
  keys Home             # ISO, the first control, to its lowest choice: one stop down
  sleep 1.5
  shot after.png "$win" "$preview_x" 60 200 120
  read -r before _ <<<"$(brightness before.png)"
  read -r after _ <<<"$(brightness after.png)"
  awk "BEGIN{exit !($after < $before * 0.8)}" || fail "$language: ISO 100 did not darken the picture ($before -> $after)"
  snap "darker_$language.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "camera controls ($language): ok (brightness $before -> $after)"
done <<'LANGUAGES'
english c c t Camera_Controls
german k v e Kameraeinstellungen
french a c g Réglages_de_l'appareil
LANGUAGES
