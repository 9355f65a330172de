// The toast of a scanned unit, shown once the frame with the line's new quantity is on its
// way: the toast library draws and measures each toast as it comes, which would otherwise
// hold the scan's own render. Toasts of one id asked within a frame show once, the latest.
// The toast area shows four toasts at most: a scan's toast with four newer scan toasts in
// front of it is out of view, and is dismissed then rather than kept (and drawn again with
// every toast that comes) until its time runs out.
import { toast } from 'sonner';

/** How long a scan's toast stays. */
export const SCAN_TOAST_MS = 1500;
/** A hidden page runs no frames: the toasts go after this long regardless. */
const LATEST_MS = 100;

/** Scan toasts kept at most: as many as the toast area shows. */
export const SCAN_TOASTS_KEPT = 4;

const pending = new Map<string, string>();
let scheduled = false;
const isScanToast = (id: string | number) => typeof id === 'string' && id.startsWith('scan-');

/** Dismisses the scan toasts that have SCAN_TOASTS_KEPT newer scan toasts in front of them (the toasts on screen, oldest first). */
function dismissOutOfView(): void {
  const scans = toast.getToasts().filter((t) => isScanToast(t.id));
  for (const out of scans.slice(0, Math.max(0, scans.length - SCAN_TOASTS_KEPT))) toast.dismiss(out.id);
}

function flush(): void {
  if (!scheduled) return;
  scheduled = false;
  const shown = [...pending];
  pending.clear();
  for (const [id, text] of shown) toast.success(text, { id, duration: SCAN_TOAST_MS });
  if (shown.length) dismissOutOfView();
}

/** Shows `text` under `id` after the next frame (the latest text of the id wins). */
export function toastScanAfterPaint(id: string, text: string): void {
  pending.set(id, text);
  if (scheduled) return;
  scheduled = true;
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(flush, 0));
  setTimeout(flush, LATEST_MS);
}
