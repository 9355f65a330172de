# scripts/lib/fiscal-sim.sh: sourced by scripts/run. Starts the simulated fiscal
# printer on a pseudo-terminal and points the till's companion program at the
# stand-in, so that the demo prints. Usage: fiscal_sim_start <build dir>
# Exports VELTO_HKA_SIDECAR, VELTO_HKA_DLL and VELTO_FISCAL_SIM_PORT (the port to
# type in «Impresora fiscal»); the simulator's state is in $VELTO_FISCAL_SIM_DIR/state.json
# and it takes control lines (fault eot, state, ...) on $VELTO_FISCAL_SIM_DIR/control.
fiscal_sim_start() {
  local build="$1" bin dir port i
  # Absolute: the host refuses a companion program named by a relative path.
  bin="$(cd "$build/simulators/bin" && pwd)"
  dir="$(mktemp -d "${TMPDIR:-/tmp}/velto-fiscal-sim.XXXXXX")"
  mkfifo "$dir/keepalive"
  "$bin/fiscal-printer-sim" --state-file "$dir/state.json" --control "$dir/control" --exit-on-stdin-eof \
    < "$dir/keepalive" > "$dir/out" 2> "$dir/log" &
  # Held by the calling script only: when it ends, the simulator ends.
  exec 9> "$dir/keepalive"
  for i in $(seq 1 50); do
    port="$(sed -n 's/^PTY //p' "$dir/out" 2>/dev/null || true)"
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "run: the simulated fiscal printer did not start (see $dir/log)." >&2
    return 1
  fi
  # The maker's library is a Windows file the stand-in never loads; the till still
  # insists on an absolute path to an existing file.
  : > "$dir/TfhkaNet.dll"
  export VELTO_HKA_SIDECAR="$bin/hka-sidecar"
  export VELTO_HKA_DLL="$dir/TfhkaNet.dll"
  export VELTO_FISCAL_SIM_PORT="$port"
  export VELTO_FISCAL_SIM_DIR="$dir"
  echo "run: simulated fiscal printer on $port (state: $dir/state.json)." >&2
}
