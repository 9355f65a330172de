// The server's side of voids over real HTTP on loopback: its view of a sale by the till's
// client UUID, a discard that refuses the sale arriving later, and a void that records
// who asked and refuses an invoiced sale.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { startTestBackend, testSeed, tillRequest, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend(testSeed());
});
afterEach(() => sim.close());

const call = (method: string, path: string, body?: unknown) => tillRequest(sim, method, path, body);

test('a sale discarded by the till is refused when it arrives later', async () => {
  expect((await call('GET', '/v1/sales/tickets/por-caja/v-1')).body).toEqual({ estado: 'desconocida', venta: null });
  expect((await call('POST', '/v1/sales/tickets/por-caja/v-1/descartar', { reason: 'Cliente desistió' })).body).toEqual({ estado: 'descartada', venta: null });
  expect((await call('GET', '/v1/sales/tickets/por-caja/v-1')).body.estado).toBe('descartada');
  expect((await call('POST', '/v1/sales/tickets', { clientUuid: 'v-1' })).status).toBe(409);
});

test('a registered sale is voided once with the reason and the supervisor; an invoiced one is refused', async () => {
  const { body: sale } = await call('POST', '/v1/sales/tickets', { clientUuid: 'v-2' });
  expect((await call('GET', '/v1/sales/tickets/por-caja/v-2')).body).toEqual({
    estado: 'registrada', venta: { id: sale.id, ticketNumber: sale.ticketNumber, status: 'finalized', conFactura: false, documentoFiscal: null },
  });
  expect((await call('POST', `/v1/sales/tickets/${String(sale.id)}/void`, { reason: 'Cliente desistió', cashierUserId: 'u-super' })).body.status).toBe('voided');
  expect((await call('POST', `/v1/sales/tickets/${String(sale.id)}/void`, { reason: 'Cliente desistió' })).status).toBe(200);
  const records = (await sim.control('GET', '/records')) as { saleVoids: unknown[] };
  expect(records.saleVoids).toEqual([expect.objectContaining({ saleId: sale.id, reason: 'Cliente desistió', cashierUserId: 'u-super' })]);

  const { body: invoiced } = await call('POST', '/v1/sales/tickets', { clientUuid: 'v-3', fiscalDocumentNumber: '00000042' });
  expect((await call('POST', `/v1/sales/tickets/${String(invoiced.id)}/void`, { reason: 'Cliente desistió' })).status).toBe(409);
  expect((await call('GET', '/v1/sales/tickets/por-caja/v-3')).body.venta).toMatchObject({ conFactura: true, documentoFiscal: '00000042' });
});

test('the sales pending a fiscal document leave the list once one is attached or the sale is voided', async () => {
  const { body: a } = await call('POST', '/v1/sales/tickets', { clientUuid: 'v-4', exchangeRateUsdBs: 36.5, items: [{ productId: 'p-x', quantity: 2, unitPriceUsd: 1.5, vatRate: 0.16 }] });
  const { body: b } = await call('POST', '/v1/sales/tickets', { clientUuid: 'v-5' });
  await call('POST', '/v1/sales/tickets', { clientUuid: 'v-6', documents: [{ documentType: 'hka_fiscal', documentNumber: '00000077', status: 'emitted' }] });
  const pending = async () => ((await call('GET', '/v1/sales/tickets/pending-fiscal')).body.data as { clientUuid: string }[]).map((s) => s.clientUuid);
  expect(await pending()).toEqual(['v-4', 'v-5']);
  expect(((await call('GET', '/v1/sales/tickets/pending-fiscal')).body.data as unknown[])[0]).toMatchObject({
    id: a.id, exchangeRateUsdBs: 36.5, items: [{ productName: 'p-x', unitPriceUsd: 1.5, quantity: 2, vatRate: 0.16, discountPercent: 0 }],
  });
  await call('POST', `/v1/sales/tickets/${String(a.id)}/documents`, { documentType: 'hka_fiscal', documentNumber: '00000078' });
  await call('POST', `/v1/sales/tickets/${String(b.id)}/void`, { reason: 'Cliente desistió' });
  expect(await pending()).toEqual([]);
});
