// @vitest-environment jsdom
// A test's back-end override: taken from `?backend=` on the HTTP transport, and in
// the window only under WebDriver; loopback origins only, kept for the tab.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { BACKEND_STORAGE_KEY, testBackendOverride, type VeltoIpc } from './invoke';

beforeEach(() => {
  window.sessionStorage.clear();
  delete window.__VELTO_IPC__;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  delete (window.navigator as { webdriver?: boolean }).webdriver;
  window.history.replaceState(null, '', '/');
});

test('a loopback back end named at first load is kept after the route changes', () => {
  window.history.replaceState(null, '', '/?token=t&backend=http%3A%2F%2F127.0.0.1%3A45678');
  expect(testBackendOverride()).toBe('http://127.0.0.1:45678');
  window.history.replaceState(null, '', '/dashboard');
  expect(testBackendOverride()).toBe('http://127.0.0.1:45678');
});

test.each(['https://127.0.0.1:4567', 'http://ejemplo.test:8787', 'http://127.0.0.1:4567/api', 'http://127.0.0.1.ejemplo.test:80', 'http://127.0.0.1:99999'])(
  '%s is ignored and nothing is kept',
  (backend) => {
    window.history.replaceState(null, '', `/?backend=${encodeURIComponent(backend)}`);
    expect(testBackendOverride()).toBeNull();
    expect(window.sessionStorage.getItem(BACKEND_STORAGE_KEY)).toBeNull();
  },
);

test.each([
  { webdriver: false, taken: null },
  { webdriver: true, taken: 'http://127.0.0.1:45678' },
])('the window takes an override only under WebDriver (navigator.webdriver $webdriver)', ({ webdriver, taken }) => {
  Object.defineProperty(window.navigator, 'webdriver', { value: webdriver, configurable: true });
  window.__VELTO_IPC__ = { invoke: async () => null, listen: () => () => {} } satisfies VeltoIpc;
  window.history.replaceState(null, '', '/?backend=http%3A%2F%2F127.0.0.1%3A45678');
  expect(testBackendOverride()).toBe(taken);
});
