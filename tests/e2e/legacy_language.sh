#!/usr/bin/env bash
# A German language file saved in Windows-1252, as Windows editors save it, shows its umlauts:
# the main window in that file looks exactly as in the UTF-8 file it was made from, and not as
# in English.
. "$(dirname "$0")/lib.sh"

lang_source=$(cd "$(dirname "$0")/../../resources/lang" && pwd)
# The program reads its language files beside the executable: give it a folder of its own.
mkdir -p app
cp "$program" app/vistrel
cp "$lang_source/english.lng" app/
program=$work/app/vistrel

# Runs the window with german.lng made from `bytes_file`; leaves a screenshot of it in `shot`.
window_with() {
  local german=$1 language=$2 shot=$3
  cp "$german" app/german.lng
  printf '[General]\nLanguage=%s\n' "$language" >"$XDG_CONFIG_HOME/vistrel.ini"
  start_program
  local win
  win=$(wait_window Vistrel) || fail "main window did not open ($language)"
  sleep 1.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root -crop "${WIDTH}x$((HEIGHT - 30))+${X}+${Y}" +repage "$shot"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
}

iconv -f UTF-8 -t CP1252 "$lang_source/german.lng" >german-1252.lng || fail "iconv"
if iconv -f UTF-8 -t UTF-8 german-1252.lng >/dev/null 2>&1; then fail "the converted file is still UTF-8"; fi

window_with "$lang_source/german.lng" german.lng utf8.png
window_with german-1252.lng german.lng cp1252.png
window_with german-1252.lng english.lng english.png
[ -n "${VISTREL_E2E_SHOTS:-}" ] && cp utf8.png cp1252.png english.png "$VISTREL_E2E_SHOTS/"

same=$(changed_pixels utf8.png cp1252.png)
[ "$same" = 0 ] || fail "the Windows-1252 file looks different from the UTF-8 one ($same pixels differ)"
other=$(changed_pixels utf8.png english.png)
[ "$other" -gt 500 ] || fail "German and English look alike ($other pixels differ): no texts compared"
[ "$("$program" --check-language german-1252.lng | sed -n 's/^  encoding: //p')" = "Windows-1252 (detected)" ] ||
  fail "--check-language does not name the file's encoding"
echo "legacy language: ok"
