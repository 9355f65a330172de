// When a scan's toast is asked of the toast library: a lone scan's at once after its frame;
// a run of quick scans' when the scanner pauses (or every second of a long run), the latest
// text of each product, only as many products as the toast area shows.
import { toast } from 'sonner';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { TOASTS_IN_VIEW } from '../shell/toast-area';

type Module = typeof import('./scan-toast');
let scanToast: Module;
let shown: [string, string, number][];

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.stubGlobal('requestAnimationFrame', (frame: () => void) => setTimeout(frame, 16));
  vi.resetModules();
  scanToast = await import('./scan-toast');
  shown = [];
  vi.spyOn(toast, 'success').mockImplementation((text, data) => {
    shown.push([String(data?.id), String(text), Number(data?.duration)]);
    return data?.id ?? 0;
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Asks one toast per entry, `gapMs` apart; each entry is a product number and its count. */
function scan(entries: [number, number][], gapMs: number): void {
  for (const [i, [product, count]] of entries.entries()) {
    if (i > 0) vi.advanceTimersByTime(gapMs);
    scanToast.toastScanAfterPaint(`scan-p${product}`, `Producto ${product} · ${count}`);
  }
}

test('a lone scan shows its toast right after, with its id, text and 1.5 s', () => {
  scan([[1, 1]], 0);
  expect(shown).toEqual([]);
  vi.advanceTimersByTime(20);
  expect(shown).toEqual([['scan-p1', 'Producto 1 · 1', scanToast.SCAN_TOAST_MS]]);
});

test('scans a hand apart each show their own toast', () => {
  scan([[1, 1], [2, 1], [1, 2]], scanToast.QUIET_MS + 50);
  vi.advanceTimersByTime(100);
  expect(shown.map(([id, text]) => `${id} ${text}`)).toEqual(['scan-p1 Producto 1 · 1', 'scan-p2 Producto 2 · 1', 'scan-p1 Producto 1 · 2']);
});

test('a quick run shows, once it pauses, the latest text of the products the area can show', () => {
  // 20 a second: 1, then 2 3 4 5 6 2 7 3 (2 and 3 again).
  scan([[1, 1], [2, 1], [3, 1], [4, 1], [5, 1], [6, 1], [2, 2], [7, 1], [3, 2]], 50);
  expect(shown.map(([id]) => id)).toEqual(['scan-p1']);
  vi.advanceTimersByTime(scanToast.QUIET_MS - 1);
  expect(shown).toHaveLength(1);
  vi.advanceTimersByTime(1);
  expect(shown.slice(1).map(([id, text]) => `${id} ${text}`)).toEqual(
    ['scan-p6 Producto 6 · 1', 'scan-p2 Producto 2 · 2', 'scan-p7 Producto 7 · 1', 'scan-p3 Producto 3 · 2'],
  );
  expect(shown.slice(1)).toHaveLength(TOASTS_IN_VIEW);
});

test('a long run still shows its latest toasts every second', () => {
  const run = Array.from({ length: 30 }, (_, i): [number, number] => [i % 10, Math.floor(i / 10) + 1]);
  scan(run.slice(0, 23), 50); // 1.1 s into the run
  expect(shown.length).toBeGreaterThan(1);
  const during = shown.length;
  scan(run.slice(23), 50);
  vi.advanceTimersByTime(scanToast.QUIET_MS);
  expect(shown.length).toBeGreaterThan(during);
  expect(shown.at(-1)).toEqual(['scan-p9', 'Producto 9 · 3', scanToast.SCAN_TOAST_MS]);
});
