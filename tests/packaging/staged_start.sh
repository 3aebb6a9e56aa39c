#!/usr/bin/env bash
# The staged program, with no language file beside it, opens its main window (it would show
# "No language files are found." otherwise) with the texts of its data folder, and Exit ends it.
. "$(dirname "$0")/../e2e/lib.sh"

start_program
win=$(wait_window Vistrel) || fail "main window did not open: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ';')"
sleep 1
xdotool search --onlyvisible --name '^Vistrel Error$' >/dev/null 2>&1 && fail "the language files were not found"
focus_window "$win"
keys alt+x
wait_exit 15 || fail "the program did not end on Exit"
grep -Eq '^Language=(english|german|french).lng$' "$XDG_CONFIG_HOME/vistrel.ini" || fail "no language stored: $(cat "$XDG_CONFIG_HOME/vistrel.ini")"
echo "staged program: ok"
