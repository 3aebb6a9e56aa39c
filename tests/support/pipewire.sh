# A PipeWire and a WirePlumber of a scenario's own, as tests/support/PipeWireServer.h starts them
# for the C++ tests: on a private session bus, in a runtime folder of their own that
# XDG_RUNTIME_DIR then names, in a process group of their own so that one kill takes both.
# Source it; start_pipewire FOLDER, and stop_pipewire at the end.

pipewire_group=""

start_pipewire() {
  local dir=$1
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  export XDG_RUNTIME_DIR=$dir/run
  unset PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS
  setsid dbus-run-session -- sh -c 'pipewire & sleep 0.3; wireplumber & wait' >"$dir/pipewire.log" 2>&1 &
  pipewire_group=$!
  # Ready once WirePlumber, which links readers to nodes, is a client of the server.
  for _ in $(seq 1 150); do
    timeout 10 pw-cli ls Client 2>/dev/null | grep -q WirePlumber && return 0
    sleep 0.2
  done
  return 1
}

stop_pipewire() {
  [ -n "$pipewire_group" ] || return 0
  kill -9 -- "-$pipewire_group" 2>/dev/null || true
  wait "$pipewire_group" 2>/dev/null || true
  pipewire_group=""
}

# wait_node NAME: true once a node of that name is on the server (30 s at most).
wait_node() {
  for _ in $(seq 1 150); do
    timeout 10 pw-cli ls Node 2>/dev/null | grep -q "node.name = \"$1\"" && return 0
    sleep 0.2
  done
  return 1
}
