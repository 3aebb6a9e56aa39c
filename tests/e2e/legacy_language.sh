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
[ -n "${SHOTS:-}" ] && cp utf8.png cp1252.png english.png "$SHOTS/"

same=$(changed_pixels utf8.png cp1252.png)
[ "$same" = 0 ] || fail "the Windows-1252 file looks different from the UTF-8 one ($same pixels differ)"
other=$(changed_pixels utf8.png english.png)
[ "$other" -gt 500 ] || fail "German and English look alike ($other pixels differ): no texts compared"
[ "$("$program" --check-language german-1252.lng | sed -n 's/^  encoding: //p')" = "Windows-1252 (detected)" ] ||
  fail "--check-language does not name the file's encoding"

# Code pages whose letters take combining marks (Hebrew 1255, Vietnamese 1258), and a Danish file
# too short for the detector: each window looks exactly as with the same texts in UTF-8, and
# --check-language names the file's name and encoding.
legacy_twin() {
  local name=$1 legacy=$2 utf8=$3 encoding=$4 shown=$5 report
  printf '%b' "$legacy" >"$name-legacy.lng"
  printf '%b' "$utf8" >"$name-utf8.lng"
  cp "$name-utf8.lng" "app/$name.lng"
  window_with_file "$name.lng" "$name-utf8.png"
  cp "$name-legacy.lng" "app/$name.lng"
  window_with_file "$name.lng" "$name-legacy.png"
  rm "app/$name.lng"
  [ -n "${SHOTS:-}" ] && cp "$name-legacy.png" "$SHOTS/"
  same=$(changed_pixels "$name-utf8.png" "$name-legacy.png")
  [ "$same" = 0 ] || fail "$name: the legacy file looks different from the UTF-8 one ($same pixels differ)"
  report=$("$program" --check-language "$name-legacy.lng" || true)
  echo "$report"
  grep -qF "  encoding: $encoding" <<<"$report" || fail "$name: encoding not \"$encoding\": $report"
  grep -qxF "  LanguageName: $shown" <<<"$report" || fail "$name: LanguageName not \"$shown\": $report"
}
window_with_file() {
  printf '[General]\nLanguage=%s\n' "$1" >"$XDG_CONFIG_HOME/vistrel.ini"
  start_program
  local win
  win=$(wait_window Vistrel) || fail "main window did not open ($1)"
  sleep 1.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root -crop "${WIDTH}x$((HEIGHT - 30))+${X}+${Y}" +repage "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
}
head='[Vistrel]\r\n'
legacy_twin hebrew \
  "${head}CodePage=1255\r\nLanguageName=\xF2\xE1\xF8\xE9\xFA \xE1\xC8\r\nStart=&\xE4\xFA\xE7\xEC\r\n" \
  "${head}LanguageName=\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA \xD7\x91\xD6\xB8\r\nStart=&\xD7\x94\xD7\xAA\xD7\x97\xD7\x9C\r\n" \
  "Windows-1255 (CodePage key)" "עברית בָ"
legacy_twin vietnamese \
  "${head}CodePage=1258\r\nLanguageName=Ti\xEA\xECng Vi\xEA\xF2t\r\nStart=&B\xE3\xECt \xF0\xE2\xCCu\r\n" \
  "${head}LanguageName=Ti\xC3\xAA\xCC\x81ng Vi\xC3\xAA\xCC\xA3t\r\nStart=&B\xC4\x83\xCC\x81t \xC4\x91\xC3\xA2\xCC\x80u\r\n" \
  "Windows-1258 (CodePage key)" "$(printf '%b' 'Ti\xC3\xAA\xCC\x81ng Vi\xC3\xAA\xCC\xA3t')"
legacy_twin danish \
  "${head}LanguageName=Dansk \xF8\xE6\xE5\r\nStart=&G\xE5\r\n" \
  "${head}LanguageName=Dansk \xC3\xB8\xC3\xA6\xC3\xA5\r\nStart=&G\xC3\xA5\r\n" \
  "Windows-1252 (" "Dansk øæå"
# The shortest Danish file leaves the detector guessing: Windows-1252 is assumed, and said so.
printf 'LanguageName=Dansk \xF8\xE6\xE5\r\n' >dansk.lng
report=$("$program" --check-language dansk.lng || true)
grep -qxF "  encoding: Windows-1252 (assumed: too few letters to detect)" <<<"$report" &&
  grep -q "^  note: a line CodePage=" <<<"$report" || fail "short Danish file: $report"
echo "legacy language: ok"
