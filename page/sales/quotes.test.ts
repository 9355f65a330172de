// Quotes against the simulator on loopback and a real pos.db: creating one online and on the
// till, the upload of the one made on the till, a refusal, whether a sale already used it,
// and what a loaded quote puts into the sale.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { apiClient } from '../backend/api-client';
import { useClientFixture } from '../backend/testing/client-fixture';
import { findLocalQuoteById, registrarUsoLocalDeCotizacion } from '../local-db/quotes';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';
import { resetConnectivityForTests } from '../sync/connectivity';
import { syncPendingTickets } from '../sync/upload-pass';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { deserializeQuotedPricing, serializeQuotedPricing, type QuotedPricing } from './parked-sales';
import { quoteFieldsForSale, type QuoteRequest } from './quote-records';
import { createQuote, loadQuote, quoteUsedIn, searchQuotes } from './quotes';

const fx = useClientFixture();
useLocalDb();

beforeEach(() => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

const request: QuoteRequest = {
  branchId: TEST_BRANCH, exchangeRateUsdBs: 500, recipientName: 'Seguros La Previsora', recipientDoc: 'J-123456789',
  validUntil: '2099-01-01',
  lines: [
    { description: 'Acetaminofén 500 mg', discountPercent: 0, productId: 'p-1', quantity: 1, sku: 'A1', unitPriceUsd: 11.6, vatRate: 0.16 },
    { description: 'Curitas', discountPercent: 0, quantity: 1, unitPriceUsd: 11.6, vatRate: 0.16 },
  ],
};
const posts = async () => (await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/quotes');

describe('createQuote', () => {
  test('online: one post under the key with enLinea, the back end numbers it and the till keeps it synced', async () => {
    const created = await createQuote(request, 'q-uuid-1', TEST_TERMINAL, 'CAJA-T1');
    expect(created.online).toBe(true);
    expect(created.quote).toMatchObject({ quoteNumber: expect.stringMatching(/^COT-\d{4}-000001$/), totalUsd: 23.2, taxUsd: 3.2, status: 'issued' });
    const sent = await posts();
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ idempotencyKey: 'q-uuid-1', body: { enLinea: true, recipientName: 'Seguros La Previsora' } });
    expect(await findLocalQuoteById(created.quote.id)).toMatchObject({ sync_status: 'synced', quote_number: created.quote.quoteNumber, provisional_number: null });
  });

  test('without the back end: COT- and the provisional number, pending; the upload pass posts it under the same key', async () => {
    await fx.sim.arm({ route: 'POST /v1/quotes', drop: true, times: 1 });
    const created = await createQuote(request, 'q-uuid-2', TEST_TERMINAL, 'CAJA-T1');
    expect(created.online).toBe(false);
    expect(created.quote).toMatchObject({ id: 'q-uuid-2', quoteNumber: expect.stringMatching(/^COT-/), totalUsd: 23.2, status: 'issued', currency: 'USD' });
    expect(created.quote.items.map((i) => [i.id, i.productId, i.subtotalUsd])).toEqual([['q-uuid-2::0', 'p-1', 11.6], ['q-uuid-2::1', null, 11.6]]);
    expect(await findLocalQuoteById('q-uuid-2')).toMatchObject({ sync_status: 'pending', quote_number: null, provisional_number: created.quote.quoteNumber });

    await syncPendingTickets();
    const sent = await posts();
    expect(sent.map((r) => r.idempotencyKey)).toEqual(['q-uuid-2', 'q-uuid-2']);
    const rows = await searchQuotes(TEST_BRANCH, 'Previsora');
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ pending: false, quoteNumber: expect.stringMatching(/^COT-\d{4}-/) });
  });

  test('a refusal reaches the caller and nothing is stored', async () => {
    await fx.sim.arm({ route: 'POST /v1/quotes', status: 422, body: { message: 'El destinatario está vetado.' }, times: 1 });
    await expect(createQuote(request, 'q-uuid-3', TEST_TERMINAL, 'CAJA-T1')).rejects.toMatchObject({ response: { status: 422 } });
    expect(await findLocalQuoteById('q-uuid-3')).toBeNull();
  });

  test('loadQuote reads the till copy first, else the back end', async () => {
    await fx.sim.arm({ route: 'POST /v1/quotes', drop: true, times: 1 });
    const offline = await createQuote(request, 'q-uuid-4', TEST_TERMINAL, 'CAJA-T1');
    expect((await loadQuote('q-uuid-4')).quoteNumber).toBe(offline.quote.quoteNumber);
    await expect(loadQuote('no-existe')).rejects.toMatchObject({ response: { status: 404 } });
  });
});

describe('quoteUsedIn', () => {
  const quote = { id: 'q-u', status: 'issued', convertedSale: null, quoteNumber: 'COT-2026-000009', provisionalNumber: null };

  test('a use recorded on this till: its sale number, or "hecha en esta caja"', async () => {
    await registrarUsoLocalDeCotizacion({ saleClientUuid: 's-1', quoteId: 'otro-id', quoteNumber: null, saleNumber: null });
    expect(await quoteUsedIn(quote, ['otro-id'], [], 'CAJA-T1')).toBe('hecha en esta caja');
    await registrarUsoLocalDeCotizacion({ saleClientUuid: 's-2', quoteId: 'x', quoteNumber: 'COT-2026-000009', saleNumber: 'V-CAJA-T1-00000004' });
    expect(await quoteUsedIn({ ...quote, id: 'q-v' }, [], [], 'CAJA-T1')).toBe('V-CAJA-T1-00000004');
  });

  test('the back end: converted once a sale posted its quoteId (named with its till); a 404 is none', async () => {
    const created = await createQuote(request, 'q-uuid-5', TEST_TERMINAL, 'CAJA-T1');
    const q = { ...quote, id: created.quote.id, quoteNumber: created.quote.quoteNumber };
    expect(await quoteUsedIn(q, [], [], 'CAJA-T1')).toBeNull();
    const { data } = await apiClient.post<{ ticketNumber: string }>('/v1/sales/tickets', bareSale('v-q', { quoteId: created.quote.id }));
    expect(await quoteUsedIn(q, [], [], 'CAJA-T1')).toBe(data.ticketNumber);
    expect(await quoteUsedIn(q, [], [], 'CAJA-T2')).toBe(`${data.ticketNumber} de la caja CAJA-T1`);
    expect(await quoteUsedIn({ ...quote, id: 'no-existe' }, [], [], 'CAJA-T1')).toBeNull();
  });

  test('the back end out of reach: the quote as passed decides', async () => {
    await fx.sim.arm({ route: 'GET /v1/quotes/:id', status: 503 });
    expect(await quoteUsedIn({ ...quote, status: 'converted', convertedSale: { ticketNumber: 'T-9', provisionalNumber: null, terminalCode: 'C02' } }, [], [], 'C01'))
      .toBe('T-9 de la caja C02');
    expect(await quoteUsedIn({ ...quote, status: 'converted', convertedSale: null }, [], [], 'C01')).toBe('registrada');
    expect(await quoteUsedIn(quote, [], [], 'C01')).toBeNull();
  });
});

describe('the loaded quote in the sale', () => {
  const pricing = (over: Partial<QuotedPricing> = {}): QuotedPricing => ({
    quoteId: 'q-1', quoteNumber: 'COT-2026-000001', byProduct: new Map([['p-1', { discountPercent: 0, unitPriceUsd: 8 }]]),
    expired: false, usadaEn: null, authorizedByName: null, authorizedByUserId: null, validUntil: '2026-03-10', ...over,
  });

  test.each([
    ['in force, a quoted product on a line', pricing(), [{ productId: 'p-1' }], { quoteId: 'q-1', quoteNumber: 'COT-2026-000001' }],
    ['no quoted product on any line', pricing(), [{ productId: 'p-2' }], null],
    ['expired', pricing({ expired: true }), [{ productId: 'p-1' }], null],
    ['used by another sale', pricing({ usadaEn: 'T-9' }), [{ productId: 'p-1' }], null],
    ['without an id', pricing({ quoteId: null }), [{ productId: 'p-1' }], null],
    ['no quote', null, [{ productId: 'p-1' }], null],
  ])('quoteFieldsForSale: %s', (_case, quote, lines, expected) => {
    expect(quoteFieldsForSale(quote, lines)).toEqual(expected);
  });

  test('kept overnight, a quote whose validity day ended comes back expired', () => {
    const stored = JSON.parse(JSON.stringify(serializeQuotedPricing(pricing())));
    expect(deserializeQuotedPricing(stored, new Date('2026-03-10T23:59:00-04:00'))?.expired).toBe(false);
    const later = deserializeQuotedPricing(stored, new Date('2026-03-11T00:00:01-04:00'));
    expect(later?.expired).toBe(true);
    expect(later?.byProduct.get('p-1')).toEqual({ discountPercent: 0, unitPriceUsd: 8 });
  });
});
