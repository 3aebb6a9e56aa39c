#!/usr/bin/env bash
# On an 8-bit display the program shows only the colour-depth message and leaves the
# profile untouched.
. "$(dirname "$0")/lib.sh"

start_program
box=$(wait_window Error) || fail "no colour-depth message"
xdotool search --onlyvisible --name '^Vistrel$' >/dev/null 2>&1 && fail "the main window opened"
focus_window "$box"
keys Return
wait_exit 10 || fail "the program did not end after the message"
[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "the profile was touched: $(ls -R "$XDG_CONFIG_HOME")"
echo "colour depth: ok"
