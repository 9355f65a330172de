// @vitest-environment jsdom
// The top bar's window keys and its connectivity toasts.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { ConnectivityState } from '../sync/connectivity';
import { ToastArea } from './toast-area';
import { SE_FUE_INTERNET, VOLVIO_INTERNET, useConnectivityToasts, useTopBarHotkeys, type HotKeys } from './top-bar-hooks';

afterEach(cleanup);

function Keys({ keys }: { keys: HotKeys }) {
  useTopBarHotkeys(keys);
  return null;
}

describe('hot keys', () => {
  test.each([
    { name: 'Ctrl+Alt+I', init: { key: 'i', code: 'KeyI', ctrlKey: true, altKey: true }, runs: 'instalacion' },
    { name: 'Ctrl+Alt+Shift+I', init: { key: 'I', code: 'KeyI', ctrlKey: true, altKey: true, shiftKey: true }, runs: 'instalacion' },
    { name: 'F1', init: { key: 'F1' }, runs: 'atajos' },
    { name: 'F9', init: { key: 'F9' }, runs: 'notaDeDebito' },
    { name: 'Ctrl+F1', init: { key: 'F1', ctrlKey: true }, runs: null },
    { name: 'a letter', init: { key: 'i' }, runs: null },
  ])('$name runs $runs and keeps the browser from acting', ({ init, runs }) => {
    const keys = { instalacion: vi.fn(), atajos: vi.fn(), notaDeDebito: vi.fn() };
    render(<Keys keys={keys} />);
    const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    window.dispatchEvent(event);
    for (const [name, fn] of Object.entries(keys)) expect(fn.mock.calls.length, name).toBe(name === runs ? 1 : 0);
    expect(event.defaultPrevented).toBe(runs !== null);
  });
});

function Toasts({ state }: { state: ConnectivityState }) {
  useConnectivityToasts(state);
  return <ToastArea />;
}

const at = (online: boolean, servidorLento = false): ConnectivityState => ({ online, servidorLento, lastCheckAt: 1, lastSuccessAt: 1 });

test('losing and regaining the connection each show their toast; the state at opening shows none', async () => {
  // sonner asks for the colour scheme.
  window.matchMedia ??= ((query: string) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} })) as never;
  const { rerender } = render(<Toasts state={at(false)} />);
  expect(screen.queryByText(SE_FUE_INTERNET)).toBeNull();
  act(() => rerender(<Toasts state={at(true)} />));
  expect(await screen.findByText(VOLVIO_INTERNET)).toBeTruthy();
  act(() => rerender(<Toasts state={at(false)} />));
  expect(await screen.findByText(SE_FUE_INTERNET)).toBeTruthy();
  act(() => rerender(<Toasts state={at(true, true)} />));
  expect(await screen.findByText('El servidor está tardando; la venta quedó guardada y se sube sola')).toBeTruthy();
});
