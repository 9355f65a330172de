// The back-end client against a real simulator on loopback: headers from
// ".pairing.dat", the one shared token refresh and its limits, the terminal-key
// revocation rule, and what a failure looks like once the client is done with it.
import { isAxiosError } from 'axios';
import { describe, expect, test } from 'vitest';
import { TEST_CASHIER, TEST_TERMINAL } from '../../simulators/backend/testing';
import { apiClient, describeBackendFailure, REQUEST_TIMEOUT_MS, REVOCATION_RECHECK_MS } from './api-client';
import { API_ENDPOINTS } from './endpoints';
import { isNetworkError, isRetryableBackendError, isServerSlow, isServerTardando } from './errors';
import { OFFLINE_MESSAGE } from './messages';
import { getCachedApiKey, getTerminalPairing, PAIRING_FILE } from '../session/pairing-store';
import { problemFromError } from './problems';
import { RECHECK_MS, useClientFixture } from './testing/client-fixture';
import { ACCESS_TOKEN_KEY, EXPIRES_AT_KEY, REFRESH_TOKEN_KEY } from '../session/token-storage';

const fx = useClientFixture();

/** Signs in through the client and stores the tokens as the session does. */
async function signIn() {
  const { data } = await apiClient.post(API_ENDPOINTS.auth.login, { ...TEST_CASHIER, branchId: 'b-1' });
  localStorage.setItem(ACCESS_TOKEN_KEY, data.token);
  localStorage.setItem(REFRESH_TOKEN_KEY, data.refreshToken);
  localStorage.setItem(EXPIRES_AT_KEY, String(data.tokenExpires));
  return data as { token: string; refreshToken: string };
}

const failureOf = (request: Promise<unknown>) =>
  request.then(
    () => expect.unreachable('the request should have failed'),
    (e: unknown) => e,
  );

const logged = async (method: string, path: string) =>
  (await fx.sim.requests()).filter((r) => r.method === method && r.path === path);

test('the limits are 12 s per request and 2.5 s before the second look', () => {
  expect(REQUEST_TIMEOUT_MS).toBe(12_000);
  expect(REVOCATION_RECHECK_MS).toBe(2_500);
});

test('a request carries the terminal key of .pairing.dat and the stored bearer token', async () => {
  await signIn();
  const { data } = await apiClient.get(API_ENDPOINTS.auth.me);
  expect(data.email).toBe(TEST_CASHIER.email);
  const [me] = await logged('GET', '/v1/auth/me');
  expect(me).toMatchObject({ terminalId: TEST_TERMINAL, hadTerminalKey: true, hadBearer: true });
});

describe('token refresh', () => {
  test('two concurrent 401s share one refresh; both are repeated with the new token and resolve', async () => {
    const first = await signIn();
    await fx.sim.control('POST', '/tokens/expire');
    // The refresh answers late so that both 401s are surely in while it is in flight.
    await fx.sim.arm({ route: 'POST /v1/auth/refresh', delayMs: 500 });
    const [a, b] = await Promise.all([apiClient.get(API_ENDPOINTS.auth.me), apiClient.get(API_ENDPOINTS.auth.me)]);
    expect([a.status, b.status]).toEqual([200, 200]);
    expect(await logged('POST', '/v1/auth/refresh')).toHaveLength(1);
    expect(await logged('GET', '/v1/auth/me')).toHaveLength(4);
    const stored = localStorage.getItem(ACCESS_TOKEN_KEY);
    expect(stored).not.toBe(first.token);
    expect(localStorage.getItem(REFRESH_TOKEN_KEY)).not.toBe(first.refreshToken);
    expect(apiClient.defaults.headers.common.Authorization).toBe(`Bearer ${stored}`);
  });

  test.each([
    { path: API_ENDPOINTS.auth.login, route: 'POST /v1/auth/email/login' },
    { path: API_ENDPOINTS.auth.refresh, route: 'POST /v1/auth/refresh' },
  ])('a 401 on $path never triggers a refresh and clears the tokens', async ({ path, route }) => {
    await signIn();
    await fx.sim.arm({ route, status: 401, body: { message: 'Unauthorized' } });
    const e = await failureOf(apiClient.post(path, {}));
    expect((e as Error).message).toBe('Credenciales inválidas');
    expect((await logged('POST', '/v1/auth/refresh')).length).toBe(path === API_ENDPOINTS.auth.refresh ? 1 : 0);
    expect(localStorage.getItem(ACCESS_TOKEN_KEY)).toBeNull();
    expect(localStorage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
  });

  test.each([
    // The short limit stands for the 12 s one against a refresh that never answers.
    { name: 'hangs past the limit', fault: { delayMs: 5_000 }, limitMs: 800, kept: true, slow: true, status: undefined },
    { name: 'meets a failing server', fault: { status: 503, body: { message: 'Service Unavailable' } }, limitMs: undefined, kept: true, slow: false, status: 503 },
    { name: 'is refused', fault: { status: 401, body: { message: 'Unauthorized' } }, limitMs: undefined, kept: false, slow: false, status: 401 },
  ])('a refresh that $name: tokens kept only when it was not refused', async ({ fault, limitMs, kept, slow, status }) => {
    await signIn();
    if (limitMs) fx.setTimeoutMs(limitMs);
    await fx.sim.control('POST', '/tokens/expire');
    await fx.sim.arm({ route: 'POST /v1/auth/refresh', ...fault });
    const e = await failureOf(apiClient.get(API_ENDPOINTS.auth.me));
    expect(isAxiosError(e) ? e.response?.status : 'not axios').toBe(status);
    expect(isServerSlow(e)).toBe(slow);
    expect(isRetryableBackendError(e)).toBe(kept);
    expect(localStorage.getItem(REFRESH_TOKEN_KEY) !== null).toBe(kept);
    expect(localStorage.getItem(ACCESS_TOKEN_KEY) !== null).toBe(kept);
  });
});

describe('terminal key revocation', () => {
  test('a key the back end no longer knows: one more look after the pause, then unpaired and reloaded', async () => {
    await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { apiKey: 'una-clave-nueva' });
    const e = await failureOf(apiClient.get(API_ENDPOINTS.terminals.me));
    expect(isAxiosError(e) && e.response?.data).toEqual({ message: 'Invalid API key' });
    const looks = await logged('GET', '/v1/terminals/me');
    expect(looks).toHaveLength(2);
    expect((looks[1]?.at ?? 0) - (looks[0]?.at ?? 0)).toBeGreaterThanOrEqual(RECHECK_MS - 5);
    expect(fx.reloadPage).toHaveBeenCalledTimes(1);
    expect(getCachedApiKey()).toBeNull();
    expect(await getTerminalPairing()).toBeNull();
    expect(fx.stores.saved.get(PAIRING_FILE)).toEqual({});
  });

  test('a second look that succeeds leaves the pairing and the page as they were', async () => {
    await fx.sim.arm({ route: 'GET /v1/terminals/me', status: 401, body: { message: 'Invalid API key' }, times: 1 });
    await failureOf(apiClient.get(API_ENDPOINTS.terminals.me));
    expect(await logged('GET', '/v1/terminals/me')).toHaveLength(2);
    expect(fx.reloadPage).not.toHaveBeenCalled();
    expect(getCachedApiKey()).not.toBeNull();
    expect((await getTerminalPairing())?.terminalId).toBe(TEST_TERMINAL);
  });

  test('"Terminal desactivada" unpairs nothing, refreshes nothing and is the problem "caja-desactivada"', async () => {
    await signIn();
    await fx.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { isActive: false });
    const e = await failureOf(apiClient.get(API_ENDPOINTS.auth.me));
    expect(problemFromError(e).tipo).toBe('caja-desactivada');
    expect(await logged('GET', '/v1/auth/me')).toHaveLength(1);
    expect(await logged('POST', '/v1/auth/refresh')).toHaveLength(0);
    expect(fx.reloadPage).not.toHaveBeenCalled();
    expect(await getTerminalPairing()).not.toBeNull();
    expect(localStorage.getItem(ACCESS_TOKEN_KEY)).not.toBeNull();
  });

  test('a 401 whose message is not text is an ordinary 401', async () => {
    await fx.sim.arm({ route: 'GET /v1/terminals/me', status: 401, body: { message: ['api key', 42] } });
    const e = await failureOf(apiClient.get(API_ENDPOINTS.terminals.me));
    expect((e as Error).message).toBe('Credenciales inválidas');
    expect(await logged('GET', '/v1/terminals/me')).toHaveLength(1);
    expect(await getTerminalPairing()).not.toBeNull();
  });
});

describe('failures as the caller sees them', () => {
  test('a route slower than the limit is a slow server and a network error, never "sin-red"', async () => {
    fx.setTimeoutMs(300); // stands for the 12 s limit against a 13 s delay
    await fx.sim.arm({ route: 'GET /v1/terminals/me', delayMs: 1_300 });
    const e = await failureOf(apiClient.get(API_ENDPOINTS.terminals.me));
    expect({ slow: isServerSlow(e), network: isNetworkError(e), tardando: isServerTardando(e) }).toEqual({ slow: true, network: true, tardando: true });
    expect((e as Error).message).toBe(OFFLINE_MESSAGE);
    expect(problemFromError(e).tipo).toBe('servidor-lento');
  });

  test('a dropped connection is "sin-red" with the offline message', async () => {
    await fx.sim.arm({ route: 'GET /v1/terminals/me', drop: true });
    const e = await failureOf(apiClient.get(API_ENDPOINTS.terminals.me));
    expect((e as Error).message).toBe(OFFLINE_MESSAGE);
    expect(isServerSlow(e)).toBe(false);
    expect(problemFromError(e)).toMatchObject({ tipo: 'sin-red', titulo: 'Sin conexión con el servidor', pasajero: true });
  });

  test('503 is the slow-server problem and retryable', async () => {
    await fx.sim.arm({ route: 'GET /v1/terminals/me', status: 503, body: { message: 'Service Unavailable' }, retryAfter: '60' });
    const e = await failureOf(apiClient.get(API_ENDPOINTS.terminals.me));
    expect(isServerTardando(e) && isRetryableBackendError(e)).toBe(true);
    expect(problemFromError(e).tipo).toBe('servidor-lento');
    expect(isAxiosError(e) && e.response?.headers['retry-after']).toBe('60');
  });

  test('a refused sign-in is in Spanish and keeps neither the password nor the key on the failure', async () => {
    const e = await failureOf(apiClient.post(API_ENDPOINTS.auth.login, { email: TEST_CASHIER.email, password: 'clave-equivocada' }));
    expect((e as Error).message).toBe('Credenciales inválidas');
    expect(isRetryableBackendError(e)).toBe(false);
    const everything = JSON.stringify(isAxiosError(e) ? e.toJSON() : e) + describeBackendFailure(e);
    expect(everything).not.toContain('clave-equivocada');
    expect(everything).not.toContain('clave-de-prueba');
    expect(describeBackendFailure(e)).toBe('POST /v1/auth/email/login → 422: Credenciales inválidas');
  });
});
