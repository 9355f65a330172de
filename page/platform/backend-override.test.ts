// @vitest-environment jsdom
// A test's back-end and card-agent overrides: taken from `?backend=` and `?agente=` on the HTTP transport, and in
// the window only under WebDriver; loopback origins only, kept for the tab. The agent's shorter limit
// (`?agente_espera=`) is taken on the test host alone, and only ever shortens.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { VeltoIpc } from './invoke';
import { AGENT_OPERATION_MS, agentOperationMs } from '../providers/sitef.provider';
import {
  BACKEND_STORAGE_KEY, CARD_AGENT_STORAGE_KEY, CARD_AGENT_WAIT_STORAGE_KEY, testBackendOverride, testCardAgentOverride, testCardAgentWaitMs,
} from './test-host';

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

test('the card agent named by ?agente= is kept for the tab and becomes the agent origin', async () => {
  const { cardAgentOrigin } = await import('./http');
  expect(cardAgentOrigin()).toBe('http://127.0.0.1:5000');
  window.history.replaceState(null, '', '/?token=t&agente=http%3A%2F%2Flocalhost%3A41234%2F');
  expect(cardAgentOrigin()).toBe('http://localhost:41234');
  window.history.replaceState(null, '', '/cobro');
  expect(cardAgentOrigin()).toBe('http://localhost:41234');
  expect(window.sessionStorage.getItem(CARD_AGENT_STORAGE_KEY)).toBe('http://localhost:41234');
});

test('an agent that is not a loopback http origin is ignored', () => {
  window.history.replaceState(null, '', `/?agente=${encodeURIComponent('http://ejemplo.test:5000')}`);
  expect(testCardAgentOverride()).toBeNull();
  expect(window.sessionStorage.getItem(CARD_AGENT_STORAGE_KEY)).toBeNull();
});

test('the agent\'s shorter limit named by ?agente_espera= is kept for the tab and rules its operations', () => {
  expect(agentOperationMs()).toBe(AGENT_OPERATION_MS);
  window.history.replaceState(null, '', '/__prueba/cobro?token=t&agente_espera=3000');
  expect(agentOperationMs()).toBe(3000);
  window.history.replaceState(null, '', '/cobro');
  expect(agentOperationMs()).toBe(3000);
  expect(window.sessionStorage.getItem(CARD_AGENT_WAIT_STORAGE_KEY)).toBe('3000');
});

test.each(['0', '-5', '2.5', '3s', '', '99999999'])('?agente_espera=%s is ignored and nothing is kept', (wait) => {
  window.history.replaceState(null, '', `/?agente_espera=${encodeURIComponent(wait)}`);
  expect(testCardAgentWaitMs()).toBeNull();
  expect(agentOperationMs()).toBe(AGENT_OPERATION_MS);
  expect(window.sessionStorage.getItem(CARD_AGENT_WAIT_STORAGE_KEY)).toBeNull();
});

test.each([
  { place: 'in the window, even under WebDriver', window: true, wait: '3000', limit: AGENT_OPERATION_MS },
  { place: 'on the test host, a longer limit', window: false, wait: '600000', limit: AGENT_OPERATION_MS },
])('$place: the agent keeps its own limit', ({ window: inWindow, wait, limit }) => {
  if (inWindow) {
    Object.defineProperty(window.navigator, 'webdriver', { value: true, configurable: true });
    window.__VELTO_IPC__ = { invoke: async () => null, listen: () => () => {} } satisfies VeltoIpc;
  }
  window.history.replaceState(null, '', `/?agente_espera=${wait}`);
  expect(agentOperationMs()).toBe(limit);
});
