// bench/window/page/assets/bench.js: drives the bridge round trip: back-to-back
// app|version calls (the host times their arrivals), then hands over to the host.
const ipc = window.__VELTO_IPC__;
const WARMUP = 100;
const CALLS = 1001; // 1,000 intervals between consecutive arrivals

ipc.listen(({ event }) => {
  if (event === 'bench:ping') ipc.invoke('bench_event_seen', {});
});

(async () => {
  for (let i = 0; i < WARMUP; i++) await ipc.invoke('app|version', {});
  for (let i = 0; i < CALLS; i++) await ipc.invoke('app|version', {});
  await ipc.invoke('bench_report', { calls: CALLS });
})().catch((e) => ipc.invoke('bench_failed', { reason: String(e) }));
