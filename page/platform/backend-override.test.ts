// @vitest-environment jsdom
// The test host's back-end override: taken from `?backend=` on the HTTP transport
// only, loopback origins only, and kept for the tab across route changes.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { VeltoIpc } from './invoke';
import { BACKEND_STORAGE_KEY, testHostBackendOverride } from './test-host';

beforeEach(() => {
  window.sessionStorage.clear();
  delete window.__VELTO_IPC__;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  window.history.replaceState(null, '', '/');
});

test('a loopback back end named at first load is kept after the route changes', () => {
  window.history.replaceState(null, '', '/?token=t&backend=http%3A%2F%2F127.0.0.1%3A45678');
  expect(testHostBackendOverride()).toBe('http://127.0.0.1:45678');
  window.history.replaceState(null, '', '/dashboard');
  expect(testHostBackendOverride()).toBe('http://127.0.0.1:45678');
});

test.each(['https://127.0.0.1:4567', 'http://ejemplo.test:8787', 'http://127.0.0.1:4567/api', 'http://127.0.0.1.ejemplo.test:80', 'http://127.0.0.1:99999'])(
  '%s is ignored and nothing is kept',
  (backend) => {
    window.history.replaceState(null, '', `/?backend=${encodeURIComponent(backend)}`);
    expect(testHostBackendOverride()).toBeNull();
    expect(window.sessionStorage.getItem(BACKEND_STORAGE_KEY)).toBeNull();
  },
);

test('the window never takes an override, whatever the address says', () => {
  window.__VELTO_IPC__ = { invoke: async () => null, listen: () => () => {} } satisfies VeltoIpc;
  window.history.replaceState(null, '', '/?backend=http%3A%2F%2F127.0.0.1%3A45678');
  expect(testHostBackendOverride()).toBeNull();
});
