// The toast of a scanned unit. The toast library draws every toast it holds again, and
// measures the one that came or changed (a forced layout), for each toast shown; a scanner
// sweeping goods sends up to 20 codes a second, far more toasts than anyone can read. So:
// - a scan after a quiet moment shows its toast once the frame with the line's new
//   quantity is on its way, never inside the scan's own render;
// - scans that follow the one before within QUIET_MS are a run: their toasts wait until the
//   scanner pauses (at most SHOW_EVERY_MS), then show together: the latest text of each
//   product, for the last products scanned only, as many as the toast area shows at once.
import { toast } from 'sonner';
import { TOASTS_IN_VIEW } from '../shell/toast-area';

/** How long a scan's toast stays. */
export const SCAN_TOAST_MS = 1500;
/** Scans closer together than this are a run (a hand scans slower; a sweep faster). */
export const QUIET_MS = 150;
/** During a long run the held toasts still show this often. */
export const SHOW_EVERY_MS = 1000;
/** A hidden page runs no frames: the toasts go after this long regardless. */
const LATEST_MS = 100;

/** Toasts waiting, in the order their products were last scanned. */
const pending = new Map<string, string>();
let lastAskedAt = Number.NEGATIVE_INFINITY;
let heldSince: number | null = null;
let afterFrame = false;
let timer: ReturnType<typeof setTimeout> | null = null;

function show(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  heldSince = null;
  afterFrame = false;
  const shown = [...pending].slice(-TOASTS_IN_VIEW);
  pending.clear();
  for (const [id, text] of shown) toast.success(text, { id, duration: SCAN_TOAST_MS });
}

/** Shows `text` under `id` after the next frame, or when a run of scans pauses (the latest text of the id wins). */
export function toastScanAfterPaint(id: string, text: string): void {
  const now = Date.now();
  const inRun = now - lastAskedAt < QUIET_MS;
  lastAskedAt = now;
  pending.delete(id);
  pending.set(id, text);
  if (afterFrame) return; // goes with the toast already waiting for its frame
  if (inRun || heldSince !== null) {
    heldSince ??= now;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(show, Math.max(0, Math.min(QUIET_MS, heldSince + SHOW_EVERY_MS - now)));
    return;
  }
  afterFrame = true;
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(() => { if (afterFrame && heldSince === null) show(); }, 0));
  timer = setTimeout(show, LATEST_MS);
}
