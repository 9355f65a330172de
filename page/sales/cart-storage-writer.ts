// Writes the stored cart without holding up a scan: a change of the lines alone (a scan, a
// quantity) is written once the page is idle, and at the latest CART_WRITE_BOUND_MS later;
// several such changes in a row are written once. Any other change (customer, payments,
// return mode, stock overrides, the sale's identity) is written at once with whatever is
// pending, as is the pending state when the page is hidden, left or the screen goes away.
import { useEffect, useRef } from 'react';
import type { CartState } from './cart-state';
import { CART_STORAGE_KEY, storedCartText } from './cart-storage';

/** The longest a change of the lines waits before it is in storage. */
export const CART_WRITE_BOUND_MS = 250;

type Stored = Pick<CartState, 'lines' | 'customer' | 'payments' | 'returnMode' | 'stockOverrides' | 'saleIdentity'>;

/** Whether only the lines differ between two states (compared by reference, as the reducer keeps what it does not change). */
export function onlyLinesChanged(before: Stored, after: Stored): boolean {
  return before.customer === after.customer && before.payments === after.payments && before.returnMode === after.returnMode
    && before.stockOverrides === after.stockOverrides && before.saleIdentity === after.saleIdentity;
}

function writeNow(state: Stored): void {
  try {
    window.localStorage.setItem(CART_STORAGE_KEY, storedCartText(state as CartState));
  } catch {
    // A full or unavailable storage loses only the reload safety net.
  }
}

interface IdleWindow {
  requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number;
  cancelIdleCallback?: (handle: number) => void;
}

export function useStoredCartWriter(state: CartState): void {
  const written = useRef<Stored | null>(null);
  const pending = useRef<Stored | null>(null);
  const cancel = useRef<(() => void) | null>(null);

  const flush = useRef(() => {
    cancel.current?.();
    cancel.current = null;
    const next = pending.current;
    pending.current = null;
    if (next && next !== written.current) {
      writeNow(next);
      written.current = next;
    }
  }).current;

  useEffect(() => {
    if (typeof window === 'undefined') return;
    const last = pending.current ?? written.current;
    const same = last !== null && onlyLinesChanged(last, state) && last.lines === state.lines;
    if (same) return;
    pending.current = state;
    if (last === null || !onlyLinesChanged(last, state)) {
      flush();
      return;
    }
    if (cancel.current) return;
    const idle = window as unknown as IdleWindow;
    if (idle.requestIdleCallback && idle.cancelIdleCallback) {
      const handle = idle.requestIdleCallback(flush, { timeout: CART_WRITE_BOUND_MS });
      cancel.current = () => idle.cancelIdleCallback?.(handle);
    } else {
      const timer = setTimeout(flush, CART_WRITE_BOUND_MS);
      cancel.current = () => clearTimeout(timer);
    }
  }, [state, flush]);

  useEffect(() => {
    if (typeof window === 'undefined') return undefined;
    const onHidden = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    window.addEventListener('pagehide', flush);
    window.addEventListener('beforeunload', flush);
    document.addEventListener('visibilitychange', onHidden);
    return () => {
      window.removeEventListener('pagehide', flush);
      window.removeEventListener('beforeunload', flush);
      document.removeEventListener('visibilitychange', onHidden);
      flush();
    };
  }, [flush]);
}
