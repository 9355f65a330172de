// Prescriptions made at a till, over real HTTP on loopback: the till's ids kept, the
// expiry of a controlled or an ordinary one, the product snapshot, listed at once, a
// controlled number refused for the same physician, and dispensed by a posted sale.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { SeedProduct } from './state';
import { startTestBackend, testSeed, TEST_TERMINAL_KEY, type TestBackend } from './testing';

const product = (id: string, name: string, isControlled: boolean): SeedProduct => ({
  id, sku: id.toUpperCase(), name, activeIngredient: '', presentation: 'tabletas', maker: 'Lab', barcodes: [], priceUsd: 5,
  taxType: 'exento', requiresPrescription: true, isControlled, isActive: true,
});

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed({ products: [product('p-clona', 'Clonazepam 2 mg', true), product('p-losa', 'Losartán 50 mg', false)] }));
});
afterEach(() => sim.close());

async function send(method: string, path: string, body?: unknown, key?: string) {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': TEST_TERMINAL_KEY };
  if (key) headers['Idempotency-Key'] = key;
  const response = await fetch(sim.apiUrl + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : undefined };
}

const ISSUED = '2026-03-02T15:00:00.000Z';
const rx = (id: string, productId: string, extra: Record<string, unknown> = {}) => ({
  id, customerId: 'c-1', doctorName: 'DRA. ANA PÉREZ', doctorIdNumber: 'V-8765432', prescriptionNumber: 'R-100', issuedAt: ISSUED,
  enLinea: true, items: [{ id: `${id}-i1`, productId, quantityPrescribed: 3, posology: '1 AL DÍA' }], ...extra,
});

describe('a prescription made at a till', () => {
  test.each([
    { name: 'with a controlled drug lasts 5 days', productId: 'p-clona', expiresAt: '2026-03-07T15:00:00.000Z' },
    { name: 'without one lasts 30 days', productId: 'p-losa', expiresAt: '2026-04-01T15:00:00.000Z' },
  ])('$name, keeps the till ids and a product snapshot, and is listed at once', async ({ productId, expiresAt }) => {
    const answer = await send('POST', '/v1/prescriptions', rx('rx-1', productId), 'rx-1');
    expect(answer.status).toBe(201);
    expect(answer.body).toMatchObject({
      id: 'rx-1', expiresAt, status: 'active',
      items: [{ id: 'rx-1-i1', prescriptionId: 'rx-1', productId, quantityPrescribed: 3, quantityDispensed: 0, product: { id: productId } }],
    });
    const listed = await send('GET', '/v1/prescriptions?customerId=c-1');
    expect(listed.body.data).toEqual([expect.objectContaining({ id: 'rx-1', expiresAt })]);
  });

  test.each([
    { name: 'the same controlled number for the same physician (id written otherwise) is a 409', second: { doctorIdNumber: 'v 8.765.432' }, productId: 'p-clona', status: 409 },
    { name: 'the same number for another physician is accepted', second: { doctorIdNumber: 'V-1111111' }, productId: 'p-clona', status: 201 },
    { name: 'the same number of an ordinary prescription is accepted', second: {}, productId: 'p-losa', status: 201 },
  ])('$name', async ({ second, productId, status }) => {
    await send('POST', '/v1/prescriptions', rx('rx-1', productId), 'rx-1');
    const answer = await send('POST', '/v1/prescriptions', rx('rx-2', productId, second), 'rx-2');
    expect(answer.status).toBe(status);
    if (status === 409) expect(answer.body.message).toContain('R-100');
    expect((await send('GET', '/v1/prescriptions')).body.total).toBe(status === 409 ? 1 : 2);
  });

  test('a posted sale dispenses its prescription items, never beyond what was prescribed', async () => {
    await send('POST', '/v1/prescriptions', rx('rx-1', 'p-clona'), 'rx-1');
    const sale = (uuid: string, quantity: number) =>
      send('POST', '/v1/sales/tickets', { clientUuid: uuid, items: [{ productId: 'p-clona', quantity, prescriptionItemId: 'rx-1-i1' }] }, uuid);
    await sale('v-1', 2);
    expect((await send('GET', '/v1/prescriptions')).body.data[0]).toMatchObject({ status: 'partially_dispensed', items: [{ quantityDispensed: 2 }] });
    await sale('v-2', 5);
    expect((await send('GET', '/v1/prescriptions')).body.data[0]).toMatchObject({ status: 'fully_dispensed', items: [{ quantityDispensed: 3 }] });
  });
});
