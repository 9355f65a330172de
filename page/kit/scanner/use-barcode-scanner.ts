// Tells a keyboard-wedge scanner's bursts from a person's typing and hands the
// scanned code to the screen. A burst needs EVERY gap after its first key under
// BURST_GAP_MS: one rolled key pair inside slow typing never makes a scan. Keys are timed
// by when they were pressed, not when the page got round to them: on a busy page a burst
// is handled late and in a clump, and its handling times say nothing about the scanner.
// Likewise a burst that stops without Enter goes to the field as typing only once the page
// is quiet: a timer that fires late may run before keys that were waiting behind it.
import { useEffect, useRef } from 'react';
import { claimExclusiveScanner, isExclusiveOwner, isScannerActive, releaseExclusiveScanner } from './scanner-claim';
import { focusedTextField, insertAtCaret, setFieldValue, type TextField } from './text-field-value';

/** Gap (ms) under which two keys belong to a scanner burst. */
export const BURST_GAP_MS = 35;
/** Gap (ms) after which a key starts a new buffer. */
export const BUFFER_RESET_MS = 120;
/** A timer this much later than asked for means the page was busy: keys may still be waiting. */
export const LATE_TIMER_MS = 25;
/** How far ahead of the page's clock a key's own time may be and still be believed. */
export const KEY_STAMP_AHEAD_MS = 100;
/** Held keys wait at most this long (ms) for a quiet moment before they go to the field. */
const HOLD_LIMIT_MS = 1_000;
/** How soon a late timer looks again. */
const RECHECK_MS = 10;

export interface BarcodeScannerOptions {
  onScan: (code: string) => void;
  enabled?: boolean;
  minLength?: number;
  exclusive?: boolean;
}

interface Buffer {
  text: string;
  lastAt: number;
  allFast: boolean;
  field: TextField | null;
  fieldValue: string;
  /** Keys held back from the field while the buffer looked like a burst. */
  held: string;
  flushTimer: ReturnType<typeof setTimeout> | null;
}

/**
 * When a key was pressed: the event's own time, which is on the page's clock and set when
 * the system delivered the key. The till's engine sometimes stamps a key some milliseconds
 * ahead of `performance.now()`; such a stamp is still the key's, and mixing it with
 * handling times would make gaps up. An event without one (zero, or an epoch time from an
 * engine that keeps another clock) is timed now.
 */
export function keyPressedAt(event: Event): number {
  const now = performance.now();
  const at = event.timeStamp;
  return Number.isFinite(at) && at > 0 && at <= now + KEY_STAMP_AHEAD_MS ? at : now;
}

const emptyBuffer = (): Buffer => ({ text: '', lastAt: 0, allFast: true, field: null, fieldValue: '', held: '', flushTimer: null });

export function useBarcodeScanner({ onScan, enabled = true, minLength = 4, exclusive = false }: BarcodeScannerOptions): void {
  const onScanRef = useRef(onScan);
  onScanRef.current = onScan;
  const minLengthRef = useRef(minLength);
  minLengthRef.current = minLength;

  useEffect(() => {
    if (!enabled) return;
    const id = Symbol('scanner');
    if (exclusive) claimExclusiveScanner(id);
    let buffer = emptyBuffer();

    /** Gives held-back keys to the field they were meant for: typing is never lost. */
    const giveBack = () => {
      if (buffer.flushTimer) clearTimeout(buffer.flushTimer);
      buffer.flushTimer = null;
      if (buffer.held && buffer.field?.isConnected) insertAtCaret(buffer.field, buffer.held);
      buffer.held = '';
    };
    const reset = () => {
      giveBack();
      buffer = emptyBuffer();
    };
    /**
     * A burst that stops without Enter was typing: its held keys go to the field after
     * BUFFER_RESET_MS, but only when the timer comes on time (or the hold limit is reached).
     */
    const armFlush = () => {
      if (buffer.flushTimer) clearTimeout(buffer.flushTimer);
      buffer.flushTimer = null;
      if (!buffer.held) return;
      const armedAt = performance.now();
      const wait = (ms: number) => {
        const due = performance.now() + ms;
        buffer.flushTimer = setTimeout(() => {
          const now = performance.now();
          if (now - due > LATE_TIMER_MS && now - armedAt < HOLD_LIMIT_MS) wait(RECHECK_MS);
          else reset();
        }, ms);
      };
      wait(BUFFER_RESET_MS);
    };

    const onKeyDown = (event: KeyboardEvent) => {
      if (!isScannerActive(id)) return;
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      const target = document.activeElement;
      if (target?.closest('[role="dialog"]') && !isExclusiveOwner(id)) return;

      if (event.key === 'Enter') {
        const isScan = buffer.text.length >= minLengthRef.current && buffer.text.length >= 2 && buffer.allFast;
        if (!isScan) return reset();
        const code = buffer.text;
        const { field, fieldValue } = buffer;
        if (buffer.flushTimer) clearTimeout(buffer.flushTimer);
        buffer = emptyBuffer();
        event.preventDefault();
        event.stopImmediatePropagation();
        if (field?.isConnected && field.value !== fieldValue) setFieldValue(field, fieldValue);
        onScanRef.current(code);
        return;
      }
      if (event.key.length !== 1) return; // not printable

      const now = keyPressedAt(event);
      if (buffer.text && now - buffer.lastAt > BUFFER_RESET_MS) reset();
      if (!buffer.text) {
        buffer.field = focusedTextField(document);
        buffer.fieldValue = buffer.field?.value ?? '';
      } else if (now - buffer.lastAt >= BURST_GAP_MS) {
        buffer.allFast = false;
        giveBack(); // a slow gap: what was held back was typing after all
      }
      buffer.text += event.key;
      buffer.lastAt = now;

      if (buffer.text.length >= 2 && buffer.allFast) {
        event.preventDefault();
        buffer.held += event.key;
      }
      armFlush();
    };

    window.addEventListener('keydown', onKeyDown, { capture: true });
    return () => {
      window.removeEventListener('keydown', onKeyDown, { capture: true });
      if (buffer.flushTimer) clearTimeout(buffer.flushTimer);
      if (exclusive) releaseExclusiveScanner(id);
    };
  }, [enabled, exclusive]);
}
