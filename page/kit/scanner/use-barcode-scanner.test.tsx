// @vitest-environment jsdom
// Scanner bursts against typing, over a real controlled field. The helper acts as the
// browser: a key press that nobody prevented types its character into the field.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useBarcodeScanner } from './use-barcode-scanner';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
});
afterEach(() => {
  cleanup();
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

test('13 digits at 10 ms then Enter is one scan and the field keeps its text', () => {
  const onScan = vi.fn();
  render(<Search onScan={onScan} />);
  const field = screen.getByLabelText<HTMLInputElement>('Buscar');
  field.focus();
  fireEvent.change(field, { target: { value: 'ibu' } });
  act(() => vi.advanceTimersByTime(500));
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
