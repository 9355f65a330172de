# scripts/lib/card-agent-sim.sh: sourced by scripts/run. Starts the simulated pin pad
# on a pseudo-terminal and the simulated card agent (an executable named e-sitef in a
# folder of its own, beside a CliSitef.ini naming that pseudo-terminal) on
# 127.0.0.1:${VELTO_CARD_AGENT_PORT:-5000}, where the till looks for it. The host
# lists the pin pad as a USB port of vendor 0x1753 through VELTO_SERIAL_PORTS_FILE.
# Usage: card_agent_sim_start <build dir>; card_agent_sim_stop (its folder goes, and
# with it any copy of the agent the till restarted). Exports VELTO_SERIAL_PORTS_FILE,
# VELTO_CARD_AGENT_DIR and VELTO_PINPAD_SIM_PORT; the pin pad takes control lines
# ("next cancel", "next wrongpin", "card <number> credito", ...) on
# $VELTO_CARD_AGENT_DIR/pinpad-control, the agent on http://127.0.0.1:PORT/__control/.
card_agent_sim_start() {
  local build="$1" bin dir port pty="" i
  port="${VELTO_CARD_AGENT_PORT:-5000}"
  bin="$(cd "$build/simulators/bin" && pwd)"
  dir="$(mktemp -d "${TMPDIR:-/tmp}/velto-card-agent.XXXXXX")"
  mkfifo "$dir/keepalive"
  # Neither holds the other simulators' keep-alive descriptors (8 and 9).
  "$bin/pinpad-sim" --control "$dir/pinpad-control" --exit-on-stdin-eof \
    < "$dir/keepalive" > "$dir/pinpad-out" 2> "$dir/pinpad-log" 8>&- 9>&- &
  # Held by the calling script only: when it ends, the pin pad and the agent end.
  exec 7> "$dir/keepalive"
  for i in $(seq 1 50); do
    pty="$(sed -n 's/^PTY //p' "$dir/pinpad-out" 2>/dev/null || true)"
    [ -n "$pty" ] && break
    sleep 0.1
  done
  if [ -z "$pty" ]; then
    echo "run: the simulated pin pad did not start (see $dir/pinpad-log)." >&2
    return 1
  fi
  mkdir "$dir/agente"
  cp "$bin/e-sitef" "$dir/agente/e-sitef"
  printf '[Geral]\r\nTerminal=12345678\r\n[PinPad]\r\nPorta=%s\r\nVelocidad=115200\r\n' "$pty" > "$dir/agente/CliSitef.ini"
  printf '[{"puerto":"%s","usb":true,"vid":6003,"pid":51458,"fabricante":"Gertec","producto":"PPC930 PinPad"}]\n' "$pty" \
    > "$dir/puertos.json"
  (cd "$dir/agente" && exec ./e-sitef --port "$port" --exit-on-stdin-eof \
    < "$dir/keepalive" > "$dir/agent-out" 2> "$dir/agent-log" 7>&- 8>&- 9>&-) &
  for i in $(seq 1 50); do
    grep -q '^HTTP ' "$dir/agent-out" 2>/dev/null && break
    sleep 0.1
  done
  export VELTO_SERIAL_PORTS_FILE="$dir/puertos.json"
  export VELTO_CARD_AGENT_DIR="$dir"
  export VELTO_PINPAD_SIM_PORT="$pty"
  if ! grep -q '^HTTP ' "$dir/agent-out" 2>/dev/null; then
    echo "run: the simulated card agent did not start on port $port (see $dir/agent-log); cards will not charge." >&2
    return 0
  fi
  echo "run: simulated card agent on http://$(sed -n 's/^HTTP //p' "$dir/agent-out") (folder $dir/agente), pin pad on $pty (control lines to $dir/pinpad-control)." >&2
}

card_agent_sim_stop() {
  [ -n "${VELTO_CARD_AGENT_DIR:-}" ] && rm -rf "$VELTO_CARD_AGENT_DIR"
  return 0
}
