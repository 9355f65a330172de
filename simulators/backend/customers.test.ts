// Customer routes over real HTTP on loopback: the look-up by document, the balance,
// restore and lost-sale reports, and the demo customers.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startTestBackend, testSeed, type TestBackend } from './testing';

const ACTIVE = { id: 'c-1', documentType: 'V', documentNumber: '8456123', fullName: 'María Ugarte', customerType: 'frecuente', isActive: true };
const INACTIVE = { id: 'c-2', documentType: 'V', documentNumber: '15789456', fullName: 'José Salcedo', customerType: 'retail', isActive: false };
const COMPANY = { id: 'c-3', documentType: 'J', documentNumber: '305678910', fullName: 'Clínica', customerType: 'corporativo', isActive: true, creditLimitUsd: 500, balanceUsd: 120.5 };

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed({ customers: [ACTIVE, INACTIVE, COMPANY] }));
});
afterEach(() => sim.close());

const call = (method: string, path: string, body?: unknown) => sim.asTill(method, path, body);

test.each([
  { path: '/v1/customers/by-document/V/8456123', status: 200, id: 'c-1' },
  { path: '/v1/customers/by-document/v/8456123', status: 200, id: 'c-1' },
  { path: '/v1/customers/by-document/V/15789456', status: 404, id: undefined },
  { path: '/v1/customers/by-document/V/15789456?conInactivos=true', status: 200, id: 'c-2' },
  { path: '/v1/customers/by-document/E/8456123', status: 404, id: undefined },
])('GET $path answers $status', async ({ path, status, id }) => {
  const answer = await call('GET', path);
  expect(answer.status).toBe(status);
  expect(answer.body.id).toBe(id);
  if (status === 404) expect(answer.body.message).toBe('Cliente no encontrado.');
});

test('a restored customer is found without asking for inactive ones', async () => {
  expect((await call('PATCH', '/v1/customers/c-2/restore', {})).body).toMatchObject({ id: 'c-2', isActive: true });
  expect((await call('GET', '/v1/customers/by-document/V/15789456')).status).toBe(200);
});

test.each([
  { id: 'c-3', status: 200, balanceUsd: 120.5 },
  { id: 'c-1', status: 200, balanceUsd: 0 },
  { id: 'nadie', status: 404, balanceUsd: undefined },
])('the balance of $id', async ({ id, status, balanceUsd }) => {
  const answer = await call('GET', `/v1/accounts-receivable/balance?customerId=${id}`);
  expect(answer.status).toBe(status);
  expect(answer.body.balanceUsd).toBe(balanceUsd);
});

test('a lost sale is recorded; one without a product is a 422', async () => {
  expect((await call('POST', '/v1/lost-sales', { productId: 'p-1', requestedQuantity: 3, source: 'pos_out_of_stock' })).status).toBe(201);
  expect((await call('POST', '/v1/lost-sales', { requestedQuantity: 3 })).status).toBe(422);
  const records = (await sim.control('GET', '/records')) as Record<string, unknown[]>;
  expect(records.lostSales).toEqual([expect.objectContaining({ productId: 'p-1', requestedQuantity: 3 })]);
});

test('the demo customers: a frequent one with a discount, an inactive one, a company on credit with a debt', () => {
  const customers = demoData().customers ?? [];
  expect(customers.find((c) => c.customerType === 'frecuente')?.defaultDiscountPercent).toBeGreaterThan(0);
  expect(customers.some((c) => !c.isActive)).toBe(true);
  expect(customers.find((c) => c.documentType === 'J')).toMatchObject({ creditLimitUsd: 500, balanceUsd: 120.5 });
});
