// The sale queue, the ticket cache and the offline view of tickets over the real schema.
import { describe, expect, test, vi } from 'vitest';
import { execute, select } from './db';
import { listOfflineTickets, findUltimoDocumentoFiscal, facturaDeOtraVenta } from './offline-tickets';
import {
  countPendingTickets,
  enqueuePendingTicket,
  markFailed,
  markSyncing,
  motivoParaNoEmparejar,
  unsyncedSaleItems,
} from './sale-queue';
import { setLocalSetting } from './settings';
import {
  discardLocalPendingTicket,
  findLocalSaleTicketByProvisionalGlobal,
  findLocalSaleTicketsByNumberInBranch,
  getReturnedQuantitiesByItem,
  markLocalSaleTicketSynced,
  upsertLocalSaleTicket,
  VENTA_CON_DOCUMENTO_IMPRESO,
  type LocalSaleTicketInput,
} from './ticket-cache';
import { bareReturn, bareSale } from '../model/testing/ticket-payloads';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const queue = (clientUuid: string, payload: object, extra: { type?: 'sale' | 'return'; terminalId?: string } = {}) =>
  enqueuePendingTicket({
    clientUuid, cashSessionId: 's1', terminalId: extra.terminalId ?? 't1', branchId: 'b1', customerId: null,
    exchangeRateUsdBs: 40, type: extra.type,
    payload: (extra.type === 'return' ? bareReturn : bareSale)(clientUuid, { cashSessionId: 's1', ...payload }),
  });

const cache = (id: string, payload: object, extra: Partial<LocalSaleTicketInput> = {}) =>
  upsertLocalSaleTicket({
    id, ticketNumber: null, provisionalNumber: null, terminalId: 't1', branchId: 'b1', cashSessionId: 's1',
    customerId: null, status: 'finalized', type: 'sale', totalUsd: 10, exchangeRateUsdBs: 40,
    createdAt: '2025-03-07 14:00:00', payload: { clientUuid: id, cashSessionId: 's1', ...payload }, ...extra,
  });

describe('sale queue', () => {
  test('a client UUID is queued once', async () => {
    await queue('u1', {});
    await expect(queue('u1', {})).rejects.toThrow();
    expect(await countPendingTickets()).toBe(1);
  });

  test('errors are stored cut to 500 characters', async () => {
    await queue('u1', {});
    await markFailed('u1', 'x'.repeat(800));
    const [row] = await select<{ last_error: string }>('SELECT last_error FROM pending_tickets');
    expect(row?.last_error).toHaveLength(500);
  });

  test('unsynced items skip lines without quantity, rows without product and damaged payloads', async () => {
    await queue('u1', { items: [{ productId: 'p1', quantity: 2 }, { productId: 'p2', quantity: 0 }] });
    await queue('u3', { items: [{ quantity: 3 }] });
    await queue('u2', {}, { type: 'return' });
    await execute("INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, exchange_rate_usd_bs, payload_json) VALUES ('bad','s1','t1','b1',40,'{no')");
    expect(await unsyncedSaleItems('b1')).toEqual([{ productId: 'p1', quantity: 2 }]);
  });

  test('pairing with another till is refused while this one has work waiting', async () => {
    expect(await motivoParaNoEmparejar('t2')).toBeNull();
    await execute("INSERT INTO local_terminals (id, branch_id, code) VALUES ('t1', 'b1', 'A435')");
    await setLocalSetting('pos_caja_emparejada', 't1');
    await queue('u1', {});
    expect(await motivoParaNoEmparejar('t1')).toBeNull();
    expect(await motivoParaNoEmparejar('t2')).toBe(
      'Este equipo tiene 1 operación(es) sin subir de la caja A435. Suba primero lo pendiente: empareje de nuevo con la caja A435, espere a que la cola quede vacía y después empareje con la otra.');
    await execute("DELETE FROM local_terminals");
    expect(await motivoParaNoEmparejar('t2')).toContain('de la caja con que estaba emparejado.');
  });
});

describe('ticket cache', () => {
  test('an uploaded sale takes the server id and number, a copy a pull cached first giving way', async () => {
    await cache('u1', {}, { syncStatus: 'pending' });
    await cache('srv-1', {}, { ticketNumber: 41 });
    await markLocalSaleTicketSynced('u1', 'srv-1', 41);
    expect(await select('SELECT id, ticket_number, sync_status FROM local_sale_tickets')).toEqual([
      { id: 'srv-1', ticket_number: 41, sync_status: 'synced' },
    ]);
  });

  test('"#000123" finds the fiscal number 123; the till\'s own ticket first', async () => {
    await cache('a', { fiscalDocumentNumber: '123' }, { terminalId: 't2', createdAt: '2025-03-07 15:00:00' });
    await cache('b', { fiscalDocumentNumber: 123 });
    await cache('c', { fiscalDocumentNumber: '1234' });
    const found = await findLocalSaleTicketsByNumberInBranch('b1', 't1', ' #000123 ');
    expect(found.map((r) => r.id)).toEqual(['b', 'a']);
  });

  test('a provisional number shared by two tills is matched within the till or by client UUID', async () => {
    await cache('mine', {}, { provisionalNumber: '435000012', terminalId: 't1', createdAt: '2025-03-07 10:00:00' });
    await cache('theirs', {}, { provisionalNumber: '435000012', terminalId: 't2', createdAt: '2025-03-07 11:00:00' });
    expect((await findLocalSaleTicketByProvisionalGlobal('435000012', { terminalId: 't1' }))?.id).toBe('mine');
    expect((await findLocalSaleTicketByProvisionalGlobal('435000012', { clientUuid: 'mine' }))?.id).toBe('mine');
  });

  test('a return both cached and queued is counted once', async () => {
    await cache('sale1', { items: [{ id: 'i1' }] });
    const ret = { type: 'return', referenceClientUuid: 'sale1', items: [{ saleTicketItemId: 'i1', productId: 'p1', quantity: 1 }, { productId: 'p9', quantity: 2 }] };
    await cache('r1', ret, { type: 'return' });
    await queue('r1', ret, { type: 'return' });
    await queue('r2', { type: 'return', referenceTicketId: 'sale1', items: [{ saleTicketItemId: 'i1', productId: 'p1', quantity: 3 }] }, { type: 'return' });
    expect(await getReturnedQuantitiesByItem('sale1')).toEqual({ i1: 4, p9: 2 });
  });

  test.each([
    { status: 'syncing', result: null, left: 1 },
    { status: 'failed', result: [{ productId: 'p1', quantity: 2, prescriptionItemId: 'rx1' }], left: 0 },
  ])('discarding a $status sale', async ({ status, result, left }) => {
    await queue('u1', {});
    await cache('u1', { items: [{ productId: 'p1', quantity: 2, prescriptionItemId: 'rx1' }] }, { syncStatus: 'pending' });
    if (status === 'syncing') await markSyncing('u1');
    else await markFailed('u1', 'rechazada');
    expect(await discardLocalPendingTicket('u1')).toEqual(result);
    const [row] = await select<{ n: number }>('SELECT COUNT(*) AS n FROM pending_tickets');
    expect(row?.n).toBe(left);
  });

  test.each([
    { why: 'a fiscal number in the queued payload', arrange: () => queue('u1', { fiscalDocumentNumber: 55 }) },
    {
      why: 'a printed emission row',
      arrange: async () => {
        await queue('u1', {});
        await execute("INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, commands_json, status) VALUES ('u1','u1','hka_fiscal','[]','orphan')");
      },
    },
  ])('a sale with $why cannot be discarded', async ({ arrange }) => {
    await arrange();
    await expect(discardLocalPendingTicket('u1')).rejects.toThrow(VENTA_CON_DOCUMENTO_IMPRESO);
    expect(await countPendingTickets()).toBe(1);
  });
});

describe('offline tickets', () => {
  test('one ticket cached and queued is listed once, with taxes from the cache and change from the queue', async () => {
    await cache('u1', { subtotalTaxableBs: 100, vatAmountBs: 16, totalUsd: 2.9 });
    await queue('u1', { changeBs: 12.5, totalUsd: 2.9 });
    await queue('u2', { totalBs: 50 }, {});
    await execute("INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, exchange_rate_usd_bs, payload_json) VALUES ('bad','s1','t1','b1',40,'{no')");
    const list = await listOfflineTickets({ cashSessionId: 's1' });
    // A queued sale always carries its tax figures (0 here); the damaged row is left out.
    expect(list.map((t) => [t.id, t.subtotalTaxableBs, t.changeBs, t.totalBs])).toEqual([
      ['u1', 100, 12.5, 116],
      ['u2', 0, null, 50],
    ]);
  });

  test.each([
    { name: 'not JSON', json: '{no' },
    { name: 'an empty object', json: '{}' },
    { name: 'a sale without payments', json: JSON.stringify({ ...bareSale('x'), payments: undefined }) },
    { name: 'a sale with a null where a key must be absent', json: JSON.stringify(bareSale('x', { customerId: null })) },
  ])('a queued payload that is $name is reported and left in place, never read as a sale of zero', async ({ json }) => {
    await execute(
      "INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, exchange_rate_usd_bs, payload_json) VALUES ('bad','s1','t1','b1',40,?)",
      [json],
    );
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      expect(await listOfflineTickets({ cashSessionId: 's1' })).toEqual([]);
      expect(warn.mock.calls.some((call) => call.join(' ').includes('pending_tickets bad'))).toBe(true);
    } finally {
      warn.mockRestore();
    }
    expect(await countPendingTickets()).toBe(1);
  });

  test('the last machine document ignores thermal and contingency numbers', async () => {
    await cache('a', { fiscalDocumentNumber: '00000041', fiscalMachineSerial: 'z1', fiscalDocumentDate: '2025-03-07T10:00:00Z' });
    await cache('b', { fiscalDocumentNumber: '007-00000012', fiscalMachineSerial: 'Z1', fiscalDocumentDate: '2025-03-07T11:00:00Z' });
    await queue('c', { emittedDocuments: [{ methodKey: 'hka_fiscal', documentType: 'factura_contingencia', documentNumber: 'A-00000123', emittedAt: '2025-03-07T12:00:00Z', status: 'emitted', machineSerial: 'Z1' }], clientCreatedAt: '2025-03-07T12:00:00Z' });
    expect(await findUltimoDocumentoFiscal(' z1 ')).toEqual({ iso: '2025-03-07T10:00:00Z', numero: '00000041' });
    expect(await facturaDeOtraVenta('41', 'other', 'Z1')).toBe(true);
    expect(await facturaDeOtraVenta('41', 'a', 'Z1')).toBe(false);
    expect(await facturaDeOtraVenta('41', 'other', 'Z2')).toBe(false);
  });
});
