import { describe, expect, test } from 'vitest';
import { USD_REFUND_METHODS, igtfShareOfReturn, refundMethodsFor, validateRefund, type RefundLine } from './refund-rules';

describe('refundMethodsFor', () => {
  test.each([
    { sale: ['CREDITO'], offered: ['CREDITO'] },
    { sale: ['CREDITO', 'CREDITO'], offered: ['CREDITO'] },
    { sale: ['CREDITO_FAVOR'], offered: ['CREDITO_FAVOR'] },
    { sale: ['EFECTIVO_USD', 'EFECTIVO_BS'], offered: ['EFECTIVO_USD', 'ZELLE', 'EFECTIVO_BS', 'PAGO_MOVIL', 'CREDITO_FAVOR'] },
    { sale: ['ZELLE'], offered: ['EFECTIVO_USD', 'ZELLE', 'EFECTIVO_BS', 'PAGO_MOVIL', 'CREDITO_FAVOR'] },
    { sale: ['EFECTIVO_BS', 'TDD'], offered: ['EFECTIVO_BS', 'PAGO_MOVIL', 'CREDITO_FAVOR'] },
    { sale: ['EFECTIVO_BS', 'CREDITO'], offered: ['CREDITO', 'EFECTIVO_BS', 'PAGO_MOVIL', 'CREDITO_FAVOR'] },
    { sale: ['CREDITO', 'EFECTIVO_USD'], offered: ['CREDITO', 'EFECTIVO_USD', 'ZELLE', 'EFECTIVO_BS', 'PAGO_MOVIL', 'CREDITO_FAVOR'] },
  ])('$sale → $offered', ({ sale, offered }) => expect(refundMethodsFor(sale)).toEqual(offered));
});

describe('validateRefund', () => {
  const usd = (paymentMethod: string, amountUsd: number, amountBs?: number): RefundLine => ({ paymentMethod, amountUsd, amountBs });
  const check = (refunds: RefundLine[], opts: Partial<{ amount: number; sale: string[]; known: boolean; noteBs: number | null; igtfBs: number; rate: number }> = {}) =>
    validateRefund(refunds, opts.amount ?? 100, opts.sale ?? ['EFECTIVO_USD'], USD_REFUND_METHODS, opts.known ?? true, opts.noteBs ?? null, opts.igtfBs ?? 0, opts.rate ?? 40);

  test.each([
    { refunds: [usd('EFECTIVO_USD', 100.01)], ok: true },
    { refunds: [usd('EFECTIVO_USD', 60), usd('ZELLE', 40.01)], ok: true },
    { refunds: [usd('EFECTIVO_USD', 99.99)], ok: true },
    { refunds: [usd('EFECTIVO_USD', 100.02)], ok: false },
    { refunds: [usd('EFECTIVO_USD', 60), usd('ZELLE', 40.02)], ok: false },
    { refunds: [usd('EFECTIVO_USD', 99.98)], ok: false },
  ])('against $100.00 in whole cents: $refunds.length refund(s) ok=$ok', ({ refunds, ok }) => {
    const message = check(refunds);
    if (ok) expect(message).toBeNull();
    else expect(message).toMatch(/^El reembolso suma \$\d+\.\d\d y hay que devolver \$100\.00\. Ajuste los montos del reembolso\.$/);
  });

  test('the sum is named in the message', () =>
    expect(check([usd('EFECTIVO_USD', 100.02)])).toBe('El reembolso suma $100.02 y hay que devolver $100.00. Ajuste los montos del reembolso.'));

  test.each([
    { refundBs: 4000.0, ok: true },
    { refundBs: 4000.01, ok: true },
    { refundBs: 3999.99, ok: true },
    { refundBs: 4000.02, ok: false },
  ])('a note of Bs 4000.00 against a bolivar refund of $refundBs: ok=$ok', ({ refundBs, ok }) => {
    const message = check([usd('EFECTIVO_BS', 100, refundBs)], { sale: ['EFECTIVO_BS'], noteBs: 4000 });
    expect(message).toBe(ok ? null : `El reembolso equivale a Bs ${refundBs.toFixed(2)} y la nota reversa Bs 4000.00. Ajuste los montos del reembolso.`);
  });

  test('the IGTF given back counts with the note', () => {
    expect(check([usd('EFECTIVO_BS', 100, 4120)], { sale: ['EFECTIVO_BS'], noteBs: 4000, igtfBs: 120 })).toBeNull();
    expect(check([usd('EFECTIVO_BS', 100, 4000)], { sale: ['EFECTIVO_BS'], noteBs: 4000, igtfBs: 120 })).toMatch(/^El reembolso equivale a Bs 4000\.00 y la nota reversa Bs 4120\.00\./);
  });

  test('a foreign refund alone may sit half a dollar cent off per refund in bolivars', () => {
    // $100.00 at 40.5 = Bs 4050.00; the note says 4050.20: 0.20 is within 0.01 + 0.005 × 40.5.
    expect(check([usd('EFECTIVO_USD', 100)], { noteBs: 4050.2, rate: 40.5 })).toBeNull();
    expect(check([usd('EFECTIVO_USD', 100)], { noteBs: 4050.3, rate: 40.5 })).toMatch(/^El reembolso equivale a Bs 4050\.00/);
  });

  test('no note bolivars: nothing is checked against the note', () =>
    expect(check([usd('EFECTIVO_BS', 100, 1)], { sale: ['EFECTIVO_BS'], noteBs: 0 })).toBeNull());

  test.each(['EFECTIVO_USD', 'ZELLE'])('a sale paid only in bolivars cannot be refunded in %s', (method) =>
    expect(check([usd(method, 100)], { sale: ['EFECTIVO_BS', 'PAGO_MOVIL'] })).toBe(`La venta se pagó sólo en bolívares: no se puede devolver en ${method}.`));

  test.each([
    { method: 'CREDITO', text: 'La venta se hizo a crédito: para descontarlo de la deuda hace falta el cliente de la venta.' },
    { method: 'CREDITO_FAVOR', text: 'El crédito a favor requiere el cliente de la venta: sin él, nadie podría usarlo.' },
  ])('$method without the sale’s customer', ({ method, text }) => {
    expect(check([usd(method, 100)], { sale: ['EFECTIVO_BS', 'CREDITO'], known: false })).toBe(text);
    expect(check([usd(method, 100)], { sale: ['EFECTIVO_BS', 'CREDITO'], known: true })).toBeNull();
  });
});

describe('igtfShareOfReturn', () => {
  test.each([
    { args: [30, 1000, 2000, 1000, 0.03], baseBs: 500, igtfBs: 15, why: 'half the goods' },
    { args: [30, 1000, 2000, 2000, 0.03], baseBs: 1000, igtfBs: 30, why: 'the whole goods' },
    { args: [30, 1000, 2000, 2500, 0.03], baseBs: 1000, igtfBs: 30, why: 'never above the whole' },
    { args: [30, 0, 2000, 1000, 0.03], baseBs: 500, igtfBs: 15, why: 'base 0 derived from IGTF ÷ rate' },
    { args: [30, null, 2000, 2000, 0], baseBs: 1000, igtfBs: 30, why: 'rate 0 counts as 0.03' },
    { args: [0, 1000, 2000, 1000, 0.03], baseBs: 0, igtfBs: 0, why: 'no original IGTF' },
    { args: [30, 1000, 0, 1000, 0.03], baseBs: 0, igtfBs: 0, why: 'no original goods' },
    { args: [30, 1000, 2000, 0, 0.03], baseBs: 0, igtfBs: 0, why: 'nothing returned' },
    { args: [16.5, 550, 1000, 333.33, 0.03], baseBs: 183.33, igtfBs: 5.5, why: 'a third, to the cent' },
  ] as const)('$why', ({ args, baseBs, igtfBs }) =>
    expect(igtfShareOfReturn(args[0], args[1], args[2], args[3], args[4])).toEqual({ baseBs, igtfBs }));
});
