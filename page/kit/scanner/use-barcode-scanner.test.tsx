// @vitest-environment jsdom
// Scanner bursts against typing, over a real controlled field. The helper acts as the
// browser: a key press that nobody prevented types its character into the field.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { BUFFER_RESET_MS, keyPressedAt, useBarcodeScanner } from './use-barcode-scanner';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function Search({ onScan, exclusive = false, label = 'Buscar' }: { onScan: (c: string) => void; exclusive?: boolean; label?: string }) {
  const [text, setText] = useState('');
  const [submitted, setSubmitted] = useState<string[]>([]);
  useBarcodeScanner({ onScan, exclusive });
  return (
    <form onSubmit={(e) => { e.preventDefault(); setSubmitted((s) => [...s, text]); }}>
      <input aria-label={label} value={text} onChange={(e) => setText(e.target.value)} />
      <output aria-label={`${label} enviado`}>{submitted.join('|')}</output>
    </form>
  );
}

/** Presses each key `gapMs` after the previous one, then Enter. */
function typeKeys(field: HTMLInputElement, keys: string, gapMs: number) {
  for (const key of keys) {
    const reached = fireEvent.keyDown(field, { key });
    if (reached) fireEvent.change(field, { target: { value: field.value + key } });
    act(() => vi.advanceTimersByTime(gapMs));
  }
  const reached = fireEvent.keyDown(field, { key: 'Enter' });
  if (reached) fireEvent.submit(field.form!);
}

/** The search box with "ibu" typed a while ago and the focus in it. */
function searchWithText(onScan: (c: string) => void): HTMLInputElement {
  render(<Search onScan={onScan} />);
  const field = screen.getByLabelText<HTMLInputElement>('Buscar');
  field.focus();
  fireEvent.change(field, { target: { value: 'ibu' } });
  act(() => vi.advanceTimersByTime(500));
  return field;
}

test('13 digits at 10 ms then Enter is one scan and the field keeps its text', () => {
  const onScan = vi.fn();
  const field = searchWithText(onScan);
  typeKeys(field, '7591234567890', 10);
  expect(onScan).toHaveBeenCalledExactlyOnceWith('7591234567890');
  expect(field.value).toBe('ibu');
  expect(screen.getByLabelText('Buscar enviado').textContent).toBe('');
});

test('"1234" at 60 ms gaps is typing', () => {
  const onScan = vi.fn();
  render(<Search onScan={onScan} />);
  const field = screen.getByLabelText<HTMLInputElement>('Buscar');
  field.focus();
  typeKeys(field, '1234', 60);
  expect(onScan).not.toHaveBeenCalled();
  expect(screen.getByLabelText('Buscar enviado').textContent).toBe('1234');
});

test('a rolled fast pair inside slow typing is typing, and no key is lost', () => {
  const onScan = vi.fn();
  render(<Search onScan={onScan} />);
  const field = screen.getByLabelText<HTMLInputElement>('Buscar');
  field.focus();
  const gaps = [60, 60, 15, 60, 60];
  for (const [i, key] of [...'12345'].entries()) {
    if (fireEvent.keyDown(field, { key })) fireEvent.change(field, { target: { value: field.value + key } });
    act(() => vi.advanceTimersByTime(gaps[i]!));
  }
  if (fireEvent.keyDown(field, { key: 'Enter' })) fireEvent.submit(field.form!);
  expect(onScan).not.toHaveBeenCalled();
  expect(screen.getByLabelText('Buscar enviado').textContent).toBe('12345');
});

test('3 characters, however fast, are not a scan and reach the field', () => {
  const onScan = vi.fn();
  render(<Search onScan={onScan} />);
  const field = screen.getByLabelText<HTMLInputElement>('Buscar');
  field.focus();
  typeKeys(field, '123', 5);
  expect(onScan).not.toHaveBeenCalled();
  expect(screen.getByLabelText('Buscar enviado').textContent).toBe('123');
});

test('an exclusive scanner silences the others until it unmounts', () => {
  const screenScan = vi.fn();
  const dialogScan = vi.fn();
  const { rerender } = render(
    <>
      <Search onScan={screenScan} />
      <Search onScan={dialogScan} exclusive label="Diálogo" />
    </>,
  );
  const field = screen.getByLabelText<HTMLInputElement>('Buscar');
  field.focus();
  typeKeys(field, '7591234567890', 10);
  expect(dialogScan).toHaveBeenCalledExactlyOnceWith('7591234567890');
  expect(screenScan).not.toHaveBeenCalled();

  rerender(<Search onScan={screenScan} />);
  act(() => vi.advanceTimersByTime(500));
  typeKeys(screen.getByLabelText<HTMLInputElement>('Buscar'), '7591234567890', 10);
  expect(screenScan).toHaveBeenCalledExactlyOnceWith('7591234567890');
});

/** Presses the keys and Enter `pressedGapMs` apart; a busy page handles the i-th at `handledAt(i)` ms after the first press. */
function deliverLate(field: HTMLInputElement, keys: string, pressedGapMs: number, handledAt: (i: number) => number) {
  const firstPressed = performance.now();
  for (const [i, key] of [...keys, 'Enter'].entries()) {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    Object.defineProperty(event, 'timeStamp', { value: firstPressed + i * pressedGapMs });
    act(() => vi.advanceTimersByTime(Math.max(0, firstPressed + handledAt(i) - performance.now())));
    if (!field.dispatchEvent(event)) continue;
    if (key === 'Enter') fireEvent.submit(field.form!);
    else fireEvent.change(field, { target: { value: field.value + key } });
  }
}

// The key's own time decides, not when a busy page handled it.
test.each([
  { name: 'a scanner burst handled in a slow trickle is still one scan', pressed: 8, handledAt: (i: number) => 60 * (i + 1), scan: true },
  { name: 'typing handled in one clump is still typing', pressed: 60, handledAt: () => 60 * 14, scan: false },
])('$name', ({ pressed, handledAt, scan }) => {
  const onScan = vi.fn();
  render(<Search onScan={onScan} />);
  const field = screen.getByLabelText<HTMLInputElement>('Buscar');
  field.focus();
  act(() => vi.advanceTimersByTime(500));
  deliverLate(field, '7591234567890', pressed, handledAt);
  expect(onScan).toHaveBeenCalledTimes(scan ? 1 : 0);
  if (scan) expect(onScan).toHaveBeenCalledWith('7591234567890');
  expect(screen.getByLabelText('Buscar enviado').textContent).toBe(scan ? '' : '7591234567890');
});

/**
 * The page is busy for `busyMs` after the first `before` keys of a burst pressed 8 ms apart:
 * from then on the page's clock reads that much later when each timer fires, as it does
 * when the timers run behind a long task. The keys still carry the times they were pressed.
 */
function busyAfter(field: HTMLInputElement, keys: string, before: number, busyMs: number, deliverRest: boolean): (ms: number) => void {
  const firstPressed = performance.now();
  const fakeNow = performance.now.bind(performance);
  let behind = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => fakeNow() + behind);
  const press = (key: string, i: number) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    Object.defineProperty(event, 'timeStamp', { value: firstPressed + i * 8 });
    if (!field.dispatchEvent(event)) return;
    if (key === 'Enter') fireEvent.submit(field.form!);
    else fireEvent.change(field, { target: { value: field.value + key } });
  };
  const all = [...keys, 'Enter'];
  all.slice(0, before).forEach((key, i) => {
    press(key, i);
    act(() => vi.advanceTimersByTime(8));
  });
  behind = busyMs;
  // The flush timer comes due while the rest of the burst waits behind the long task.
  act(() => vi.advanceTimersByTime(BUFFER_RESET_MS));
  if (deliverRest) all.slice(before).forEach((key, i) => press(key, before + i));
  return (ms) => { behind += ms; };
}

test('a burst whose flush timer fires late, ahead of the keys waiting behind it, is still one scan', () => {
  const onScan = vi.fn();
  const field = searchWithText(onScan);
  busyAfter(field, '7591234567890', 6, 200, true);
  expect(onScan).toHaveBeenCalledExactlyOnceWith('7591234567890');
  expect(field.value).toBe('ibu');
});

test.each([
  { name: 'once a timer comes on time', busyMs: 200, stillBusy: false },
  { name: 'within a second on a page that stays busy', busyMs: 200, stillBusy: true },
])('fast keys without Enter reach the field as typing $name', ({ busyMs, stillBusy }) => {
  const onScan = vi.fn();
  render(<Search onScan={onScan} />);
  const field = screen.getByLabelText<HTMLInputElement>('Buscar');
  field.focus();
  act(() => vi.advanceTimersByTime(500));
  const fallBehind = busyAfter(field, '75912', 5, busyMs, false);
  expect(field.value).toBe('7'); // the rest is held while the page may still have keys to hand over
  if (stillBusy) {
    // Every look comes late: the page never goes quiet.
    for (let i = 0; i < 200 && field.value === '7'; i++) {
      fallBehind(50);
      act(() => vi.advanceTimersByTime(10));
    }
  } else {
    act(() => vi.advanceTimersByTime(20));
  }
  expect(field.value).toBe('75912');
  expect(onScan).not.toHaveBeenCalled();
});

test.each([
  { name: 'its own time', stamp: 1_000, now: 1_010, at: 1_000 },
  { name: 'a stamp a little ahead of the page clock (the till engine)', stamp: 1_020, now: 1_005, at: 1_020 },
  { name: 'now, for a stamp far ahead (an epoch time)', stamp: 1.7e12, now: 1_005, at: 1_005 },
  { name: 'now, for no stamp', stamp: 0, now: 1_005, at: 1_005 },
])('a key is timed by $name', ({ stamp, now, at }) => {
  vi.spyOn(performance, 'now').mockReturnValue(now);
  const event = new KeyboardEvent('keydown', { key: '7' });
  Object.defineProperty(event, 'timeStamp', { value: stamp });
  expect(keyPressedAt(event)).toBe(at);
});
