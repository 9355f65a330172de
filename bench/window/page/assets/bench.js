// bench/window/page/assets/bench.js: drives the bridge round trip: a burst of
// calls issued all at once (every one must be answered), then blocks of
// back-to-back app|version calls (the host times their arrivals), each followed
// by the host's block of bare round trips and a block of bare postMessage calls
// answered through WebKit's reply, then hands over to the host.
const ipc = window.__VELTO_IPC__;
const WARMUP = 100;
const BLOCKS = 20;
const BLOCK = 51; // 50 intervals between consecutive arrivals
const BURST = 10000;

ipc.listen(({ event }) => {
  if (event === 'bench:ping') ipc.invoke('bench_event_seen', {});
});

async function burst() {
  const started = performance.now();
  const answers = await Promise.allSettled(Array.from({ length: BURST }, () => ipc.invoke('app|version', {})));
  const ms = performance.now() - started;
  const expected = await ipc.invoke('app|version', {});
  const answered = answers.filter((a) => a.status === 'fulfilled' && a.value === expected).length;
  const failed = answers.filter((a) => a.status === 'rejected').map((a) => String(a.reason));
  await ipc.invoke('bench_burst', { calls: BURST, answered, failed: failed.length, firstFailure: failed[0] ?? null, ms });
}

(async () => {
  for (let i = 0; i < WARMUP; i++) await ipc.invoke('app|version', {});
  await burst();
  for (let b = 0; b < BLOCKS; b++) {
    for (let i = 0; i < BLOCK; i++) await ipc.invoke('app|version', {});
    await ipc.invoke('bench_block', { calls: BLOCK }); // answered after the host's bare block
    const raw = window.webkit.messageHandlers.bench_reply; // registered by the first bare block
    for (let i = 0; i < BLOCK; i++) {
      // The bridge's own texts both ways, without its code on either side.
      JSON.parse(await raw.postMessage(JSON.stringify({ id: i, cmd: 'app|version', args: {} })));
    }
    await ipc.invoke('bench_reply_block', { calls: BLOCK });
  }
  await ipc.invoke('bench_report', {});
})().catch((e) => ipc.invoke('bench_failed', { reason: String(e) }));
