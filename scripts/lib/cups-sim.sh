# scripts/lib/cups-sim.sh: sourced by scripts (bash). A private CUPS scheduler in a
# temporary folder, so that the till's print queues work here without touching the
# system's printing: its own configuration, spool, logs and socket, nothing under /etc.
#
# cups_sim_start: starts it with one raw queue, VELTO_Recibos, whose jobs are written
#   to a file, and exports CUPS_SERVER (the scheduler's socket: the host and every
#   CUPS client find it there), VELTO_CUPS_QUEUE, VELTO_CUPS_OUT (that file) and
#   VELTO_CUPS_DIR. Answers 1, with the reason on stderr, when cupsd is missing or
#   does not start.
# cups_sim_stop: ends it and removes the folder.

VELTO_CUPS_QUEUE_NAME="VELTO_Recibos"

cups_sim_start() {
  local dir cupsd i user=""
  cupsd="$(command -v cupsd || true)"
  [ -n "$cupsd" ] || cupsd=/usr/sbin/cupsd
  if [ ! -x "$cupsd" ]; then
    echo "cups-sim: cupsd is not installed (Debian package cups-daemon); no private print queue." >&2
    return 1
  fi
  dir="$(mktemp -d "${TMPDIR:-/tmp}/velto-cups.XXXXXX")"
  mkdir -p "$dir/spool/tmp" "$dir/cache" "$dir/state/certs" "$dir/log" "$dir/ppd" "$dir/out" "$dir/bin/backend"
  # The scheduler's own programs are the system's; the backends are ours: one that
  # appends each job's bytes, unchanged, to the file its device URI names. (CUPS's
  # file: device needs a filter from the full "cups" package even for a raw job.)
  local part
  for part in daemon notifier cgi-bin monitor; do
    [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$dir/bin/$part"
  done
  cat > "$dir/bin/backend/velto-out" <<'BACKEND'
#!/bin/sh
# Without arguments a backend lists the devices it finds: none.
[ "$#" -eq 0 ] && exit 0
out="${DEVICE_URI#velto-out://}"
if [ -n "$6" ]; then cat -- "$6" >> "$out"; else cat >> "$out"; fi
BACKEND
  chmod 0755 "$dir/bin" "$dir/bin/backend" "$dir/bin/backend/velto-out"
  : > "$dir/out/VELTO_Recibos.prn"
  # As root, cupsd runs jobs as "lp" (it refuses root): that user must reach the
  # folder and write the output file. As anyone else, cupsd runs jobs as its own user.
  if [ "$(id -u)" -eq 0 ]; then
    user="lp"
    chmod 0755 "$dir"
    chown -R lp "$dir/spool" "$dir/out" 2>/dev/null || true
    chmod 0777 "$dir/out" && chmod 0666 "$dir/out/VELTO_Recibos.prn"
  fi

  cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
ServerBin $dir/bin
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Sandboxing Relaxed
${user:+User $user}
CONF
  cat > "$dir/cupsd.conf" <<CONF
# Only its own socket: no network port, no browsing, no sharing.
Listen $dir/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
LogLevel info
MaxLogSize 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

  "$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" > "$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid.launch"
  export VELTO_CUPS_DIR="$dir"
  for i in $(seq 1 100); do
    [ -S "$dir/cups.sock" ] && break
    if ! kill -0 "$(cat "$dir/cupsd.pid.launch")" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ ! -S "$dir/cups.sock" ]; then
    echo "cups-sim: the private scheduler did not start:" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null | tail -20 >&2
    cups_sim_stop
    return 1
  fi
  export CUPS_SERVER="$dir/cups.sock"
  if ! lpadmin -h "$CUPS_SERVER" -p "$VELTO_CUPS_QUEUE_NAME" -E -v "velto-out://$dir/out/VELTO_Recibos.prn" >"$dir/log/lpadmin.out" 2>&1; then
    echo "cups-sim: the queue $VELTO_CUPS_QUEUE_NAME could not be made:" >&2
    cat "$dir/log/lpadmin.out" >&2
    cups_sim_stop
    return 1
  fi
  export VELTO_CUPS_QUEUE="$VELTO_CUPS_QUEUE_NAME"
  export VELTO_CUPS_OUT="$dir/out/VELTO_Recibos.prn"
  echo "cups-sim: private print queue $VELTO_CUPS_QUEUE (CUPS_SERVER=$CUPS_SERVER, jobs in $VELTO_CUPS_OUT)." >&2
}

cups_sim_stop() {
  local dir="${VELTO_CUPS_DIR:-}" pid
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  pid="$(cat "$dir/cupsd.pid.launch" 2>/dev/null || true)"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
  unset VELTO_CUPS_DIR CUPS_SERVER VELTO_CUPS_QUEUE VELTO_CUPS_OUT
}
