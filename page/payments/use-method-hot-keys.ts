// Digits 1 to 9 choose the n-th payment method, but only when typed alone: a barcode
// scanner types faster than a person, so a digit that follows another key by less than
// the gap, or is followed by one within it, chooses nothing. Only the keys a scanner types
// count, timed by when they were pressed: an arrow just before the digit, or a busy page
// handling a burst late, must not decide it.
import { useEffect, useRef } from 'react';
import { keyPressedAt } from '../kit/scanner/use-barcode-scanner';

/** A person's keys come at least this far apart; a scanner's do not. */
export const METHOD_KEY_GAP_MS = 70;

/** A key typed in a text box, or anywhere inside an open dialog, belongs there. */
function keyBelongsElsewhere(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'INPUT' || target.closest('[role="dialog"]') !== null;
}

export function useMethodHotKeys(enabled: boolean, methodCount: number, onChoose: (index: number) => void): void {
  const chooseRef = useRef(onChoose);
  chooseRef.current = onChoose;
  useEffect(() => {
    if (!enabled) return;
    let lastKeyAt = -Infinity;
    let pending: ReturnType<typeof setTimeout> | null = null;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key.length !== 1) return; // not printable: no scanner types it
      const now = keyPressedAt(event);
      const tooSoon = now - lastKeyAt < METHOD_KEY_GAP_MS;
      lastKeyAt = now;
      if (pending !== null) {
        clearTimeout(pending);
        pending = null;
      }
      if (tooSoon || event.ctrlKey || event.altKey || event.metaKey || keyBelongsElsewhere(event.target)) return;
      if (!/^[1-9]$/.test(event.key)) return;
      const index = Number(event.key) - 1;
      if (index >= methodCount) return;
      pending = setTimeout(() => {
        pending = null;
        chooseRef.current(index);
      }, METHOD_KEY_GAP_MS);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      if (pending !== null) clearTimeout(pending);
    };
  }, [enabled, methodCount]);
}
