// The small reference sets over real HTTP on loopback, against the demo data: the
// till's key alone opens every one, and the paging, filters and shapes the till reads.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startTestBackend, type TestBackend } from './testing';

const DEMO_KEY = 'demo-caja-01-clave-de-terminal';
const DEMO_BRANCH = '7a3e0c52-0000-4000-8000-000000000001';

let sim: TestBackend;
beforeAll(async () => {
  sim = await startTestBackend(demoData(new Date('2026-12-17T15:00:00Z')));
});
afterAll(() => sim.close());

async function get(path: string, key: string | null = DEMO_KEY) {
  const response = await fetch(sim.apiUrl + path, { headers: key ? { 'X-Terminal-Api-Key': key } : {} });
  return { status: response.status, body: (await response.json()) as Record<string, any> };
}

describe('the till key alone', () => {
  test.each([
    '/v1/branches', `/v1/branches/${DEMO_BRANCH}`, '/v1/terminals', '/v1/quotes', '/v1/prescribers', '/v1/clinical-conditions',
    '/v1/promotions', '/v1/config', '/v1/exchange-rates', '/v1/exchange-rates/feriados-bancarios', '/v1/payment-methods',
    '/v1/bank-accounts', '/v1/auth/supervisors', '/v1/payment-providers/mi-caja',
  ])('opens %s, and no key is refused', async (path) => {
    expect((await get(path)).status).toBe(200);
    expect((await get(path, null)).status).toBe(401);
  });
});

describe('shapes', () => {
  test.each([
    { path: '/v1/branches', total: 2 },
    { path: '/v1/terminals', total: 2 },
    { path: '/v1/clinical-conditions', total: 8 },
    { path: '/v1/exchange-rates/feriados-bancarios', total: 4 },
    { path: '/v1/payment-methods?activeOnly=true', total: 12 },
    { path: '/v1/bank-accounts?activeOnly=true', total: 2 },
    { path: '/v1/auth/supervisors', total: 2 },
  ])('$path answers {data, total} with $total rows', async ({ path, total }) => {
    const { body } = await get(path);
    expect(body.total).toBe(total);
    expect(body.data).toHaveLength(total);
  });

  test('the branch detail adds the letterhead the list leaves out', async () => {
    const [entry] = (await get('/v1/branches')).body.data;
    expect(entry).not.toHaveProperty('logoBase64');
    expect((await get(`/v1/branches/${DEMO_BRANCH}`)).body).toMatchObject({ id: DEMO_BRANCH, legalName: 'Farmacia Quorvane Centro, C.A.', logoBase64: expect.any(String) });
  });

  test('supervisors carry their PIN hash, and no cashier is among them', async () => {
    const { data } = (await get('/v1/auth/supervisors')).body;
    expect(data.map((s: { id: string }) => s.id)).toEqual(['u-super-1', 'u-super-2']);
    expect(data[0].pinHash).toMatch(/^\$2[aby]\$/);
  });
});

describe('paging and filters', () => {
  test('quotes: the branch, the last sinceDays days, newest first; items only when asked', async () => {
    const ninety = (await get(`/v1/quotes?branchId=${DEMO_BRANCH}&sinceDays=90&withItems=true&page=1&limit=100`)).body;
    expect(ninety.total).toBe(3);
    expect(ninety.data.map((q: { id: string }) => q.id)).toEqual(['cot-demo-1', 'cot-demo-2', 'cot-demo-3']);
    expect(ninety.data[0].items).toHaveLength(2);
    expect((await get('/v1/quotes?sinceDays=10')).body.data[0]).not.toHaveProperty('items');
    expect((await get('/v1/quotes?branchId=otra&sinceDays=90')).body.total).toBe(0);
  });

  test('prescribers page with pagination.totalPages and leave the inactive out', async () => {
    const first = (await get('/v1/prescribers?isActive=true&page=1&limit=5')).body;
    expect(first.pagination).toEqual({ page: 1, limit: 5, total: 8, totalPages: 2 });
    expect(first.data).toHaveLength(5);
    expect((await get('/v1/prescribers?isActive=true&page=2&limit=5')).body.data).toHaveLength(3);
  });

  test('promotions page by total and leave the inactive out when asked', async () => {
    expect((await get('/v1/promotions?isActive=true&page=1&limit=500')).body.total).toBe(2);
    expect((await get('/v1/promotions?page=1&limit=1')).body).toMatchObject({ total: 3, data: [expect.anything()] });
  });

  test('exchange rates: per pair, per source, newest first, at most limit', async () => {
    const usd = (await get('/v1/exchange-rates?currencyFrom=USD&currencyTo=VES&limit=20')).body;
    expect(usd.data.map((r: { source: string }) => r.source).sort()).toEqual(['BCV', 'BCV', 'REPOSICION', 'REPOSICION']);
    const eur = (await get('/v1/exchange-rates?currencyFrom=EUR&currencyTo=VES&limit=1')).body;
    expect(eur.data).toEqual([expect.objectContaining({ currencyFrom: 'EUR', source: 'BCV', rate: 128.9042, effectiveDate: '2026-12-17T00:00:00.000Z' })]);
    const replacement = (await get('/v1/exchange-rates?currencyFrom=USD&currencyTo=VES&source=REPOSICION&limit=10')).body;
    expect(replacement.data.map((r: { rate: number }) => r.rate)).toEqual([132.25, 131.5]);
  });

  test('a 500 with a body is armed on promotions through the fault table', async () => {
    await sim.arm({ route: 'GET /v1/promotions', status: 500, body: { message: 'promociones caídas' }, times: 1 });
    expect(await get('/v1/promotions')).toEqual({ status: 500, body: { message: 'promociones caídas' } });
    expect((await get('/v1/promotions')).status).toBe(200);
  });
});
