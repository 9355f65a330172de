# Sourced by scripts (bash): the back-end simulator with the demo data, in the
# background. start_backend_sim PORT waits until it listens and sets
# VELTO_BACKEND_SIM_PID and VELTO_BACKEND_URL; stop_backend_sim ends it (its
# whole process group: npx and tsx each start a child). Run from the repository root.

# The port of velto.config.json's backendUrl when it is a loopback http URL; nothing otherwise.
backend_sim_port_from_config() {
  node -e '
    const url = new URL(JSON.parse(require("fs").readFileSync("velto.config.json", "utf8")).backendUrl);
    if (url.protocol === "http:" && ["127.0.0.1", "localhost"].includes(url.hostname)) console.log(url.port || "80");
  '
}

start_backend_sim() {
  local port="${1:-8787}" out line="" waited=0
  out="$(mktemp)"
  # setsid: its own process group, so stop_backend_sim reaches tsx's node child too.
  setsid npx --no-install tsx simulators/backend/main.ts --port "$port" >"$out" &
  VELTO_BACKEND_SIM_PID=$!
  while [ -z "$line" ]; do
    if ! kill -0 "$VELTO_BACKEND_SIM_PID" 2>/dev/null; then
      echo "backend-sim: the simulator ended before listening on 127.0.0.1:$port (port in use?)" >&2
      rm -f "$out"
      unset VELTO_BACKEND_SIM_PID
      return 1
    fi
    if [ "$waited" -ge 300 ]; then
      echo "backend-sim: no VELTO_BACKEND_URL line after 30 s" >&2
      stop_backend_sim
      rm -f "$out"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
    line="$(grep -m1 '^VELTO_BACKEND_URL=' "$out" || true)"
  done
  rm -f "$out"
  VELTO_BACKEND_URL="${line#VELTO_BACKEND_URL=}"
  export VELTO_BACKEND_URL
  echo "backend-sim: demo back end at $VELTO_BACKEND_URL (pid $VELTO_BACKEND_SIM_PID)" >&2
}

stop_backend_sim() {
  [ -n "${VELTO_BACKEND_SIM_PID:-}" ] || return 0
  kill -TERM -- "-$VELTO_BACKEND_SIM_PID" 2>/dev/null || kill -TERM "$VELTO_BACKEND_SIM_PID" 2>/dev/null || true
  wait "$VELTO_BACKEND_SIM_PID" 2>/dev/null || true
  unset VELTO_BACKEND_SIM_PID
}
