// The rules of a return's start: refusals with their texts, the context (one rule for the
// invoice a contingency sale cites), the returnable lines and the cash refund warnings.
import { describe, expect, test } from 'vitest';
import { saleTicketSchema, type SaleTicket } from '../returns/sale-lookup';
import {
  affectedInvoiceOf, bannerRateText, buildReturnContext, cashRefundWarning, initialRefundMethod, otherTillRefusal, parseReturnNumber,
  returnCustomer, returnLines, returnModeText, saleKindRefusal,
} from './return-start';

const sale = (over: Record<string, unknown> = {}): SaleTicket => saleTicketSchema.parse({
  id: 's-1', terminalId: 't-1', ticketNumber: 45, provisionalNumber: 'P1-00000045', exchangeRateUsdBs: 40, priceRateUsdBs: 39.5,
  totalUsd: 20.6, igtfAmountUsd: 0.6, igtfBaseBs: 800, igtfRate: 0.03, subtotalExemptBs: 300, subtotalTaxableBs: 400, vatAmountBs: 64,
  fiscalDocumentNumber: '00000123', fiscalDocumentDate: '2026-12-01T15:00:00.000Z', createdAt: '2026-12-01T14:59:00.000Z',
  customer: { documentType: 'V', documentNumber: '12345678', fullName: 'María Rojas' },
  items: [
    { id: 'i-1', productId: 'p-1', productSku: 'A1', productName: 'Losartán', unitPriceUsd: 5, vatRate: 0.16, discountPercent: 10, quantity: 2, lotId: 'l-1' },
    { id: 'i-2', productId: 'p-2', productSku: 'B2', productName: 'Gasas', unitPriceUsd: 10, vatRate: 0, discountPercent: 0, quantity: 1, lotId: null },
  ],
  payments: [
    { paymentMethod: 'TDD', amountUsd: 12, amountBs: 480, cardType: 'debito', posTerminalCode: 'POS-7' },
    { paymentMethod: 'CREDITO', amountUsd: 8.6, amountBs: 344 },
  ],
  ...over,
});

test.each([
  ['#45', '45'], ['000045', '45'], ['t1-45', 'T1-45'], ['ABC-0012', 'ABC-0012'], ['ABCD-12', null], ['12a', null], ['', null],
])('the number %j reads as %j', (typed, read) => expect(parseReturnNumber(typed)).toBe(read));

describe('refusals', () => {
  test.each([
    { type: 'return', status: 'finalized', text: 'El 45 es una devolución, no una venta. Busque el número de la factura original.' },
    { type: 'sale', status: 'voided', text: 'La venta 45 está anulada: ya se le devolvió todo al cliente.' },
    { type: 'sale', status: 'open', text: 'La venta 45 quedó sin terminar, así que no hay nada que devolver.' },
    { type: 'quote', status: 'finalized', text: 'El 45 no es una venta que se pueda devolver.' },
    { type: 'sale', status: 'finalized', text: null },
  ])('$type $status', ({ type, status, text }) => expect(saleKindRefusal({ type, status }, '45')?.text ?? null).toBe(text));

  test('a sale of another till names it, by its name or code, and tells the voucher from the invoice', () => {
    expect(otherTillRefusal(sale(), 't-1', null)).toBeNull();
    expect(otherTillRefusal(sale(), 't-9', { name: 'Mostrador 2', code: 'CAJA-02' })).toEqual({
      text: 'Esta factura se emitió en la caja "Mostrador 2" (código CAJA-02). La devolución debe hacerse en esa misma caja: la nota de crédito se imprime en su máquina fiscal.',
      durationMs: 9_000,
    });
    expect(otherTillRefusal(sale({ fiscalDocumentNumber: 'A2-00000017' }), 't-9', { name: null, code: 'CAJA-02' })?.text).toBe(
      'Este comprobante no fiscal se emitió en la caja "CAJA-02" (código CAJA-02). La devolución debe hacerse en esa misma caja: su comprobante sale por la ticketera de esa caja, con su serie.',
    );
    expect(otherTillRefusal(sale(), 't-9', null)?.text).toContain('Esta factura se emitió en la caja donde se emitió.');
  });
});

describe('the context', () => {
  test('from the sale: customer, invoice, rates, IGTF, goods, items, methods, card points and credit', () => {
    expect(buildReturnContext(sale(), { typedNumber: '45', provisionalNumber: 'P1-00000045', isPending: false })).toEqual({
      ticketId: 's-1', ticketNumber: 45, provisionalNumber: 'P1-00000045', isPending: false, customerRif: 'V-12345678', customerName: 'María Rojas',
      affectedInvoiceNumber: '00000123', affectedInvoiceDate: '2026-12-01T15:00:00.000Z', originalExchangeRate: 39.5,
      originalIgtfUsd: 0.6, originalIgtfBs: 24, originalBaseIgtfBs: 800, originalIgtfRate: 0.03, originalMercanciaBs: 764, originalNetUsd: 20,
      lotsByItemId: { 'i-1': 'l-1', 'i-2': null }, soldByItemId: { 'i-1': 2, 'i-2': 1 }, originalPaymentMethods: ['TDD', 'CREDITO'],
      puntoDelOriginal: { TDD: { cardType: 'debito', posTerminalCode: 'POS-7' } }, originalCreditUsd: 8.6,
    });
  });

  test('a contingency invoice is never the invoice a credit note cites, at the start or rebuilt after a reload', () => {
    const contingency = sale({ fiscalDocumentNumber: 'C-0042', facturaDeContingencia: 'C-0042' });
    expect(affectedInvoiceOf(contingency)).toBeNull();
    for (const rebuilt of [false, true]) {
      const ctx = buildReturnContext(contingency, { typedNumber: '45', provisionalNumber: null, isPending: false, rebuilt });
      expect(ctx.affectedInvoiceNumber).toBeNull();
    }
    expect(buildReturnContext(sale(), { typedNumber: '45', provisionalNumber: null, isPending: true, rebuilt: true }).puntoDelOriginal).toEqual({});
  });

  test('without a ticket number the typed one; walk-in customer as MOSTRADOR', () => {
    const bare = sale({ ticketNumber: null, customer: null, priceRateUsdBs: null, igtfAmountBs: null });
    const ctx = buildReturnContext(bare, { typedNumber: 'T1-45', provisionalNumber: null, isPending: false });
    expect([ctx.ticketNumber, ctx.customerRif, ctx.originalExchangeRate]).toEqual(['T1-45', null, 40]);
    expect(returnCustomer(bare)).toEqual({ doc: 'MOSTRADOR', name: 'Mostrador' });
  });
});

test('lines: what is left to return by item id, else by product, to 3 decimals; none left drops the line', () => {
  const lines = returnLines(sale(), { 'i-1': 0.6666, 'p-2': 1 });
  expect(lines).toHaveLength(1);
  expect(lines[0]).toMatchObject({ productId: 'p-1', sku: 'A1', name: 'Losartán', unitPrice: 5, vatRate: 0.16, discount: 0.1, quantity: 0,
    originalQuantity: 1.333, saleTicketItemId: 'i-1', decimales: 3 });
  expect(returnLines(sale(), { 'i-1': 2, 'i-2': 1 })).toEqual([]);
});

test.each([
  { methods: ['TDD', 'CREDITO'], allowed: ['CREDITO', 'EFECTIVO_BS'], first: 'CREDITO' },
  { methods: ['EFECTIVO_BS'], allowed: ['EFECTIVO_BS', 'PAGO_MOVIL'], first: 'EFECTIVO_BS' },
  { methods: [], allowed: [], first: 'EFECTIVO_BS' },
])('refund method for $methods', ({ methods, allowed, first }) => expect(initialRefundMethod(methods, allowed)).toBe(first));

describe('cash refund warnings', () => {
  const base = { rate: 40, expectedBs: 300, expectedUsd: 10, earlier: [] };
  test('a bolivar refund of Bs 500 with Bs 300 expected warns of Bs 200', () => {
    expect(cashRefundWarning({ ...base, method: 'EFECTIVO_BS', usd: 12.5, bs: 500 })).toBe(
      'El sistema ve Bs. 300,00 en la gaveta y el reembolso pide Bs. 500,00. Si la gaveta sí los tiene, reembolse y registre la carga de efectivo (Caja → Carga / retiro): hasta entonces, el arqueo va a mostrar un faltante de Bs. 200,00.',
    );
  });
  test.each([
    { what: 'within the drawer', c: { method: 'EFECTIVO_BS', usd: 7.5, bs: 300 }, warns: false },
    { what: 'dollars × rate when no bolivars were entered', c: { method: 'EFECTIVO_BS', usd: 7.6, bs: null }, warns: true },
    { what: 'earlier bolivar refunds count', c: { method: 'EFECTIVO_BS', usd: 2.5, bs: 100, earlier: [{ method: 'EFECTIVO_BS', usd: 6, bs: 240 }] }, warns: true },
    { what: 'another method never warns', c: { method: 'PAGO_MOVIL', usd: 100, bs: 4000 }, warns: false },
  ])('$what', ({ c, warns }) => expect(cashRefundWarning({ ...base, ...c }) !== null).toBe(warns));
  test('dollars: what the drawer holds, the asked and the shortfall', () => {
    expect(cashRefundWarning({ ...base, method: 'EFECTIVO_USD', usd: 15, bs: null, earlier: [{ method: 'EFECTIVO_USD', usd: 4, bs: null }] }))
      .toBe('El sistema ve $6,00 en efectivo en la gaveta y el reembolso pide $15,00. Si la gaveta sí los tiene, reembolse y registre la carga de efectivo (Caja → Carga / retiro): hasta entonces, el arqueo va a mostrar un faltante de $9,00.');
  });
});

test('the mode text and the banner\'s rate line', () => {
  expect(returnModeText(45, false)).toBe('Modo devolución · ticket 45.');
  expect(returnModeText('T1-45', true)).toBe('Modo devolución · ticket T1-45 (guardado sin conexión).');
  expect(bannerRateText(1234.5, 1300)).toBe('Se devuelve a la tasa de la factura: Bs 1.234,5000 (hoy es 1.300,0000). Una devolución reversa lo que se cobró, no lo que valdría hoy.');
  expect(bannerRateText(40, 40.00005)).toBeNull();
});
