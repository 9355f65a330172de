// Reservations over real HTTP on loopback: made against what the target branch holds less
// what it already set aside, cancelled once, closed by the sale that names them; the stock
// by branch the tills read; the demo's second branch.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { DEMO_SECOND_BRANCH, DEMO_SOLD_OUT_HERE } from './demo-branches';
import { startTestBackend, TEST_BRANCH, testSeed, type TestBackend } from './testing';

const OTHER = { id: 'b-2', code: 'S2', name: 'Sucursal Este', rif: 'J-2', address: '—', isWithholdingAgent: false, isActive: true };
const PRODUCT = {
  id: 'p-1', sku: 'TER-1', name: 'Termómetro', activeIngredient: '', presentation: 'Unidad', maker: 'Lab', barcodes: ['7590000000017'],
  priceUsd: 4, taxType: 'general' as const, requiresPrescription: false, isControlled: false, isActive: true,
};
const ASKED = { productId: 'p-1', branchId: 'b-2', quantity: 2, sourceBranchId: TEST_BRANCH, customerName: 'José Pérez', customerDoc: 'V-12345678' };

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed({
    branches: [...testSeed().branches, OTHER],
    products: [PRODUCT],
    lots: [{ id: 'l-1', productId: 'p-1', branchId: 'b-2', lotNumber: 'A', expiresOn: '2030-01-31', quantity: 3 }],
  }));
});
afterEach(() => sim.close());

const stock = async () => (await sim.asTill('GET', '/v1/inventory/stock?productId=p-1')).body.data;

test('a reservation takes units of the target branch out of its stock, and no more than it holds', async () => {
  const made = await sim.asTill('POST', '/v1/reservations', ASKED);
  expect(made.status).toBe(201);
  expect(made.body).toMatchObject({ ...ASKED, status: 'active', productName: 'Termómetro' });
  expect(Date.parse(made.body.expiresAt) - Date.now()).toBeGreaterThan(23 * 3600_000);
  expect(await stock()).toEqual([{ productId: 'p-1', branchId: 'b-2', totalQuantity: 1 }]);

  const beyond = await sim.asTill('POST', '/v1/reservations', { ...ASKED, quantity: 2 });
  expect(beyond).toMatchObject({ status: 409, body: { message: 'Stock insuficiente en la sucursal: disponible 1.' } });
  for (const [body, status] of [[{ ...ASKED, quantity: 0 }, 422], [{ ...ASKED, branchId: 'b-9' }, 422], [{ ...ASKED, customerDoc: ' ' }, 422]] as const) {
    expect((await sim.asTill('POST', '/v1/reservations', body)).status).toBe(status);
  }
  const listed = await sim.asTill('GET', '/v1/reservations?branchId=b-2&status=active');
  expect(listed.body.data.map((r: { id: string }) => r.id)).toEqual([made.body.id]);
});

test('a cancel gives the units back once; a sale naming a reservation closes it', async () => {
  const first = (await sim.asTill('POST', '/v1/reservations', ASKED)).body;
  const cancelled = await sim.asTill('POST', `/v1/reservations/${first.id}/cancel`, {});
  expect(cancelled).toMatchObject({ status: 200, body: { status: 'cancelled' } });
  expect((await sim.asTill('POST', `/v1/reservations/${first.id}/cancel`, {})).status).toBe(409);
  expect((await sim.asTill('POST', '/v1/reservations/nada/cancel', {})).status).toBe(404);
  expect(await stock()).toEqual([{ productId: 'p-1', branchId: 'b-2', totalQuantity: 3 }]);

  const second = (await sim.asTill('POST', '/v1/reservations', ASKED)).body;
  await sim.control('POST', '/records/cashSessions', { id: 'cs-1', terminalId: 't-1', branchId: TEST_BRANCH, status: 'open' });
  const sale = await sim.asTill('POST', '/v1/sales/tickets', { clientUuid: 'v-1', cashSessionId: 'cs-1', reservationId: second.id, items: [] });
  expect(sale.status).toBe(201);
  const sold = await sim.asTill('GET', '/v1/reservations?branchId=b-2&status=sold');
  expect(sold.body.data).toEqual([expect.objectContaining({ id: second.id, saleId: sale.body.id })]);
});

test('the demo: a second branch holding what the counter\'s branch ran out of, and reservations made from it', async () => {
  const seed = demoData(new Date('2026-03-10T12:00:00Z'));
  const [counter] = seed.branches;
  expect(seed.branches.map((b) => b.name)).toEqual(['Farmacia Quorvane Centro', DEMO_SECOND_BRANCH.name]);
  for (const name of DEMO_SOLD_OUT_HERE) {
    const product = seed.products.find((p) => p.name === name)!;
    const lots = seed.lots.filter((l) => l.productId === product.id);
    expect(lots.length, name).toBeGreaterThan(0);
    expect(lots.every((l) => l.branchId === DEMO_SECOND_BRANCH.id), name).toBe(true);
  }
  expect(seed.reservations).toContainEqual(expect.objectContaining({ branchId: counter!.id, sourceBranchId: DEMO_SECOND_BRANCH.id, quantity: 3 }));
});
