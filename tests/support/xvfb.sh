#!/usr/bin/env bash
# Runs a command under an X server of its own: xvfb.sh <width>x<height>x<depth> <command>...
#
# The server picks its display number itself (-displayfd): it takes the first number whose lock
# and every socket it can own, so two runs side by side never share a display, and a number
# whose last server is still going away is passed over. (xvfb-run -a picks by the lock file
# alone and does not wait for its server to end: the next run could take the same number while
# the old server still held its socket, and then found no server there.) The server is waited
# for at the end, so it is gone when this returns.
#
# The server keeps its state when its last client leaves (-noreset): a scenario checks the display
# with one client and then starts the program, and a server that resets between the two can
# refuse the program's connection ("could not connect to display"). If the server is gone by the
# end, its log is shown with the command's result.
set -euo pipefail
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-x-XXXXXX")
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/server.log" &
server=$!
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap stop_server EXIT

# The number arrives with its newline once the server accepts connections.
for _ in $(seq 1 300); do
  [ "$(wc -l <"$dir/display")" -ge 1 ] && break
  kill -0 "$server" 2>/dev/null || { echo "FAIL: Xvfb did not start: $(cat "$dir/server.log")" >&2; exit 1; }
  sleep 0.1
done
[ "$(wc -l <"$dir/display")" -ge 1 ] || { echo "FAIL: Xvfb gave no display within 30 s" >&2; exit 1; }
export DISPLAY=":$(head -1 "$dir/display")"
unset XAUTHORITY WAYLAND_DISPLAY
set +e
"$@"
status=$?
set -e
if ! kill -0 "$server" 2>/dev/null; then
  echo "Xvfb ended before the command did: $(cat "$dir/server.log")" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
