// The server's sale look-ups over real HTTP on loopback: sales added through control (nothing
// else reset), found by this till's number, by provisional, branch number or fiscal number
// with the asking till's first, the list a number may be, one by id, and the demo's sales.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { demoData } from './demo-data';
import { startTestBackend, testSeed, tillRequest, TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_TERMINAL, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed());
});
afterEach(() => sim.close());

const get = async (path: string) => tillRequest(sim, 'GET', path);
const ticket = (id: string, terminalId: string, over: Record<string, unknown> = {}) => ({
  id, terminalId, ticketNumber: 123, provisionalNumber: `P-${id}`, fiscalDocumentNumber: '00000123', totalUsd: 5, exchangeRateUsdBs: 40,
  items: [{ id: `${id}-1`, productId: 'p-1', productSku: 'S', productName: 'Gasa', unitPriceUsd: 5, vatRate: 0, discountPercent: 0, quantity: 1, lotId: null }],
  ...over,
});

test('sales added through control sit beside what the server holds; each look-up prefers the asking till', async () => {
  const uploaded = await tillRequest(sim, 'POST', '/v1/sales/tickets', { clientUuid: 'v-up' });
  expect(uploaded.status).toBe(201);
  expect(await sim.control('POST', '/sales-tickets', { tickets: [ticket('a', TEST_OTHER_TERMINAL), ticket('b', TEST_TERMINAL)] })).toEqual({ added: 2 });
  expect((await sim.control('GET', '/sales') as { count: number }).count).toBe(1);

  expect((await get(`/v1/sales/tickets/by-number/${TEST_TERMINAL}/000123`)).body.id).toBe('b');
  expect((await get(`/v1/sales/tickets/by-number/${TEST_OTHER_TERMINAL}/123`)).body.id).toBe('a');
  expect((await get(`/v1/sales/tickets/by-provisional/${TEST_BRANCH}/p-a?terminalId=${TEST_TERMINAL}`)).body.id).toBe('a');
  expect((await get(`/v1/sales/tickets/by-branch-number/${TEST_BRANCH}/123?terminalId=${TEST_TERMINAL}`)).body.id).toBe('b');
  expect((await get(`/v1/sales/tickets/by-fiscal/${TEST_BRANCH}/123?terminalId=${TEST_OTHER_TERMINAL}`)).body.id).toBe('a');
  expect((await get('/v1/sales/tickets/b')).body).toMatchObject({ id: 'b', branchId: TEST_BRANCH, status: 'finalized', type: 'sale' });
  expect((await get(`/v1/sales/tickets/by-number/${TEST_TERMINAL}/9`)).status).toBe(404);
  expect((await get('/v1/sales/tickets/nada')).status).toBe(404);

  const { body: list } = await get(`/v1/sales/tickets/buscar?branchId=${TEST_BRANCH}&numero=123&terminalId=${TEST_TERMINAL}&tipo=cualquiera`);
  expect((list as unknown as { id: string; deEstaCaja: boolean; coincidePor: string[]; terminalCode: string }[]).map((c) => [c.id, c.deEstaCaja, c.coincidePor, c.terminalCode]))
    .toEqual(expect.arrayContaining([['a', false, ['factura', 'ticket'], 'CAJA-T2'], ['b', true, ['factura', 'ticket'], 'CAJA-T1']]));
});

test('a ticket without a known till is refused', async () => {
  await expect(sim.control('POST', '/sales-tickets', { tickets: [ticket('x', 't-nadie')] })).rejects.toThrow();
});

test('the demo holds invoiced sales of CAJA-01 in the shape a return reads', () => {
  const data = demoData();
  const till = data.terminals.find((t) => t.code === 'CAJA-01');
  const sales = (data.catalogue?.tickets ?? []).filter((t) => t.terminalId === till?.id && t.fiscalDocumentNumber);
  expect(sales.length).toBeGreaterThanOrEqual(3);
  for (const sale of sales) {
    expect(sale.items).toEqual([expect.objectContaining({ id: expect.any(String), productId: expect.any(String), productName: expect.any(String), unitPriceUsd: expect.any(Number), quantity: expect.any(Number) })]);
    expect(sale.payments).toEqual([expect.objectContaining({ paymentMethod: 'EFECTIVO_BS', amountUsd: expect.any(Number), amountBs: expect.any(Number) })]);
  }
});
