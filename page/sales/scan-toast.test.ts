// @vitest-environment jsdom
// The scan toasts kept on screen: a scan's toast behind four newer scan toasts is dismissed,
// other toasts are left alone, and a toast shown again is updated where it is.
import { toast } from 'sonner';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { SCAN_TOASTS_KEPT, toastScanAfterPaint } from './scan-toast';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  toast.dismiss();
  vi.useRealTimers();
});

const live = () => toast.getToasts().map((t) => t.id);

test('scan toasts beyond the four newest are dismissed; others stay; one shown again keeps its place', () => {
  toast.info('Internet volvió', { id: 'conexion' });
  for (const n of [1, 2, 3, 4]) {
    toastScanAfterPaint(`scan-p${n}`, `Producto ${n} · 1`);
    vi.advanceTimersByTime(200);
  }
  expect(live()).toEqual(['conexion', 'scan-p1', 'scan-p2', 'scan-p3', 'scan-p4']);
  toastScanAfterPaint('scan-p2', 'Producto 2 · 2');
  vi.advanceTimersByTime(200);
  expect(live()).toEqual(['conexion', 'scan-p1', 'scan-p2', 'scan-p3', 'scan-p4']);
  expect(toast.getToasts().find((t) => t.id === 'scan-p2')).toMatchObject({ title: 'Producto 2 · 2' });

  toastScanAfterPaint('scan-p5', 'Producto 5 · 1');
  toastScanAfterPaint('scan-p6', 'Producto 6 · 1');
  vi.advanceTimersByTime(200);
  expect(live()).toEqual(['conexion', 'scan-p3', 'scan-p4', 'scan-p5', 'scan-p6']);
  expect(live().filter((id) => String(id).startsWith('scan-'))).toHaveLength(SCAN_TOASTS_KEPT);
});
