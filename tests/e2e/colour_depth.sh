#!/usr/bin/env bash
# On an 8-bit display the program shows only the colour-depth message and leaves the
# profile untouched.
. "$(dirname "$0")/lib.sh"

start_program
box=$(wait_window Error) || fail "no colour-depth message"
xdotool search --onlyvisible --name '^Vistrel$' >/dev/null 2>&1 && fail "the main window opened"
# The box must be readable: a light face with dark text, not a blank or black rectangle.
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$box")"
shot message.png "$box" 0 0 "$WIDTH" "$HEIGHT"
read -r mean spread <<<"$(brightness message.png)"
awk "BEGIN{exit !($mean > 0.5 && $mean < 0.99 && $spread > 0.05)}" || fail "message box unreadable (mean $mean, spread $spread)"
# The error sign left of the text: a red disc.
red=$(convert message.png -crop 64x64+0+0 +repage -fx "(r>0.6&&g<0.35&&b<0.35)?1:0" -format "%[fx:round(mean*w*h)]" info:)
[ "$red" -gt 300 ] || fail "no error icon ($red red pixels)"
[ -n "${SHOTS:-}" ] && cp message.png "$SHOTS/colour-depth-message.png"
focus_window "$box"
keys Return
wait_exit 10 || fail "the program did not end after the message"
[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "the profile was touched: $(ls -R "$XDG_CONFIG_HOME")"
echo "colour depth: ok"
