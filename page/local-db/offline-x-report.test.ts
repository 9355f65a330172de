// The offline X report: change movements, no double counting across snapshot, cache,
// queue and ledger, and the printed sales lines.
import { describe, expect, test } from 'vitest';
import { execute } from './db';
import { anotarEnLaGaveta, guardarFotoDeLaGaveta } from './drawer';
import type { OfflineTicket } from './offline-tickets';
import {
  cardMethodLabel,
  cashReportSalesLines,
  expectedLinesByMethod,
  getLocalXReport,
  paymentMethodLabel,
  salesSummary,
  ticketMovements,
  type MethodFamilies,
} from './offline-x-report';
import { enqueuePendingTicket } from './sale-queue';
import { rememberSessionId, upsertLocalCashSession } from './shifts';
import { upsertLocalSaleTicket } from './ticket-cache';
import { useLocalDb } from './testing/use-local-db';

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
  ])('$why', ({ t, change }) => {
    const moves = ticketMovements(ticket(t), fam);
    const payments = t.payments.filter((p) => !p.paymentMethod.startsWith('CREDITO'));
    expect(moves.slice(payments.length)).toEqual(change);
    expect(moves.some((m) => m.paymentMethod === 'CREDITO_FAVOR')).toBe(false);
  });
});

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
      await enqueuePendingTicket({ clientUuid: id, cashSessionId: session, terminalId: 't1', branchId: 'b1', customerId: null, exchangeRateUsdBs: 40, payload: sale(id, session, [...payments]) });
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

describe('sales summary and its printed lines', () => {
  test.each([3, 0.03])('an IGTF rate stored as %s gives the same figure', (igtfRate) => {
    expect(salesSummary([ticket({ igtfBaseBs: 1000, igtfRate })]).ventas.igtfBs).toBe(30);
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
  });
});

test('an unreadable method table falls back to the fixed families', async () => {
  await execute('DROP TABLE payment_methods');
  const { readMethodFamilies } = await import('./offline-x-report');
  expect([...(await readMethodFamilies()).foreign]).toEqual(['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE']);
});
