// Finding the sale of a return over a real, migrated pos.db and the back-end simulator on
// loopback: this till's copy first, the back end's look-ups after, the chooser's list of
// sales sharing a number, and an outage told apart from "not found".
import { describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_TERMINAL } from '../../simulators/backend/testing';
import { configureClientForTests } from '../backend/api-client';
import { useClientFixture } from '../backend/testing/client-fixture';
import { upsertLocalSaleTicket, type LocalSaleTicketInput } from '../local-db/ticket-cache';
import { upsertLocalTerminals } from '../local-db/till-store';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { findSaleForReturn, loadSaleForReturn, matchesOf, searchSalesByNumber } from './sale-lookup';

const fx = useClientFixture();
useLocalDb();

const ITEMS = [{ id: 'i-1', productId: 'p-1', productSku: 'SKU1', productName: 'Losartán 50 mg', unitPriceUsd: 4, vatRate: 0, discountPercent: 0, quantity: 2, lotId: 'l-1' }];
const PAYMENTS = [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 8, amountBs: 320 }];

function localSale(id: string, over: Partial<LocalSaleTicketInput> = {}, payload: Record<string, unknown> = {}): LocalSaleTicketInput {
  return {
    id, ticketNumber: 123, provisionalNumber: `P1-${id}`, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, cashSessionId: 'cs-1',
    customerId: null, status: 'finalized', type: 'sale', totalUsd: 8, exchangeRateUsdBs: 40, createdAt: '2026-12-01T14:00:00.000Z',
    payload: { id, items: ITEMS, payments: PAYMENTS, fiscalDocumentNumber: '00000777', ...payload },
    syncStatus: 'synced', ...over,
  };
}

const backendSale = (id: string, over: Record<string, unknown> = {}) => ({
  id, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, ticketNumber: 55, provisionalNumber: `P9-${id}`, items: ITEMS, payments: PAYMENTS,
  totalUsd: 8, exchangeRateUsdBs: 40, fiscalDocumentNumber: '900', createdAt: '2026-12-02T14:00:00.000Z', ...over,
});

const addToBackend = (...tickets: Record<string, unknown>[]) => fx.sim.control('POST', '/sales-tickets', { tickets });
const requested = async () => (await fx.sim.requests()).map((r) => `${r.method} ${r.path}${r.query}`);
const offline = () => configureClientForTests({ apiUrl: 'http://127.0.0.1:9/api' });

describe('findSaleForReturn', () => {
  test('a complete copy of this till is answered before any request; a queued one is "pending"', async () => {
    await upsertLocalSaleTicket(localSale('s-local'));
    await upsertLocalSaleTicket(localSale('s-queued', { ticketNumber: 124, syncStatus: 'pending' }, { items: [], payments: [] }));
    expect(await findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, '123')).toMatchObject({ id: 's-local', source: 'local', items: [{ id: 'i-1', quantity: 2 }] });
    expect(await findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, '124')).toMatchObject({ id: 's-queued', source: 'pending' });
    expect(await requested()).toEqual([]);
  });

  test('the back end answers by this till\'s number, then by provisional and fiscal number in the branch', async () => {
    await addToBackend(backendSale('b-1'), backendSale('b-2', { terminalId: TEST_OTHER_TERMINAL, ticketNumber: 8, provisionalNumber: 'A/1', fiscalDocumentNumber: '000321' }));
    expect(await findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, '55')).toMatchObject({ id: 'b-1', source: 'backend' });
    expect(await findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, 'A/1')).toMatchObject({ id: 'b-2', source: 'backend' });
    expect(await requested()).toContain(`GET /v1/sales/tickets/by-provisional/${TEST_BRANCH}/A%2F1?terminalId=${TEST_TERMINAL}`);
    expect(await findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, '321')).toMatchObject({ id: 'b-2' });
  });

  test('nothing found: the not-found text online, the outage text offline', async () => {
    await expect(findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, '555'))
      .rejects.toThrow('No se encontró el ticket "555" en esta sucursal. Verifique el número impreso.');
    offline();
    await expect(findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, '555')).rejects.toThrow(
      'Sin conexión con el servidor y el ticket "555" no está entre los datos guardados en esta caja. Reintente cuando vuelva la conexión, o busque por el número provisional impreso en el ticket.',
    );
  });

  test('a damaged local payload is taken as missing; a refusal other than 404 reaches the caller', async () => {
    await upsertLocalSaleTicket(localSale('s-damaged', { ticketNumber: 555 }));
    const { execute } = await import('../local-db/db');
    await execute("UPDATE local_sale_tickets SET payload_json = '{roto' WHERE id = 's-damaged'");
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, '555')).rejects.toThrow('No se encontró el ticket "555"');
    await fx.sim.arm({ route: 'GET /v1/sales/tickets/by-number/:terminalId/:number', status: 403, body: { message: 'Sin permiso' } });
    await expect(findSaleForReturn(TEST_TERMINAL, TEST_BRANCH, '555')).rejects.toThrow();
  });
});

describe('searchSalesByNumber', () => {
  test('#000123 matches ticket 123 and invoice 123; a provisional in lower case matches', () => {
    const sale = { fiscalDocumentNumber: '00000123', ticketNumber: 123, provisionalNumber: 'P1-00000045' };
    expect(matchesOf(sale, '#000123')).toEqual(['factura', 'ticket']);
    expect(matchesOf(sale, 'p1-00000045')).toEqual(['provisional']);
    expect(matchesOf(sale, '124')).toEqual([]);
  });

  test('two sales numbered 123 at two tills: the server\'s list, this till\'s marked, and a queued sale it does not know', async () => {
    await addToBackend(backendSale('b-own', { ticketNumber: 123 }), backendSale('b-other', { ticketNumber: 123, terminalId: TEST_OTHER_TERMINAL }));
    await upsertLocalSaleTicket(localSale('s-queued', { syncStatus: 'pending' }));
    await upsertLocalTerminals([{ id: TEST_TERMINAL, branchId: TEST_BRANCH, code: 'CAJA-T1', name: 'Caja de prueba', isActive: true }]);
    const found = await searchSalesByNumber(TEST_TERMINAL, TEST_BRANCH, '#123');
    expect(found.map((c) => [c.id, c.deEstaCaja, c.pendiente, c.terminalCode])).toEqual([
      ['b-own', true, false, 'CAJA-T1'], ['b-other', false, false, 'CAJA-T2'], ['s-queued', true, true, 'CAJA-T1'],
    ]);
    expect(await requested()).toContain(`GET /v1/sales/tickets/buscar?branchId=${TEST_BRANCH}&numero=123&terminalId=${TEST_TERMINAL}&tipo=cualquiera`);
  });

  test('without the server (no answer, or 500 and up) the local candidates answer; a 4xx is thrown', async () => {
    await upsertLocalSaleTicket(localSale('s-synced'));
    await upsertLocalSaleTicket(localSale('s-other', { terminalId: TEST_OTHER_TERMINAL }));
    await fx.sim.arm({ route: 'GET /v1/sales/tickets/buscar', status: 503, times: 1 });
    expect((await searchSalesByNumber(TEST_TERMINAL, TEST_BRANCH, '123')).map((c) => c.id)).toEqual(['s-synced', 's-other']);
    await fx.sim.arm({ route: 'GET /v1/sales/tickets/buscar', status: 403, times: 1 });
    await expect(searchSalesByNumber(TEST_TERMINAL, TEST_BRANCH, '123')).rejects.toThrow();
    offline();
    expect(await searchSalesByNumber(TEST_TERMINAL, TEST_BRANCH, '123')).toHaveLength(2);
  });
});

describe('loadSaleForReturn', () => {
  test('the till\'s complete copy, else the back end\'s, else the outage text', async () => {
    await upsertLocalSaleTicket(localSale('s-local'));
    await upsertLocalSaleTicket(localSale('s-bare', { ticketNumber: 9 }, { items: [], payments: [] }));
    await addToBackend(backendSale('s-bare'));
    expect(await loadSaleForReturn('s-local')).toMatchObject({ source: 'local' });
    expect(await loadSaleForReturn('s-bare')).toMatchObject({ source: 'backend', ticketNumber: 55 });
    offline();
    await expect(loadSaleForReturn('s-bare')).rejects.toThrow(
      'Sin conexión con el servidor y esa venta no está completa en esta caja. Reintente cuando vuelva la conexión.',
    );
  });
});
