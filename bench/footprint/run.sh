#!/usr/bin/env bash
# bench/footprint/run.sh: the till's footprint. Starts the release window paired
# and against the demo back end, several times, each on a fresh Xvfb screen and
# with fresh folders; reports the time to an interactive sign-in form and the PSS
# of all the till's processes idle on the counter after signing in. See README.md.
set -euo pipefail
cd "$(dirname "$0")/../.."

RUNS=${BENCH_RUNS:-5}
IDLE_S=${BENCH_IDLE_S:-20}
BUILD=${BENCH_BUILD:-build/rel}
VELTO=${VELTO_BINARY:-$BUILD/src/velto}
PROBE=$BUILD/bench/bench_footprint_probe

if [ -z "${BENCH_SKIP_BUILD:-}" ]; then
  npm run build --silent >&2
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -j3 -C "$BUILD" velto bench_footprint_probe >&2
fi

# The demo back end on the address the build was made with (velto.config.json).
source scripts/lib/backend-sim.sh
port="$(backend_sim_port_from_config)"
[ -n "$port" ] || { echo "footprint: velto.config.json's backendUrl is not a loopback http URL" >&2; exit 1; }
start_backend_sim "$port"
work="$(mktemp -d)"
xvfb_pid=''
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  stop_backend_sim
  rm -rf "$work"
}
trap cleanup EXIT

# The demo till CAJA-01, as pairing with DEM-CAJ-A22 leaves it.
write_pairing() {
  mkdir -p "$1/com.quorvane.pos"
  cat >"$1/com.quorvane.pos/.pairing.dat" <<'JSON'
{"apiKey":"demo-caja-01-clave-de-terminal","terminalId":"7a3e0c52-0000-4000-8000-000000000101","branchId":"7a3e0c52-0000-4000-8000-000000000001","terminalCode":"CAJA-01","pairedAt":"2026-12-17T05:00:00.000Z"}
JSON
}

signed_in() {
  curl -fsS "$VELTO_BACKEND_URL/__control/requests" |
    node -e 'const log = JSON.parse(require("fs").readFileSync(0, "utf8"));
      process.exit(log.some((r) => r.method === "POST" && r.path.endsWith("/auth/email/login")) &&
                   log.some((r) => r.hadBearer) ? 0 : 1);'
}

# Run 0 is the till's first start after pairing (the database created and
# migrated, the branch's data pulled); it is reported but not counted. Each
# counted run starts with a copy of its configuration folder (pos.db, the
# pairing) and nothing else: a paired till restarted with no session, as a
# cashier's day starts. BENCH_FRESH=1 gives every run a fresh folder instead.
results="$work/results"
for run in $(seq 0 "$RUNS"); do
  display=":$((200 + RANDOM % 500))"
  Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  home="$work/home-$run"
  mkdir -p "$home/.config" "$home/Downloads"
  if [ "$run" -gt 0 ] && [ -z "${BENCH_FRESH:-}" ]; then
    cp -a "$work/home-0/.config/com.quorvane.pos" "$home/.config/"
  else
    write_pairing "$home/.config"
  fi
  curl -fsS -X DELETE "$VELTO_BACKEND_URL/__control/requests" >/dev/null
  line="$(DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DOWNLOAD_DIR=$home/Downloads \
    "$PROBE" "$VELTO" cajero1 caja1234 "$IDLE_S" 2>"$work/probe.log")" || {
    echo "footprint: run $run failed:" >&2
    cat "$work/probe.log" >&2
    exit 1
  }
  signed_in || { echo "footprint: run $run left the sign-in form without signing in" >&2; exit 1; }
  echo "run $run: $line"
  [ "$run" -gt 0 ] && echo "$line" >>"$results"
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=''
done

# Medians over the runs, in ms and MB.
node -e '
  const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n")
    .map((l) => Object.fromEntries(l.split(" ").map((kv) => kv.split("=")).map(([k, v]) => [k, Number(v)])));
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
  const keys = [...new Set(rows.flatMap((r) => Object.keys(r)))];
  const at = (k) => median(rows.map((r) => r[k] ?? 0));
  const range = (k) => `min ${Math.min(...rows.map((r) => r[k])).toFixed(0)}, max ${Math.max(...rows.map((r) => r[k])).toFixed(0)}`;
  console.log(`median of ${rows.length} runs: start-up to an interactive sign-in form ${at("startup_ms").toFixed(0)} ms (${range("startup_ms")})`);
  console.log(`  first page content (the splash) ${at("content_ms").toFixed(0)} ms (${range("content_ms")})`);
  console.log(`PSS idle on the counter: ${(at("total_kb") / 1024).toFixed(0)} MB in all (goal 250 MB)`);
  for (const k of keys.filter((k) => k.endsWith("_kb") && k !== "total_kb")) console.log(`  ${k.slice(0, -3)}: ${(at(k) / 1024).toFixed(1)} MB`);
' "$results"
