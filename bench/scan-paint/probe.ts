// The timed part of the scan-to-paint benchmark, bundled into the page that shows the
// sales screen (the real window, or Chromium through the test host). A scan is typed
// as a scanner does, key events on the focused element; its time runs from the Enter
// to the first frame whose DOM shows the outcome, read at each animation frame and
// stamped by a message posted from that frame, which runs once the frame is rendered.
import type { findLocalProductByBarcode } from '../../page/local-db/catalogue';
import type { execute } from '../../page/local-db/db';

export interface ProbeApi {
  findLocalProductByBarcode: typeof findLocalProductByBarcode;
  execute: typeof execute;
}

/** A code to scan and the product it names. */
export interface Scan { code: string; productId: string }

export interface PaintSamples {
  /** Enter to the frame showing the line's new quantity (the product already in the cart). */
  quantity: number[];
  /** Enter to the moment the page's DOM holds that quantity, before any frame shows it: the page's own work. */
  quantityInDom: number[];
  /** Enter to the frame showing "Producto escaneado" (a product not in the cart). */
  dialog: number[];
  /** The bare look-up of a code over the bridge. */
  lookup: number[];
  /** A frame asked for at a quiet moment, to the same stamp after it is rendered. */
  emptyFrame: number[];
  /** Scans whose outcome never showed within the limit. */
  missed: number;
}

export interface BurstResult {
  scans: number;
  perSecond: number;
  keyClock: KeyClock;
  /** How late (ms) each key was handled after it fell due. */
  keyDelays: number[];
  /** Enter (as sent) to the frame showing at least the quantity that scan brings. */
  quantity: number[];
  /** Scans that never reached their line: the sum of each line's shortfall. */
  dropped: number;
  /** Bursts read as one code (the screen's "not found" toast for a longer code). */
  merged: number;
  /** Other codes the screen said it did not find. */
  unknown: number;
  /** Lines that took more units than were scanned for them. */
  extra: number;
  /** Durations (ms) of long tasks the engine reported (PerformanceObserver 'longtask'), or null where it has none. */
  longTasks: number[] | null;
  /** Gaps (ms) over 50 between turns of a message loop: the main thread held that long. */
  taskGaps: number[];
  /** Gaps (ms) over 50 between animation frames. */
  frameGaps: number[];
  /** The longest gap of each probe, for the record. */
  maxTaskGap: number;
  maxFrameGap: number;
}

const OUTCOME_LIMIT_MS = 5_000;

const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

/** Resolves with the time just after the next frame in which `shown()` holds is rendered. */
export function paintedWhen(shown: () => boolean, limitMs = OUTCOME_LIMIT_MS): Promise<number | null> {
  const started = performance.now();
  return new Promise((done) => {
    const frame = () => {
      if (shown()) {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done(performance.now());
        channel.port2.postMessage(0);
      } else if (performance.now() - started > limitMs) {
        done(null);
      } else {
        requestAnimationFrame(frame);
      }
    };
    requestAnimationFrame(frame);
  });
}

/**
 * Which time a key event carries: 'pressed', the moment the scanner pressed it (as the engine
 * stamps a real key when the system hands it over, however late the page handles it), or
 * 'handled', the moment the page dispatched it (what a key raised in the page carries).
 */
export type KeyClock = 'pressed' | 'handled';

/** A key on the focused element; `pressedAt` (on performance.now()'s clock) becomes its timeStamp. */
function press(key: string, pressedAt?: number): void {
  const target = document.activeElement ?? document.body;
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  if (pressedAt !== undefined) Object.defineProperty(event, 'timeStamp', { value: pressedAt });
  target.dispatchEvent(event);
}

/**
 * Types the code's digits in one go; the caller sends the Enter. A scanner's keys are some
 * milliseconds apart, but on a loaded machine keys sent on timers, or even in tasks of their
 * own, reach the screen with a render between two of them often enough that the screen
 * takes the burst for typing (see scanBurst for keys arriving on their own clock).
 */
function typeDigits(code: string): void {
  for (const key of code) press(key);
}

/** The quantity a cart line shows, or null while the line is not in the table. */
export function shownQuantity(productId: string): number | null {
  const cell = document.querySelector(`tr[data-product-id="${productId}"] [aria-label^="Cantidad de"]`);
  if (!cell) return null;
  const text = cell instanceof HTMLInputElement ? cell.value : cell.textContent ?? '';
  const value = Number(text.replace(',', '.'));
  return Number.isFinite(value) ? value : null;
}

/** Resolves with the time the DOM first holds `shown()`, read after each change of the DOM. */
function inDomWhen(shown: () => boolean, limitMs = OUTCOME_LIMIT_MS): Promise<number | null> {
  return new Promise((done) => {
    const watch = new MutationObserver(() => {
      if (!shown()) return;
      watch.disconnect();
      clearTimeout(limit);
      done(performance.now());
    });
    const limit = setTimeout(() => {
      watch.disconnect();
      done(null);
    }, limitMs);
    watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
}

const scannedDialog = () => document.getElementById('producto-escaneado');

async function untilGone(what: () => Element | null): Promise<void> {
  const started = performance.now();
  while (what() && performance.now() - started < OUTCOME_LIMIT_MS) await sleep(10);
}

/** Marks the local copy as pulled now, so no look-up asks the back end. */
export async function keepCopyFresh(api: ProbeApi): Promise<void> {
  await api.execute("UPDATE sync_metadata SET last_pulled_at = ? WHERE table_name IN ('products', 'inventory_lots', 'promotions')",
    [new Date().toISOString()]);
}

/** Scans each product and takes it into the cart by the dialog's "Agregar al carrito"; the lines that made it. */
export async function fillCart(api: ProbeApi, scans: readonly Scan[]): Promise<string[]> {
  await keepCopyFresh(api);
  const added: string[] = [];
  for (const scan of scans) {
    // On a loaded machine a burst typed on timers may come too slow to be a scan: again, then.
    let shown = false;
    for (let attempt = 0; attempt < 3 && !shown; attempt++) {
      await sleep(200);
      typeDigits(scan.code);
      press('Enter');
      shown = (await paintedWhen(() => scannedDialog() !== null, 2_000)) !== null;
    }
    if (!shown) continue;
    const add = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Agregar al carrito');
    (add as HTMLButtonElement | undefined)?.click();
    if ((await paintedWhen(() => shownQuantity(scan.productId) !== null)) !== null) added.push(scan.productId);
    await untilGone(scannedDialog);
    await sleep(100);
  }
  return added;
}

/**
 * One run of single scans at a quiet moment each: `repeat` scans of lines already in the
 * cart, `fresh` scans of products not in it (the dialog is then cancelled), and the two floors.
 */
export async function timeSingleScans(
  api: ProbeApi, branch: string, repeat: readonly Scan[], fresh: readonly Scan[], floors: readonly string[], pauseMs: number,
): Promise<PaintSamples> {
  await keepCopyFresh(api);
  const samples: PaintSamples = { quantity: [], quantityInDom: [], dialog: [], lookup: [], emptyFrame: [], missed: 0 };
  // Interleaved, so that a change in the machine's load falls on every kind alike.
  const rounds = Math.max(repeat.length, fresh.length, floors.length);
  for (let i = 0; i < rounds; i++) {
    const again = repeat[i];
    if (again) {
      const before = shownQuantity(again.productId) ?? 0;
      typeDigits(again.code);
      const start = performance.now();
      const inDom = inDomWhen(() => (shownQuantity(again.productId) ?? 0) > before);
      press('Enter');
      const at = await paintedWhen(() => (shownQuantity(again.productId) ?? 0) > before);
      const domAt = await inDom;
      if (at === null) samples.missed++;
      else samples.quantity.push(at - start);
      if (domAt !== null) samples.quantityInDom.push(domAt - start);
      await sleep(pauseMs);
    }
    const first = fresh[i];
    if (first) {
      typeDigits(first.code);
      const start = performance.now();
      press('Enter');
      const at = await paintedWhen(() => scannedDialog() !== null);
      if (at === null) samples.missed++;
      else samples.dialog.push(at - start);
      const cancel = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Cancelar');
      (cancel as HTMLButtonElement | undefined)?.click();
      await untilGone(scannedDialog);
      await sleep(pauseMs);
    }
    const code = floors[i];
    if (code) {
      let start = performance.now();
      await api.findLocalProductByBarcode(code, branch);
      samples.lookup.push(performance.now() - start);
      await sleep(pauseMs / 2);
      start = performance.now();
      const at = await paintedWhen(() => true);
      if (at !== null) samples.emptyFrame.push(at - start);
      await sleep(pauseMs / 2);
    }
  }
  return samples;
}

const LONG_MS = 50;
const NOT_FOUND = /Código (\S+) no encontrado/;

/**
 * Scans arriving at `perSecond` whatever the screen is doing: every key of every scan is
 * set on a timer up front, so keys that fall due while the page is busy wait and then
 * come in a row, as a scanner's keys queue in the engine. Keys 2 ms apart. With the
 * 'pressed' clock each key carries the time it fell due, as a queued real key carries its
 * own; with 'handled' it carries the time it was dispatched.
 */
export async function scanBurst(api: ProbeApi, scans: readonly Scan[], perSecond: number, keyClock: KeyClock = 'pressed'): Promise<BurstResult> {
  await keepCopyFresh(api);
  const before = new Map<string, number>();
  const sent = new Map<string, number>();
  for (const s of scans) {
    before.set(s.productId, shownQuantity(s.productId) ?? 0);
    sent.set(s.productId, 0);
  }

  // The engine's own long tasks where it reports them.
  let longTasks: number[] | null = null;
  let observer: PerformanceObserver | null = null;
  if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    longTasks = [];
    observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks!.push(e.duration); });
    observer.observe({ type: 'longtask' });
  }
  // A message loop: each turn posts the next, so a long gap between turns is a long task (or frame).
  let probing = true;
  const taskGaps: number[] = [];
  let maxTaskGap = 0;
  const loop = new MessageChannel();
  let lastTurn = performance.now();
  loop.port1.onmessage = () => {
    const now = performance.now();
    const gap = now - lastTurn;
    lastTurn = now;
    maxTaskGap = Math.max(maxTaskGap, gap);
    if (gap > LONG_MS) taskGaps.push(gap);
    if (probing) loop.port2.postMessage(0);
  };
  loop.port2.postMessage(0);
  const frameGaps: number[] = [];
  let maxFrameGap = 0;
  let lastFrame = performance.now();
  // Each scan's Enter (as sent) waits for its line to show the quantity it brings.
  const pending: { productId: string; quantity: number; sentAt: number }[] = [];
  const quantity: number[] = [];
  const frame = () => {
    const now = performance.now();
    const gap = now - lastFrame;
    lastFrame = now;
    maxFrameGap = Math.max(maxFrameGap, gap);
    if (gap > LONG_MS) frameGaps.push(gap);
    const shown = pending.filter((p) => (shownQuantity(p.productId) ?? 0) >= p.quantity);
    if (shown.length) {
      for (const p of shown) pending.splice(pending.indexOf(p), 1);
      const stamp = new MessageChannel();
      stamp.port1.onmessage = () => { const at = performance.now(); for (const p of shown) quantity.push(at - p.sentAt); };
      stamp.port2.postMessage(0);
    }
    if (probing) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  // The screen says so when a code is not in the catalogue: merged bursts are codes too long.
  let merged = 0;
  let unknown = 0;
  const toasts = new MutationObserver((records) => {
    for (const r of records) for (const node of r.addedNodes) {
      const code = NOT_FOUND.exec(node.textContent ?? '')?.[1];
      if (code === undefined) continue;
      if (code.length > 13) merged++;
      else unknown++;
    }
  });
  toasts.observe(document.body, { childList: true, subtree: true });

  const start = performance.now() + 100;
  const spacing = 1000 / perSecond;
  const delays: number[] = [];
  const pressAt = (key: string, due: number) => {
    delays.push(performance.now() - due);
    press(key, keyClock === 'pressed' ? due : undefined);
  };
  scans.forEach((scan, i) => {
    const at = start + i * spacing;
    [...scan.code].forEach((key, k) => setTimeout(() => pressAt(key, at + 2 * k), at + 2 * k - performance.now()));
    const enterAt = at + 2 * scan.code.length;
    setTimeout(() => {
      const count = (sent.get(scan.productId) ?? 0) + 1;
      sent.set(scan.productId, count);
      pending.push({ productId: scan.productId, quantity: (before.get(scan.productId) ?? 0) + count, sentAt: enterAt });
      pressAt('Enter', enterAt);
    }, enterAt - performance.now());
  });
  await sleep(start + scans.length * spacing - performance.now());
  const quietBy = performance.now() + OUTCOME_LIMIT_MS;
  while (pending.length && performance.now() < quietBy) await sleep(50);
  await sleep(500);
  probing = false;
  observer?.disconnect();
  toasts.disconnect();

  let dropped = 0;
  let extra = 0;
  for (const [productId, count] of sent) {
    const delta = (shownQuantity(productId) ?? 0) - (before.get(productId) ?? 0);
    if (delta < count) dropped += count - delta;
    if (delta > count) extra += delta - count;
  }
  return {
    scans: scans.length, perSecond, keyClock, keyDelays: delays, quantity, dropped, merged, unknown, extra, longTasks, taskGaps, frameGaps,
    maxTaskGap, maxFrameGap,
  };
}
