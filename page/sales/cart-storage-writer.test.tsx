// @vitest-environment jsdom
// The stored cart written off the scan's path: lines within a bound (once for a run of
// changes), everything else at once, and whatever is pending when the page goes away.
import { cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { initialCartState, type CartLine, type CartState } from './cart-state';
import { CART_STORAGE_KEY, readStoredCart } from './cart-storage';
import { CART_WRITE_BOUND_MS, useStoredCartWriter } from './cart-storage-writer';

const line = (productId: string, quantity: number) => ({ productId, quantity, name: productId }) as unknown as CartLine;
const stored = () => readStoredCart(localStorage.getItem(CART_STORAGE_KEY));

let writes: number;
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  writes = 0;
  const setItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
    writes++;
    setItem.call(this, key, value);
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function mounted(first: CartState = initialCartState) {
  return renderHook(({ state }) => useStoredCartWriter(state), { initialProps: { state: first } });
}

test('a run of scans is written once, within the bound', () => {
  const { rerender } = mounted();
  expect(writes).toBe(1);
  let state: CartState = initialCartState;
  for (const q of [1, 2, 3]) {
    state = { ...state, lines: [line('p1', q)] };
    rerender({ state });
  }
  expect(stored().lines).toEqual([]);
  vi.advanceTimersByTime(CART_WRITE_BOUND_MS);
  expect(stored().lines.map((l) => l.quantity)).toEqual([3]);
  expect(writes).toBe(2);
});

test.each([
  { name: 'the page hidden', leave: () => {
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  } },
  { name: 'a reload (pagehide)', leave: () => window.dispatchEvent(new Event('pagehide')) },
])('$name writes the scan at once', ({ leave }) => {
  const { rerender } = mounted();
  rerender({ state: { ...initialCartState, lines: [line('p1', 1)] } });
  leave();
  expect(stored().lines.map((l) => l.productId)).toEqual(['p1']);
  Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
});

test('the screen going away writes what is pending', () => {
  const { rerender, unmount } = mounted();
  rerender({ state: { ...initialCartState, lines: [line('p1', 1)] } });
  unmount();
  expect(stored().lines.map((l) => l.productId)).toEqual(['p1']);
});

test('a payment, a customer or the sale identity is written at once, with the pending lines', () => {
  const { rerender } = mounted();
  const scanned: CartState = { ...initialCartState, lines: [line('p1', 1)] };
  rerender({ state: scanned });
  const identity = { clientUuid: '7b0c8f0e-2d1a-4c53-9a43-0d7d2c1f9b10', provisionalNumber: 'T1-9' };
  rerender({ state: { ...scanned, saleIdentity: identity as unknown as CartState['saleIdentity'] } });
  expect(stored().lines.map((l) => l.productId)).toEqual(['p1']);
  expect(stored().saleIdentity).toMatchObject({ clientUuid: identity.clientUuid });
});
