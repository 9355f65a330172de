// The toast of a scanned unit, shown once the frame with the line's new quantity is on its
// way: the toast library draws and measures each toast as it comes, which would otherwise
// hold the scan's own render. Toasts of one id asked within a frame show once, the latest.
import { toast } from 'sonner';

/** How long a scan's toast stays. */
export const SCAN_TOAST_MS = 1500;
/** A hidden page runs no frames: the toasts go after this long regardless. */
const LATEST_MS = 100;

const pending = new Map<string, string>();
let scheduled = false;

function flush(): void {
  if (!scheduled) return;
  scheduled = false;
  const shown = [...pending];
  pending.clear();
  for (const [id, text] of shown) toast.success(text, { id, duration: SCAN_TOAST_MS });
}

/** Shows `text` under `id` after the next frame (the latest text of the id wins). */
export function toastScanAfterPaint(id: string, text: string): void {
  pending.set(id, text);
  if (scheduled) return;
  scheduled = true;
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(flush, 0));
  setTimeout(flush, LATEST_MS);
}
