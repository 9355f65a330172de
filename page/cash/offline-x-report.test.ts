// The offline X report: change movements, no double counting across snapshot, cache,
// queue and ledger, and the printed sales lines.
import { describe, expect, test } from 'vitest';
import { execute } from '../local-db/db';
import { anotarEnLaGaveta, guardarFotoDeLaGaveta } from '../local-db/drawer';
import type { OfflineTicket } from '../local-db/offline-tickets';
import {
  cardMethodLabel,
  cashReportSalesLines,
  cobrosConPuntoDelTurno,
  expectedLinesByMethod,
  getLocalXReport,
  methodKey,
  parseCardMethodKey,
  paymentMethodLabel,
  readMethodFamilies,
  salesSummary,
  ticketMovements,
  type MethodFamilies,
  type MethodTotal,
  type SalesSummary,
} from './offline-x-report';
import { enqueuePendingTicket } from '../local-db/sale-queue';
import { rememberSessionId, upsertLocalCashSession } from '../local-db/shifts';
import { upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';

useLocalDb();

const fam: MethodFamilies = {
  foreign: new Set(['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE']),
  cash: new Set(['EFECTIVO_USD', 'EFECTIVO_EUR', 'EFECTIVO_BS']),
};

const ticket = (extra: Partial<OfflineTicket>): OfflineTicket => ({
  id: 'x', type: 'sale', createdAt: '2025-03-07T10:00:00Z', cashSessionId: 's1', terminalId: 't1', exchangeRateUsdBs: 40,
  payments: [], subtotalExemptBs: null, subtotalTaxableBs: null, vatAmountBs: null, taxableBaseByRateBs: null,
  igtfAmountUsd: 0, igtfBaseBs: null, igtfRate: null, totalBs: 0, totalUsd: 22.5, changeBs: null, changeUsdGiven: null,
  changeRestMethod: null, changeRoundingBs: null, fiscalDocumentNumber: null, fiscalMachineSerial: null, fiscalDocumentDate: null,
  ...extra,
});
const pay = (paymentMethod: string, amountUsd: number, amountBs: number | null = null, card: { posTerminalCode?: string; cardType?: string } = {}) =>
  ({ paymentMethod, amountUsd, amountBs, posTerminalCode: card.posTerminalCode ?? null, cardType: card.cardType ?? null });

describe('change movements of one sale', () => {
  test.each([
    {
      why: '$25 cash for $22.50, change known in Bs',
      t: { payments: [pay('EFECTIVO_USD', 25)], changeBs: 100, changeRestMethod: 'EFECTIVO_BS' },
      change: [{ type: 'sale', paymentMethod: 'EFECTIVO_BS', amountUsd: -2.5, amountBs: -100 }],
    },
    {
      why: 'change unknown, no rest method: the foreign cash paid, 0 Bs',
      t: { payments: [pay('EFECTIVO_USD', 25)] },
      change: [{ type: 'sale', paymentMethod: 'EFECTIVO_USD', amountUsd: -2.5, amountBs: 0 }],
    },
    {
      why: '$1 handed in dollars, the rest in bolivars',
      t: { payments: [pay('EFECTIVO_USD', 25)], changeBs: 100, changeUsdGiven: 1, changeRestMethod: 'EFECTIVO_BS' },
      change: [
        { type: 'sale', paymentMethod: 'EFECTIVO_USD', amountUsd: -1, amountBs: 0 },
        { type: 'sale', paymentMethod: 'EFECTIVO_BS', amountUsd: -1.5, amountBs: -60 },
      ],
    },
    {
      why: 'no cash paid: no change',
      t: { payments: [pay('ZELLE', 25)] },
      change: [],
    },
    {
      why: 'store credit moves no money; rounding is an adjustment',
      t: { payments: [pay('CREDITO_FAVOR', 2.5), pay('EFECTIVO_BS', 20, 800)], totalUsd: 22.5, changeBs: 0, changeRoundingBs: 0.3 },
      change: [{ type: 'adjustment', paymentMethod: 'EFECTIVO_BS', amountUsd: 0, amountBs: 0.3 }],
    },
    {
      why: 'change unknown, rest in bolivars: the excess at the ticket rate',
      t: { payments: [pay('EFECTIVO_USD', 25)], changeRestMethod: 'EFECTIVO_BS' },
      change: [{ type: 'sale', paymentMethod: 'EFECTIVO_BS', amountUsd: -2.5, amountBs: -100 }],
    },
    {
      why: 'change handed in a foreign currency moves no bolivars',
      t: { payments: [pay('EFECTIVO_USD', 25)], changeBs: 100, changeRestMethod: 'EFECTIVO_EUR' },
      change: [{ type: 'sale', paymentMethod: 'EFECTIVO_EUR', amountUsd: -2.5, amountBs: 0 }],
    },
    {
      why: 'no rate: the change in dollars is the excess',
      t: { payments: [pay('EFECTIVO_USD', 25)], changeBs: 100, changeRestMethod: 'EFECTIVO_BS', exchangeRateUsdBs: 0 },
      change: [{ type: 'sale', paymentMethod: 'EFECTIVO_BS', amountUsd: -2.5, amountBs: -100 }],
    },
    {
      why: 'an excess under half a cent is no change',
      t: { payments: [pay('EFECTIVO_USD', 22.504)] },
      change: [],
    },
    {
      why: 'more dollars handed than the change: only the change',
      t: { payments: [pay('EFECTIVO_USD', 25)], changeBs: 100, changeUsdGiven: 5 },
      change: [{ type: 'sale', paymentMethod: 'EFECTIVO_USD', amountUsd: -2.5, amountBs: 0 }],
    },
    {
      why: 'dollars handed, change in bolivars unknown: the rest at the ticket rate',
      t: { payments: [pay('EFECTIVO_USD', 25)], changeUsdGiven: 1 },
      change: [
        { type: 'sale', paymentMethod: 'EFECTIVO_USD', amountUsd: -1, amountBs: 0 },
        { type: 'sale', paymentMethod: 'EFECTIVO_BS', amountUsd: -1.5, amountBs: -60 },
      ],
    },
    {
      why: 'a rest sent by a method that is not cash leaves the drawer alone',
      t: { payments: [pay('EFECTIVO_USD', 25)], changeBs: 100, changeUsdGiven: 1, changeRestMethod: 'PAGO_MOVIL' },
      change: [{ type: 'sale', paymentMethod: 'EFECTIVO_USD', amountUsd: -1, amountBs: 0 }],
    },
  ])('$why', ({ t, change }) => {
    const moves = ticketMovements(ticket(t), fam);
    const payments = t.payments.filter((p) => !p.paymentMethod.startsWith('CREDITO'));
    expect(moves.slice(payments.length)).toEqual(change);
    expect(moves.some((m) => m.paymentMethod === 'CREDITO_FAVOR')).toBe(false);
  });
});

test('a return gives back each payment, negative, card fields kept; its rounding is an adjustment', () => {
  const moves = ticketMovements(ticket({
    type: 'return', changeRoundingBs: -0.2,
    payments: [pay('EFECTIVO_BS', -2.5, -100), pay('PUNTO1', 1, null, { posTerminalCode: 'PUNTO1', cardType: 'DEBITO' }), pay('CREDITO_FAVOR', 3)],
  }), fam);
  expect(moves).toEqual([
    { type: 'return', paymentMethod: 'EFECTIVO_BS', amountUsd: -2.5, amountBs: -100, posTerminalCode: null, cardType: null },
    { type: 'return', paymentMethod: 'PUNTO1', amountUsd: -1, amountBs: -40, posTerminalCode: 'PUNTO1', cardType: 'DEBITO' },
    { type: 'adjustment', paymentMethod: 'EFECTIVO_BS', amountUsd: 0, amountBs: -0.2 },
  ]);
});

test.each([
  { m: { paymentMethod: 'EFECTIVO_USD' }, key: 'EFECTIVO_USD' },
  { m: { paymentMethod: 'TDD', posTerminalCode: 'P1', cardType: 'Crédito' }, key: 'P1|credito' },
  { m: { paymentMethod: 'TDC', posTerminalCode: 'P1', cardType: 'VISA' }, key: 'P1|credito' },
  { m: { paymentMethod: 'TDD', posTerminalCode: 'P1', cardType: null }, key: 'P1|debito' },
  { m: { paymentMethod: 'TDD', posTerminalCode: '', cardType: 'CREDITO' }, key: 'TDD' },
])('methodKey($m) = $key', ({ m, key }) => expect(methodKey(m)).toBe(key));

describe('getLocalXReport', () => {
  test('snapshot, cache, queue and ledger are each counted once, over paired shift ids', async () => {
    await upsertLocalCashSession({ id: 'srv', terminalId: 't1', branchId: 'b1', status: 'open', openedAt: 'x', closedAt: null,
      openingAmountUsd: 10, openingAmountBs: 100, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {} });
    await rememberSessionId('loc', 'srv');
    const sale = (id: string, session: string, payments: object[]) => ({ clientUuid: id, cashSessionId: session, type: 'sale', totalUsd: 5, exchangeRateUsdBs: 40, payments });
    // u1: in the snapshot already; u2: cached and queued; u3: queued under the local shift id.
    await guardarFotoDeLaGaveta('srv', [
      { id: 'm0', type: 'opening', paymentMethod: 'EFECTIVO_USD', amountUsd: 10, amountBs: 0, createdAt: '1' },
      { id: 'm1', type: 'sale', paymentMethod: 'EFECTIVO_USD', amountUsd: 5, amountBs: 0, referenceType: 'sale_ticket', referenceId: 'srv-id', clientUuid: 'u1', createdAt: '2' },
      { id: 'm2', type: 'deposit', paymentMethod: 'EFECTIVO_BS', amountUsd: 1, amountBs: 40, clientUuid: 'l1', createdAt: '3' },
    ]);
    await upsertLocalSaleTicket({ id: 'u1', ticketNumber: 1, provisionalNumber: null, terminalId: 't1', branchId: 'b1', cashSessionId: 'srv', customerId: null,
      status: 'finalized', type: 'sale', totalUsd: 5, exchangeRateUsdBs: 40, createdAt: '2025', payload: sale('u1', 'srv', [{ paymentMethod: 'EFECTIVO_USD', amountUsd: 5 }]) });
    await upsertLocalSaleTicket({ id: 'u2', ticketNumber: null, provisionalNumber: null, terminalId: 't1', branchId: 'b1', cashSessionId: 'srv', customerId: null,
      status: 'finalized', type: 'sale', totalUsd: 5, exchangeRateUsdBs: 40, createdAt: '2025', payload: sale('u2', 'srv', [{ paymentMethod: 'PUNTO1', amountUsd: 5, amountBs: 200, posTerminalCode: 'PUNTO1', cardType: 'CREDITO' }]) });
    for (const [id, session, payments] of [['u2', 'srv', [{ paymentMethod: 'PUNTO1', amountUsd: 5, amountBs: 200, posTerminalCode: 'PUNTO1', cardType: 'CREDITO' }]],
      ['u3', 'loc', [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 5, amountBs: 200 }]]] as const) {
      await enqueuePendingTicket({ clientUuid: id, cashSessionId: session, terminalId: 't1', branchId: 'b1', customerId: null, exchangeRateUsdBs: 40, payload: bareSale(id, sale(id, session, [...payments])) });
    }
    await anotarEnLaGaveta('srv', { id: 'l1', kind: 'deposit', paymentMethod: 'EFECTIVO_BS', amountUsd: 1, amountBs: 40 });
    await anotarEnLaGaveta('loc', { id: 'l2', kind: 'payout', paymentMethod: 'EFECTIVO_USD', amountUsd: -2, amountBs: 0 });

    const report = await getLocalXReport('srv');
    expect(report?.byMethod).toEqual({
      EFECTIVO_USD: { count: 2, totalUsd: 3, totalBs: 0 },
      EFECTIVO_BS: { count: 2, totalUsd: 6, totalBs: 240 },
      'PUNTO1|credito': { count: 1, totalUsd: 5, totalBs: 200 },
    });
    expect(report?.totals).toMatchObject({ salesUsd: 15, depositsUsd: 1, payoutsUsd: -2, movementCount: 5, expectedUsd: 13, expectedBs: 340 });
    expect(await getLocalXReport('otro')).toBeNull();
  });
});

describe('getLocalXReport totals by type', () => {
  test('returns, debt payments, debit notes and rounding land in their totals; a ticket the snapshot names by server id is not counted again', async () => {
    await upsertLocalCashSession({ id: 's2', terminalId: 't1', branchId: 'b1', status: 'open', openedAt: 'x', closedAt: null,
      openingAmountUsd: 0, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {} });
    const cache = (id: string, type: string, payload: object) => upsertLocalSaleTicket({ id, ticketNumber: null, provisionalNumber: null,
      terminalId: 't1', branchId: 'b1', cashSessionId: 's2', customerId: null, status: 'finalized', type, totalUsd: 0, exchangeRateUsdBs: 40,
      createdAt: '2025', payload: { cashSessionId: 's2', exchangeRateUsdBs: 40, type, ...payload } });
    await cache('srv-sale', 'sale', { totalUsd: 9, payments: [{ paymentMethod: 'ZELLE', amountUsd: 9 }] });
    await cache('ret1', 'return', { totalUsd: -2, refunds: [{ paymentMethod: 'EFECTIVO_USD', amountUsd: -2 }] });
    await cache('sale2', 'sale', { totalUsd: 4, changeBs: 0, changeRoundingBs: 0.4, payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 4, amountBs: 160 }] });
    await guardarFotoDeLaGaveta('s2', [
      { id: 'm1', type: 'sale', paymentMethod: 'ZELLE', amountUsd: 9, amountBs: 0, referenceType: 'sale_ticket', referenceId: 'srv-sale', clientUuid: null, createdAt: '1' },
    ]);
    await anotarEnLaGaveta('s2', { id: 'l1', kind: 'receivable_payment', paymentMethod: 'EFECTIVO_USD', amountUsd: 3, amountBs: 0 });
    await anotarEnLaGaveta('s2', { id: 'l2', kind: 'debit_note', paymentMethod: 'PUNTO1', amountUsd: 1, amountBs: 40, posTerminalCode: 'PUNTO1', cardType: 'CREDITO' });

    const report = await getLocalXReport('s2');
    expect(report?.totals).toMatchObject({
      salesUsd: 14, returnsUsd: -2, receivablePaymentsUsd: 3, adjustmentsUsd: 0, depositsUsd: 0, movementCount: 6, expectedUsd: 1, expectedBs: 160.4,
    });
    expect(report?.byMethod).toEqual({
      ZELLE: { count: 1, totalUsd: 9, totalBs: 0 },
      EFECTIVO_USD: { count: 2, totalUsd: 1, totalBs: 0 },
      EFECTIVO_BS: { count: 2, totalUsd: 4, totalBs: 160.4 },
      'PUNTO1|credito': { count: 1, totalUsd: 1, totalBs: 40 },
    });
    expect(report?.loVendido.devoluciones).toEqual({ cantidad: 1, totalBs: 0, totalUsd: 2 });
  });
});

describe('cobrosConPuntoDelTurno', () => {
  test('card payments of the shift (over paired ids) with their time, then the ledger\'s', async () => {
    await rememberSessionId('loc', 'srv');
    const sale = (id: string, session: string, at: string, payments: object[]) => enqueuePendingTicket({ clientUuid: id, cashSessionId: session,
      terminalId: 't1', branchId: 'b1', customerId: null, exchangeRateUsdBs: 40, payload: bareSale(id, { cashSessionId: session, clientCreatedAt: at, totalUsd: 5, payments }) });
    await sale('u2', 'srv', '2025-03-07T11:00:00Z', [{ paymentMethod: 'TDD', amountUsd: 3, amountBs: 120, posTerminalCode: 'PUNTO2' }]);
    await sale('u1', 'loc', '2025-03-07T10:00:00Z', [
      { paymentMethod: 'TDD', amountUsd: 2, amountBs: 80, posTerminalCode: 'PUNTO1' },
      { paymentMethod: 'TDD', amountUsd: 0, amountBs: 40, posTerminalCode: 'PUNTO9' },
      { paymentMethod: 'EFECTIVO_USD', amountUsd: 1, amountBs: 40 },
    ]);
    await sale('u3', 'otro-turno', '2025-03-07T10:30:00Z', [{ paymentMethod: 'TDD', amountUsd: 5, amountBs: 200, posTerminalCode: 'PUNTO8' }]);
    await anotarEnLaGaveta('srv', { id: 'l1', kind: 'receivable_payment', paymentMethod: 'TDD', amountUsd: 4, amountBs: 160, posTerminalCode: 'PUNTO3' });
    await anotarEnLaGaveta('loc', { id: 'l2', kind: 'deposit', paymentMethod: 'EFECTIVO_USD', amountUsd: 4, amountBs: 0 });
    await execute("UPDATE cash_ledger SET created_at = '2025-03-07 12:00:00'");

    expect(await cobrosConPuntoDelTurno('srv')).toEqual([
      { punto: 'PUNTO1', at: '2025-03-07T10:00:00Z' },
      { punto: 'PUNTO2', at: '2025-03-07T11:00:00Z' },
      { punto: 'PUNTO3', at: '2025-03-07 12:00:00' },
    ]);
    expect(await cobrosConPuntoDelTurno('nadie')).toEqual([]);
  });
});

describe('sales summary and its printed lines', () => {
  test.each([3, 0.03])('an IGTF rate stored as %s gives the same figure', (igtfRate) => {
    expect(salesSummary([ticket({ igtfBaseBs: 1000, igtfRate })]).ventas.igtfBs).toBe(30);
  });

  test('without an IGTF base the IGTF is its dollars at the ticket rate; invoices run in time order', () => {
    const v = salesSummary([
      ticket({ igtfAmountUsd: 0.75, fiscalDocumentNumber: 105, createdAt: '1' }),
      ticket({ igtfBaseBs: 500, igtfRate: null, igtfAmountUsd: 0.25, fiscalDocumentNumber: 100, createdAt: '2' }),
    ]).ventas;
    expect(v).toMatchObject({ igtfBs: 40, facturadas: 2, primeraFactura: '105', ultimaFactura: '100' });
  });

  test('the IGTF and rounding lines show only when above 0', () => {
    const summary: SalesSummary = {
      ventas: { cantidad: 1, facturadas: 0, primeraFactura: null, ultimaFactura: null, exentoBs: 0, baseBs: 0, ivaBs: 0, igtfBs: 30, totalBs: 1030, totalUsd: 25.75, redondeoBs: 0.5 },
      devoluciones: { cantidad: 0, totalBs: 0, totalUsd: 0 },
      netoBs: 1030,
      netoUsd: 25.75,
    };
    expect(cashReportSalesLines(summary).map((l) => `${l.label}=${l.value}`)).toEqual([
      'Ventas=1', 'Facturas=0', 'Exento=Bs. 0,00', 'Base imponible=Bs. 0,00', 'IVA=Bs. 0,00', 'IGTF=Bs. 30,00',
      'Total vendido=Bs. 1.030,00', '  en dolares=$25,75', 'NETO VENDIDO=Bs. 1.030,00', '  en dolares=$25,75', 'Redondeo a favor=Bs. 0,50',
    ]);
  });

  test('the lines as printed', () => {
    const tickets = [
      ticket({ fiscalDocumentNumber: 100, totalBs: 1000, totalUsd: 25, subtotalTaxableBs: 862.07, vatAmountBs: 137.93, createdAt: '1' }),
      ticket({ fiscalDocumentNumber: 105, totalBs: 234.5, totalUsd: 5.86, subtotalExemptBs: 234.5, createdAt: '2' }),
      ticket({ type: 'return', totalBs: -100, totalUsd: -2.5 }),
      ticket({ type: 'return', totalBs: 50, totalUsd: 1.25 }),
    ];
    expect(cashReportSalesLines(salesSummary(tickets))).toEqual([
      { label: 'Ventas', value: '2' },
      { label: 'Facturas', value: '2' },
      { label: '  N° 100 al 105', value: '' },
      { label: 'Exento', value: 'Bs. 234,50' },
      { label: 'Base imponible', value: 'Bs. 862,07' },
      { label: 'IVA', value: 'Bs. 137,93' },
      { label: 'Total vendido', value: 'Bs. 1.234,50' },
      { label: '  en dolares', value: '$30,86' },
      { label: 'Devoluciones (2)', value: '-Bs. 150,00' },
      { label: 'NETO VENDIDO', value: 'Bs. 1.084,50' },
      { label: '  en dolares', value: '$27,11' },
    ]);
    expect(cashReportSalesLines(salesSummary([tickets[0]!]))[2]).toEqual({ label: '  N° 100', value: '' });
  });

  test('labels and the card keys of the count', () => {
    expect([paymentMethodLabel('PAGO_MOVIL'), paymentMethodLabel('BONO_ALIMENTACION'), paymentMethodLabel(null), paymentMethodLabel('X', ' Mío ')])
      .toEqual(['Pago Móvil', 'Bono Alimentacion', '—', 'Mío']);
    const methods = [
      { code: 'TDD', kind: 'tarjeta', sortOrder: 1 },
      { code: 'PUNTO1', label: 'Punto Banco', kind: 'punto_venta', sortOrder: 2 },
      { code: 'EFECTIVO_BS', kind: 'efectivo', sortOrder: 0 },
    ];
    expect(expectedLinesByMethod(methods, { TDD: { count: 1, totalUsd: 0, totalBs: 10 } })).toEqual(['TDD', 'PUNTO1|debito', 'PUNTO1|credito']);
    expect(expectedLinesByMethod(methods, {})).toEqual(['PUNTO1|debito', 'PUNTO1|credito']);
    expect(cardMethodLabel('PUNTO1|credito', methods)).toBe('Punto Banco · Crédito');
    expect([cardMethodLabel('P2|debito', methods), cardMethodLabel('TDD', methods)]).toEqual(['P2 · Débito', 'Tarjeta de débito']);
  });

  test.each<{ why: string; byMethod: Record<string, MethodTotal>; keys: string[]; withTerminal: boolean }>([
    { why: 'no card terminal: the generic card method always', byMethod: {}, keys: ['TDD'], withTerminal: false },
    { why: 'a terminal holding Bs 0.005 under its bare code', byMethod: { PUNTO1: { count: 1, totalUsd: 0, totalBs: 0.005 } }, keys: ['PUNTO1|debito', 'PUNTO1|credito', 'PUNTO1'], withTerminal: true },
    { why: 'a terminal holding $0.00005 under its bare code', byMethod: { PUNTO1: { count: 1, totalUsd: -0.00005, totalBs: 0 } }, keys: ['PUNTO1|debito', 'PUNTO1|credito', 'PUNTO1'], withTerminal: true },
    { why: 'Bs 0.004 is no amount', byMethod: { PUNTO1: { count: 1, totalUsd: 0, totalBs: 0.004 }, TDD: { count: 1, totalUsd: 0.00004, totalBs: 0 } }, keys: ['PUNTO1|debito', 'PUNTO1|credito'], withTerminal: true },
  ])('count keys: $why', ({ byMethod, keys, withTerminal }) => {
    const methods = [
      { code: 'PUNTO1', kind: 'punto_venta', sortOrder: 1 },
      { code: 'TDD', kind: 'tarjeta', sortOrder: 2 },
      { code: 'EFECTIVO_USD', kind: 'efectivo', sortOrder: 0 },
    ].filter((m) => withTerminal || m.kind !== 'punto_venta');
    expect(expectedLinesByMethod(methods, byMethod)).toEqual(keys);
  });

  test.each([
    { key: 'EFECTIVO_USD', parsed: { metodo: 'EFECTIVO_USD', punto: null, tipo: null } },
    { key: 'P1|debito', parsed: { metodo: 'P1', punto: 'P1', tipo: 'debito' } },
    { key: 'P1|otro', parsed: { metodo: 'P1|otro', punto: null, tipo: null } },
  ])('parseCardMethodKey($key)', ({ key, parsed }) => expect(parseCardMethodKey(key)).toEqual(parsed));

  test('every known method has its label', () => {
    const known = ['EFECTIVO_EUR', 'EFECTIVO_USD', 'EFECTIVO_BS', 'PAGO_MOVIL', 'TDD', 'TDC', 'TRANSFERENCIA', 'ZELLE', 'CREDITO', 'CREDITO_FAVOR', 'OTRO'];
    expect(known.map((c) => paymentMethodLabel(c, '  '))).toEqual([
      'Efectivo (€)', 'Efectivo ($)', 'Efectivo (Bs)', 'Pago Móvil', 'Tarjeta de débito', 'Tarjeta de crédito', 'Transferencia', 'Zelle',
      'Crédito', 'Crédito a favor', 'Otro',
    ]);
  });
});

test('the method families come from the method table when it has rows', async () => {
  await execute(`INSERT INTO payment_methods (id, code, label, kind, applies_igtf) VALUES
    ('1', 'EFECTIVO_USD', 'Dólares', 'efectivo', 1), ('2', 'EFECTIVO_BS', 'Bolívares', 'efectivo', 0),
    ('3', 'DIVISAS_BANCO', 'Divisas', 'transferencia', 1), ('4', 'PAGO_MOVIL', 'Pago móvil', 'otro', 0)`);
  const families = await readMethodFamilies();
  expect([[...families.foreign].sort(), [...families.cash].sort()]).toEqual([['DIVISAS_BANCO', 'EFECTIVO_USD'], ['EFECTIVO_BS', 'EFECTIVO_USD']]);
});

test('an unreadable method table falls back to the fixed families', async () => {
  await execute('DROP TABLE payment_methods');
  expect([...(await readMethodFamilies()).foreign]).toEqual(['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE']);
});
