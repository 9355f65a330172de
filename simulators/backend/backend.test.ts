// The back-end simulator over real HTTP on loopback: the whole-server contract
// (keys, tokens, failures, idempotency, the shift conflict), per-route faults,
// CORS for the page's origins, and the demo data set.
import bcrypt from 'bcryptjs';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { demoData, ean13, DEMO_PAIRING_CODE } from './demo-data';
import { ROUTES, startBackendServer } from './server';
import {
  startTestBackend,
  TEST_CASHIER,
  TEST_OTHER_KEY,
  TEST_OTHER_TERMINAL,
  TEST_PAIRING_CODE,
  TEST_TERMINAL,
  TEST_TERMINAL_KEY,
  type TestBackend,
} from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend();
});
afterEach(() => sim.close());

async function call(method: string, path: string, init: { key?: string | null; token?: string; body?: unknown; headers?: Record<string, string> } = {}) {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', ...init.headers };
  if (init.key !== null) headers['X-Terminal-Api-Key'] = init.key ?? TEST_TERMINAL_KEY;
  if (init.token) headers.Authorization = `Bearer ${init.token}`;
  const response = await fetch(sim.apiUrl + path, {
    method,
    headers,
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  const text = await response.text();
  return { status: response.status, headers: response.headers, body: (text ? JSON.parse(text) : undefined) as Record<string, any> };
}

const signIn = async () => (await call('POST', '/v1/auth/email/login', { body: { ...TEST_CASHIER, branchId: 'b-1' } })).body;

describe('terminal key', () => {
  test.each([
    { name: 'no key', key: null, message: 'Missing terminal API key' },
    { name: 'an unknown key', key: 'no-existe', message: 'Invalid API key' },
  ])('a request with $name is refused with 401', async ({ key, message }) => {
    const answer = await call('GET', '/v1/terminals/me', { key });
    expect(answer).toMatchObject({ status: 401, body: { message } });
  });

  test('a deactivated terminal is refused with "Terminal desactivada" on every route', async () => {
    await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { isActive: false });
    for (const [method, path, body] of [['GET', '/v1/terminals/me', undefined], ['POST', '/v1/error-logs', {}]] as const) {
      expect(await call(method, path, { body }), path).toMatchObject({ status: 401, body: { message: 'Terminal desactivada' } });
    }
  });

  test('terminals/me answers the fields the page reads', async () => {
    const { status, body } = await call('GET', '/v1/terminals/me');
    expect(status).toBe(200);
    expect(body).toMatchObject({ id: TEST_TERMINAL, code: 'CAJA-T1', branchId: 'b-1', isActive: true, series: 1, invoiceSeries: 'FA', igtfFiscalMedium: null, sucursal: { id: 'b-1', isWithholdingAgent: false } });
  });

  test('pairing needs no key, is spent once, and the new key replaces the old', async () => {
    const paired = await call('POST', '/v1/terminals/pair', { key: null, body: { code: TEST_PAIRING_CODE.toLowerCase() } });
    expect(paired.status).toBe(200);
    expect(paired.body).toMatchObject({ terminalId: TEST_OTHER_TERMINAL, branchId: 'b-1', terminalCode: 'CAJA-T2', series: 2, invoiceSeries: 'FB' });
    expect(typeof paired.body.apiKey).toBe('string');
    expect((await call('GET', '/v1/terminals/me', { key: paired.body.apiKey })).body.id).toBe(TEST_OTHER_TERMINAL);
    expect((await call('GET', '/v1/terminals/me', { key: TEST_OTHER_KEY })).body.message).toBe('Invalid API key');
    expect((await call('POST', '/v1/terminals/pair', { key: null, body: { code: TEST_PAIRING_CODE } })).status).toBe(404);
    expect((await call('POST', '/v1/terminals/pair', { key: null, body: { code: 'ABC-DEF-GH1' } })).status).toBe(422);
  });
});

describe('sign-in and tokens', () => {
  test('sign-in answers tokens and the user; me answers the user with role and permissions', async () => {
    const login = await signIn();
    expect(login).toMatchObject({ user: { email: TEST_CASHIER.email, role: { name: 'cajero' }, permissions: ['pos.sell'] } });
    expect(login.tokenExpires).toBeGreaterThan(Date.now());
    const me = await call('GET', '/v1/auth/me', { token: login.token });
    expect(me.body).toMatchObject({ id: 'u-1', fullName: 'Cajera de Prueba', authorizedBranchIds: ['b-1'] });
  });

  test.each([
    { body: { email: TEST_CASHIER.email, password: 'otra-cosa' }, errors: { password: 'invalidCredentials' } },
    { body: { email: 'nadie@prueba.demo', password: 'x' }, errors: { email: 'userNotFound' } },
  ])('a failed sign-in is a 422 with field codes ($errors)', async ({ body, errors }) => {
    expect(await call('POST', '/v1/auth/email/login', { body })).toMatchObject({ status: 422, body: { errors } });
  });

  test('an expired access token is refused; refresh rotates, and a spent refresh token is refused', async () => {
    const login = await signIn();
    await sim.control('POST', '/tokens/expire');
    expect((await call('GET', '/v1/auth/me', { token: login.token })).status).toBe(401);
    const fresh = await call('POST', '/v1/auth/refresh', { key: null, token: login.refreshToken, body: {} });
    expect(fresh.status).toBe(200);
    expect(fresh.body.refreshToken).not.toBe(login.refreshToken);
    expect((await call('GET', '/v1/auth/me', { token: fresh.body.token })).status).toBe(200);
    expect((await call('POST', '/v1/auth/refresh', { key: null, token: login.refreshToken, body: {} })).status).toBe(401);
  });

  test('the request log never holds the password', async () => {
    await signIn();
    const [entry] = await sim.requests();
    expect(entry).toMatchObject({ path: '/v1/auth/email/login', terminalId: TEST_TERMINAL, body: { password: '[oculto]' } });
    expect(JSON.stringify(await sim.requests())).not.toContain(TEST_CASHIER.password);
  });
});

describe('idempotency and conflicts', () => {
  test('the same Idempotency-Key twice, even at once, creates one record and answers the same', async () => {
    const send = (key: string) => call('POST', '/v1/error-logs', { body: { message: 'rechazo' }, headers: { 'Idempotency-Key': key } });
    const [a, b] = await Promise.all([send('k-1'), send('k-1')]);
    const c = await send('k-1');
    expect(a.status).toBe(201);
    expect(b.body.id).toBe(a.body.id);
    expect(c.body.id).toBe(a.body.id);
    await send('k-2');
    const records = (await sim.control('GET', '/records')) as { errorLogs: unknown[] };
    expect(records.errorLogs).toHaveLength(2);
  });

  test('a second shift opening is a 409 naming the open shift; its own retry is not', async () => {
    const { token } = await signIn();
    const open = (key: string) => call('POST', '/v1/cash-sessions/open', { token, body: { openingUsd: 20 }, headers: { 'Idempotency-Key': key } });
    const first = await open('turno-1');
    expect(first.status).toBe(201);
    expect((await open('turno-1')).body.id).toBe(first.body.id);
    const conflict = await open('turno-2');
    expect(conflict.status).toBe(409);
    expect(conflict.body.message).toContain(first.body.id);
  });
});

describe('faults', () => {
  test('a fault hits its route only, as many times as armed, with Retry-After', async () => {
    await sim.arm({ route: 'GET /v1/terminals/me', status: 503, body: { message: 'Service Unavailable' }, retryAfter: '30', times: 1 });
    const faulted = await call('GET', '/v1/terminals/me');
    expect(faulted.status).toBe(503);
    expect(faulted.headers.get('retry-after')).toBe('30');
    expect((await call('POST', '/v1/error-logs', { body: {} })).status).toBe(201);
    expect((await call('GET', '/v1/terminals/me')).status).toBe(200);
  });

  test('a delayed route answers late and the others on time', async () => {
    await sim.arm({ route: 'GET /v1/terminals/me', delayMs: 400 });
    const started = Date.now();
    let slowDone = false;
    const slow = call('GET', '/v1/terminals/me').finally(() => (slowDone = true));
    const other = await call('POST', '/v1/error-logs', { body: {} });
    expect(other.status).toBe(201);
    expect(slowDone).toBe(false);
    expect((await slow).status).toBe(200);
    expect(Date.now() - started).toBeGreaterThanOrEqual(400);
  });

  test('a dropped connection gives the client no answer at all', async () => {
    await sim.arm({ route: 'POST /v1/auth/email/login', drop: true });
    await expect(signIn()).rejects.toThrow();
    await sim.control('DELETE', '/faults');
    expect((await signIn()).token).toBeTruthy();
  });
});

describe('CORS', () => {
  const preflight = (origin: string) =>
    fetch(`${sim.apiUrl}/v1/terminals/me`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'x-terminal-api-key,authorization,idempotency-key' },
    });

  test.each(['http://127.0.0.1:41234', 'velto://app'])('the page origin %s passes the preflight with the custom headers', async (origin) => {
    const response = await preflight(origin);
    expect(response.status).toBe(204);
    expect(response.headers.get('access-control-allow-origin')).toBe(origin);
    expect(response.headers.get('access-control-allow-headers')).toMatch(/X-Terminal-Api-Key/i);
    expect(response.headers.get('access-control-allow-headers')).toMatch(/Idempotency-Key/i);
  });

  test('another origin gets no CORS permission', async () => {
    expect((await preflight('http://ejemplo.test')).headers.get('access-control-allow-origin')).toBeNull();
  });
});

describe('demo data', () => {
  const seed = demoData(new Date('2026-03-10T12:00:00Z'));

  test('some hundreds of products, each with a unique valid barcode, lots and a dollar price', () => {
    expect(seed.products.length).toBeGreaterThanOrEqual(200);
    const codes = seed.products.flatMap((p) => p.barcodes);
    expect(new Set(codes).size).toBe(codes.length);
    // Independent check: the 13 digits weighted 1,3,1,3... sum to a multiple of 10.
    for (const code of [...codes, ean13(1)]) {
      expect(code, code).toMatch(/^759\d{10}$/);
      expect([...code].reduce((sum, d, i) => sum + Number(d) * (i % 2 ? 3 : 1), 0) % 10, code).toBe(0);
    }
    for (const p of seed.products) {
      expect(seed.lots.some((l) => l.productId === p.id), p.id).toBe(true);
      expect(p.priceUsd).toBeGreaterThan(0);
    }
    expect(demoData(new Date('2026-03-10T12:00:00Z')).products).toEqual(seed.products);
  });

  test('passwords and PINs are kept as bcrypt hashes, and the demo pairing code redeems', async () => {
    const server = await startBackendServer(seed, 0);
    try {
      const supervisor = [...server.state.users.values()].find((u) => u.username === 'supervisor1');
      expect(supervisor?.pinHash && bcrypt.compareSync('2468', supervisor.pinHash)).toBe(true);
      expect(JSON.stringify([...server.state.users.values()])).not.toContain('super1234');
      const response = await fetch(`${server.url}/api/v1/terminals/pair`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ code: DEMO_PAIRING_CODE }),
      });
      expect(await response.json()).toMatchObject({ terminalCode: 'CAJA-01' });
    } finally {
      await server.close();
    }
  });
});

test('no two route modules answer the same method and path', () => {
  // A second module's route for a path would never be reached: the first match wins.
  const keys = ROUTES.map((r) => `${r.method} ${r.pattern}`);
  expect(keys.filter((key, i) => keys.indexOf(key) !== i)).toEqual([]);
});
