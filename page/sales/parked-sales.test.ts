// Parked sales: the measures the list shows, the stored form and its reading back over
// a real, migrated pos.db, and the money held in parked payments.
import { describe, expect, test, vi } from 'vitest';
import { execute } from '../local-db/db';
import { listSuspendedTickets, saveSuspendedTicket } from '../local-db/parked-sales';
import { useLocalDb } from '../local-db/testing/use-local-db';
import {
  deserializeQuotedPricing, fetchParkedMoney, fromSuspendedTicketRow, isParkedOld, matchesDocRef, parkedAgeMinutes,
  parkedItemCount, parkedPaidUsd, parkedTerminalChargeIds, parkedTotalUsd, readParkedSales, serializeQuotedPricing,
  summarizeParkedMoney, toSuspendedTicketRecord, type QuotedPricing, type SuspendedTicket,
} from './parked-sales';

const db = useLocalDb();

const TILL = { branchId: 'b-1', cashierName: 'Ana Lucía Perdomo', terminalId: 't-1' };
const line = (productId: string, unitPrice: number, quantity: number, discount = 0) =>
  ({ productId, sku: productId, name: `Producto ${productId}`, unitPrice, quantity, discount, vatRate: 0 });
const pay = (method: string, amountUSD: number, terminalChargeId?: string) =>
  ({ id: Math.round(amountUSD * 1000), method, amountUSD, isFx: false, ...(terminalChargeId ? { terminalChargeId } : {}) });

const QUOTE: QuotedPricing = {
  quoteId: 'q-9', quoteNumber: 'COT-000123',
  byProduct: new Map([['p-1', { discountPercent: 10, unitPriceUsd: 4.5 }], ['p-2', { discountPercent: 0, unitPriceUsd: 12 }]]),
  expired: false, usadaEn: null, authorizedByName: 'Rosa Mendoza', authorizedByUserId: 'u-super-1',
};

function ticket(overrides: Partial<SuspendedTicket> = {}): SuspendedTicket {
  return {
    id: 'parq-1',
    docRef: 'V-12345678',
    createdAt: Date.UTC(2026, 11, 17, 13, 45, 12, 345),
    customer: { doc: 'V-12345678', name: 'Ana Pérez' },
    lines: [line('p-1', 5, 2, 0.1), line('p-2', 12, 1)],
    payments: [pay('EFECTIVO_USD', 5), pay('DEBITO', 3.25, 'cobro-1')],
    context: { quotedPricing: serializeQuotedPricing(QUOTE), reservationId: 'res-4' },
    ...overrides,
  };
}

describe('measures', () => {
  test.each([
    { lines: [line('a', 1, 0.333), line('b', 1, 0.667)], items: 1, total: 1 },
    { lines: [line('a', 0.125, 1), line('b', 0.125, 1)], items: 2, total: 0.26 },
    { lines: [line('a', 5, 2, 0.1), line('b', 12, 1)], items: 3, total: 21 },
    { lines: [], items: 0, total: 0 },
  ])('%# items $items, total $total $', ({ lines, items, total }) => {
    expect(parkedItemCount(lines)).toBe(items);
    expect(parkedTotalUsd(lines)).toBe(total);
  });

  const created = Date.UTC(2026, 0, 1, 12, 0, 0);
  test.each([
    { now: created - 60_000, age: 0, old: false },
    { now: created + 59_999, age: 0, old: false },
    { now: created + 239 * 60_000 + 59_999, age: 239, old: false },
    { now: created + 240 * 60_000, age: 240, old: true },
  ])('at $now - created: $age minutes, old $old', ({ now, age, old }) => {
    expect(parkedAgeMinutes(created, now)).toBe(age);
    expect(isParkedOld(created, now)).toBe(old);
  });

  test('paid dollars add in whole cents', () =>
    expect(parkedPaidUsd({ payments: [pay('ZELLE', 0.1), pay('ZELLE', 0.2)] })).toBe(0.3));
});

test.each([
  { docRef: 'V-12345678', text: 'v 12.345', match: true },
  { docRef: 'V-12.345.678', text: 'V12345678', match: true },
  { docRef: 'Mostrador', text: 'most', match: true },
  { docRef: 'Señora de la gorra', text: 'LA GORRA', match: true },
  { docRef: 'V-12345678', text: 'V-999', match: false },
  { docRef: 'V-12345678', text: '', match: false },
  { docRef: 'V-12345678', text: '   ', match: false },
])('matchesDocRef("$docRef", "$text") is $match', ({ docRef, text, match }) => expect(matchesDocRef(docRef, text)).toBe(match));

describe('the stored form', () => {
  test('the record holds the measures and the payload', () => {
    expect(toSuspendedTicketRecord(ticket({ docRef: 'v-12.345.678' }), TILL)).toEqual({
      id: 'parq-1', terminalId: 't-1', branchId: 'b-1', docRef: 'v-12.345.678', refCompact: 'V12345678',
      customerDoc: 'V-12345678', customerName: 'Ana Pérez', cashierName: 'Ana Lucía Perdomo', itemCount: 3, totalUsd: 21,
      createdAt: '2026-12-17T13:45:12.345Z',
      payload: { context: ticket().context, customer: ticket().customer, lines: ticket().lines, payments: ticket().payments },
    });
    expect(toSuspendedTicketRecord(ticket({ customer: null, context: null }), { ...TILL, cashierName: undefined }))
      .toMatchObject({ customerDoc: null, customerName: null, cashierName: null, payload: { context: null, customer: null } });
  });

  test('a parked sale saved, listed and read back is the same sale, quoted prices included', async () => {
    const parked = ticket();
    await saveSuspendedTicket(toSuspendedTicketRecord(parked, TILL));
    const [row] = await listSuspendedTickets('t-1');
    const back = fromSuspendedTicketRow(row!);
    expect(back).toEqual(parked);
    expect(back!.createdAt).toBe(Date.UTC(2026, 11, 17, 13, 45, 12, 345));
    expect(deserializeQuotedPricing(back!.context!.quotedPricing)).toEqual(QUOTE);
  });

  test('quoted pricing travels as pairs and comes back as the map', () => {
    const stored = JSON.parse(JSON.stringify(serializeQuotedPricing(QUOTE)));
    expect(stored.byProduct).toEqual([['p-1', { discountPercent: 10, unitPriceUsd: 4.5 }], ['p-2', { discountPercent: 0, unitPriceUsd: 12 }]]);
    expect(deserializeQuotedPricing(stored)).toEqual(QUOTE);
    expect(serializeQuotedPricing(null)).toBeNull();
    expect(deserializeQuotedPricing(undefined)).toBeNull();
  });

  const row = (payload_json: unknown, created_at: unknown = '2026-12-17 13:45:12') =>
    ({ id: 'r-1', doc_ref: 'Mostrador', payload_json, created_at });

  test.each([
    { name: 'text that is not JSON', payload: '{' },
    { name: 'no lines', payload: '{"payments":[]}' },
    { name: 'an empty list of lines', payload: '{"lines":[]}' },
    { name: 'lines that are not a list', payload: '{"lines":{"0":{"unitPrice":1,"quantity":1}}}' },
    { name: 'a line without its price', payload: '{"lines":[{"quantity":1}]}' },
    { name: 'JSON null', payload: 'null' },
    { name: 'no payload at all', payload: null },
  ])('$name gives nothing', ({ payload }) => expect(fromSuspendedTicketRow(row(payload))).toBeNull());

  test('SQLite time is UTC; absent payments are none; an unreadable time is now', () => {
    const lines = '[{"productId":"p","unitPrice":1,"quantity":1}]';
    expect(fromSuspendedTicketRow(row(`{"lines":${lines}}`))).toEqual({
      id: 'r-1', docRef: 'Mostrador', createdAt: Date.UTC(2026, 11, 17, 13, 45, 12), customer: null,
      lines: [{ productId: 'p', unitPrice: 1, quantity: 1 }], payments: [], context: null,
    });
    vi.useFakeTimers({ now: Date.UTC(2026, 11, 17, 15, 0, 0), toFake: ['Date'] });
    try {
      expect(fromSuspendedTicketRow(row(`{"lines":${lines}}`, 'ayer'))?.createdAt).toBe(Date.UTC(2026, 11, 17, 15, 0, 0));
    } finally {
      vi.useRealTimers();
    }
  });

  test('reading the till\'s parked sales: newest first, unreadable rows reported and left alone', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await saveSuspendedTicket(toSuspendedTicketRecord(ticket({ id: 'viejo', createdAt: Date.UTC(2026, 0, 1) }), TILL));
    await saveSuspendedTicket(toSuspendedTicketRecord(ticket({ id: 'nuevo', createdAt: Date.UTC(2026, 0, 2) }), TILL));
    await saveSuspendedTicket(toSuspendedTicketRecord(ticket({ id: 'otra-caja' }), { ...TILL, terminalId: 't-2' }));
    await execute("INSERT INTO local_suspended_tickets (id, terminal_id, branch_id, doc_ref, ref_compact, payload_json) VALUES ('roto', 't-1', 'b-1', 'X', 'X', '{')");
    const read = await readParkedSales('t-1');
    expect(read.tickets.map((t) => t.id)).toEqual(['nuevo', 'viejo']);
    expect(read.unreadableIds).toEqual(['roto']);
  });
});

describe('parked money', () => {
  test('sums by kind in whole cents; sales without payments count nothing', () => {
    const money = summarizeParkedMoney([
      { payments: [] },
      { payments: [pay('EFECTIVO_USD', 10.005), pay('EFECTIVO_EUR', 4.1), pay('EFECTIVO_BS', 1.2)] },
      { payments: [pay('DEBITO', 20, 'cobro-abierto'), pay('CREDITO', 7.5, 'cobro-cerrado'), pay('DEBITO', 3)] },
    ], new Set(['cobro-cerrado']));
    expect(money).toEqual({ ticketCount: 2, totalUsd: 45.81, cashUsd: 15.31, cardUsd: 27.5, cardLockedUsd: 7.5 });
  });

  test('read from the till: a charge in a closed batch is locked', async () => {
    await saveSuspendedTicket(toSuspendedTicketRecord(ticket({ payments: [pay('DEBITO', 3.25, 'cobro-1'), pay('DEBITO', 2, 'cobro-2')] }), TILL));
    await execute(`INSERT INTO terminal_charges (id, provider, card_type, amount_bs, status, batch) VALUES
      ('cobro-1', 'sitef', 'debito', 100, 'settled', '17'), ('cobro-2', 'sitef', 'debito', 60, 'approved', '18')`);
    await execute("INSERT INTO terminal_batches (id, kind, provider, acquirer, ok, batch) VALUES ('l-1', 'close', 'sitef', 'platco', 1, '17')");
    expect(await fetchParkedMoney('t-1')).toEqual({ ticketCount: 1, totalUsd: 5.25, cashUsd: 0, cardUsd: 5.25, cardLockedUsd: 3.25 });
    expect(await parkedTerminalChargeIds('t-1')).toEqual(new Set(['cobro-1', 'cobro-2']));
    expect(await parkedTerminalChargeIds(null)).toEqual(new Set());
  });

  test('a failed read of the parked sales fails the summary instead of answering "nothing parked"', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await saveSuspendedTicket(toSuspendedTicketRecord(ticket(), TILL));
    db().connect().exec('ALTER TABLE local_suspended_tickets RENAME TO parqueadas_aparte');
    await expect(fetchParkedMoney('t-1')).rejects.toThrow(/local_suspended_tickets/);
    await expect(parkedTerminalChargeIds('t-1')).rejects.toThrow(/local_suspended_tickets/);
  });

  test('a failed closed-batch look-up locks nothing', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await saveSuspendedTicket(toSuspendedTicketRecord(ticket(), TILL));
    db().connect().exec('DROP TABLE terminal_batches');
    expect(await fetchParkedMoney('t-1')).toMatchObject({ cardUsd: 3.25, cardLockedUsd: 0 });
  });
});
