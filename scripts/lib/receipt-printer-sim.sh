# scripts/lib/receipt-printer-sim.sh: sourced by scripts/run. Starts the receipt
# printer simulator, which keeps every byte it gets on a loopback TCP port and on a
# pseudo-terminal. Usage: receipt_printer_sim_start <build dir>
# Exports VELTO_RECEIPT_PRINTER_ADDRESS (to type in «Impresora de recibos», mode
# "Red (IP)"), VELTO_RECEIPT_PRINTER_PTY (mode "Puerto serial (COM)") and
# VELTO_RECEIPT_PRINTER_DIR (its log; control lines such as "state" go to $DIR/control).
receipt_printer_sim_start() {
  local build="$1" bin dir address="" pty="" i
  bin="$(cd "$build/simulators/bin" && pwd)"
  dir="$(mktemp -d "${TMPDIR:-/tmp}/velto-receipt-sim.XXXXXX")"
  mkfifo "$dir/control"
  "$bin/receipt-printer-sim" < "$dir/control" > "$dir/out" 2> "$dir/log" &
  # Held by the calling script only: when it ends, the simulator reads the end and ends.
  exec 8> "$dir/control"
  for i in $(seq 1 50); do
    address="$(sed -n 's/^TCP //p' "$dir/out" 2>/dev/null || true)"
    pty="$(sed -n 's/^PTY //p' "$dir/out" 2>/dev/null || true)"
    [ -n "$address" ] && break
    sleep 0.1
  done
  if [ -z "$address" ]; then
    echo "run: the receipt printer simulator did not start (see $dir/log)." >&2
    return 1
  fi
  export VELTO_RECEIPT_PRINTER_ADDRESS="$address"
  export VELTO_RECEIPT_PRINTER_PTY="$pty"
  export VELTO_RECEIPT_PRINTER_DIR="$dir"
}
