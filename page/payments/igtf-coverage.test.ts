import { afterEach, describe, expect, test } from 'vitest';
import {
  amountToCoverWithIgtf,
  computePaymentCoverage,
  currentIgtfRate,
  formatIgtfRate,
  igtfInclusiveShare,
  igtfOf,
  igtfRateOfDocument,
  paymentBs,
  remainingWithIgtf,
  settleDocumentWithIgtf,
  toCoveragePayments,
  toIgtfPayments,
  type CoveragePayment,
} from './igtf-coverage';
import { loadTaxRates, resetTaxRatesForTests } from './tax-rates';

const RATE = 36.5;
const IGTF = 0.03;

const zelle = (amountUSD: number): CoveragePayment => ({ method: 'ZELLE', amountUSD, isFx: true, enDolares: true, efectivo: false });
const usdCash = (amountUSD: number): CoveragePayment => ({ method: 'EFECTIVO_USD', amountUSD, isFx: true, enDolares: true, efectivo: true });
const bolivars = (method: string, enteredBs: number): CoveragePayment => ({ method, amountUSD: 0, isFx: false, enteredBs, efectivo: false, enDolares: false });

afterEach(() => resetTaxRatesForTests());

describe('"documento": the IGTF goes on the document as a whole', () => {
  test('nothing paid: a foreign payment must bring the document and its IGTF', () => {
    expect(remainingWithIgtf(100, [], RATE, true, IGTF)).toBe(103);
    const none = computePaymentCoverage(100, 'documento', [], RATE, true, IGTF);
    expect(amountToCoverWithIgtf(none, true, 'documento', true, IGTF)).toBe(103);
    expect(amountToCoverWithIgtf(none, false, 'documento', true, IGTF)).toBe(100);
  });

  test.each([
    {
      name: 'a Zelle of 2.83 $ settles it and leaves 0.30 of rounding',
      pagos: [zelle(2.83)],
      want: { igtfBaseBs: 100, igtfBs: 3, totalBs: 103, recibidoBs: 103.3, faltaBs: 0, vueltoBs: 0, redondeoBs: 0.3, sePasaBs: 0 },
    },
    {
      name: 'a Zelle of 2.82 $ falls short',
      pagos: [zelle(2.82)],
      want: { igtfBaseBs: 100, igtfBs: 3, totalBs: 103, recibidoBs: 102.93, faltaBs: 0.07, vueltoBs: 0, redondeoBs: 0, sePasaBs: 0 },
    },
    {
      name: 'dollar cash of 3.00 $ gives change',
      pagos: [usdCash(3)],
      want: { igtfBaseBs: 100, igtfBs: 3, totalBs: 103, recibidoBs: 109.5, faltaBs: 0, vueltoBs: 6.5, redondeoBs: 0, sePasaBs: 0 },
    },
    {
      name: 'a mobile payment of 50 Bs and a Zelle of 1.42 $: IGTF only on what the Zelle pays of the document',
      pagos: [bolivars('PAGO_MOVIL', 50), zelle(1.42)],
      want: { igtfBaseBs: 51.55, igtfBs: 1.55, totalBs: 101.55, recibidoBs: 101.83, faltaBs: 0, vueltoBs: 0, redondeoBs: 0.28, sePasaBs: 0 },
    },
    {
      name: 'two bolivar transfers over the document are an overpayment',
      pagos: [bolivars('TRANSFERENCIA', 60), bolivars('PAGO_MOVIL', 45.5)],
      want: { igtfBaseBs: 0, igtfBs: 0, totalBs: 100, recibidoBs: 105.5, faltaBs: 0, vueltoBs: 0, redondeoBs: 0, sePasaBs: 5.5 },
    },
  ])('$name', ({ pagos, want }) => {
    const coverage = computePaymentCoverage(100, 'documento', pagos, RATE, true, IGTF);
    expect(coverage).toMatchObject({ ...want, documentoBs: 100, porciones: [] });
    expect(coverage.cubierto).toBe(want.faltaBs === 0 && want.sePasaBs === 0);
    const { recibidoBs: _r, ...settled } = want;
    expect(settleDocumentWithIgtf(100, pagos, RATE, true, IGTF)).toMatchObject(settled);
  });

  test('after 50 Bs paid in bolivars, the rest in foreign money is 51.55', () => {
    const pagos = [bolivars('PAGO_MOVIL', 50)];
    expect(remainingWithIgtf(100, pagos, RATE, true, IGTF)).toBe(51.55);
    const coverage = computePaymentCoverage(100, 'documento', pagos, RATE, true, IGTF);
    expect(coverage).toMatchObject({ faltaBs: 50, faltaUsd: 1.3699, cubierto: false });
    expect(amountToCoverWithIgtf(coverage, true, 'documento', true, IGTF)).toBe(51.55);
  });

  test('a document that depends on the payments is read through documentoDe', () => {
    const settled = settleDocumentWithIgtf(0, [zelle(1)], RATE, true, IGTF, (pagos) => (pagos.length ? 30 : 0));
    expect(settled).toMatchObject({ igtfBaseBs: 30, igtfBs: 0.9, totalBs: 30.9, recibidoBs: 36.5, divisaBs: 36.5 });
  });
});

describe('"por_pago": each foreign payment carries its own IGTF', () => {
  test.each([
    { name: 'Zelle 2.83 $', pago: zelle(2.83), share: 100, igtf: 3, vuelto: 0, redondeo: 0.3, sePasa: 0, falta: 0 },
    { name: 'Zelle 1.00 $', pago: zelle(1), share: 35.44, igtf: 1.06, vuelto: 0, redondeo: 0, sePasa: 0, falta: 64.56 },
    { name: 'dollar cash 5.00 $', pago: usdCash(5), share: 100, igtf: 3, vuelto: 79.5, redondeo: 0, sePasa: 0, falta: 0 },
    { name: 'a transfer of 120 Bs', pago: bolivars('TRANSFERENCIA', 120), share: 100, igtf: 0, vuelto: 0, redondeo: 0, sePasa: 20, falta: 0 },
  ])('debt 100.00, $name', ({ pago, share, igtf, vuelto, redondeo, sePasa, falta }) => {
    const coverage = computePaymentCoverage(100, 'por_pago', [pago], RATE, true, IGTF);
    expect(coverage.porciones).toHaveLength(1);
    expect(coverage.porciones[0]).toMatchObject({ documentoBs: share, igtfBs: igtf, vueltoBs: vuelto });
    expect(coverage.porciones[0]!.redondeoBs ?? 0).toBe(redondeo);
    expect(coverage).toMatchObject({
      faltaBs: falta, igtfBs: igtf, igtfBaseBs: igtf > 0 ? share : 0, totalBs: share + igtf,
      vueltoBs: vuelto, redondeoBs: redondeo, sePasaBs: sePasa, cubierto: falta === 0 && sePasa === 0,
    });
  });

  test('the next foreign payment must bring what is missing plus its IGTF', () => {
    const coverage = computePaymentCoverage(100, 'por_pago', [zelle(1)], RATE, true, IGTF);
    expect(amountToCoverWithIgtf(coverage, true, 'por_pago', true, IGTF)).toBe(66.5);
    expect(amountToCoverWithIgtf(coverage, false, 'por_pago', true, IGTF)).toBe(64.56);
  });
});

describe('perception off', () => {
  test.each([
    { modo: 'documento' as const, totalBs: 100 },
    { modo: 'por_pago' as const, totalBs: 73 },
  ])('$modo: foreign payments count as plain bolivars', ({ modo, totalBs }) => {
    const coverage = computePaymentCoverage(100, modo, [zelle(2)], RATE, false, IGTF);
    expect(coverage).toMatchObject({ igtfBs: 0, igtfBaseBs: 0, totalBs, faltaBs: 27, recibidoBs: 73 });
    expect(amountToCoverWithIgtf(coverage, true, modo, false, IGTF)).toBe(27);
  });

  test('nothing more is asked of a foreign payment', () =>
    expect(remainingWithIgtf(100, [], RATE, false, IGTF)).toBe(100));
});

describe('the IGTF of a bolivar base is exact to the cent', () => {
  test.each([
    { cents: 550, want: 17 },
    { cents: 10_000, want: 300 },
    { cents: 5155, want: 155 },
    { cents: 50, want: 2 },
    { cents: 0, want: 0 },
  ])('igtfOf($cents) at 3 % = $want cents', ({ cents, want }) => expect(igtfOf(cents, IGTF)).toBe(want));

  test('a document of 5.50 Bs asks 5.67 of a foreign payment in both modes', () => {
    expect(remainingWithIgtf(5.5, [], RATE, true, IGTF)).toBe(5.67);
    for (const modo of ['documento', 'por_pago'] as const) {
      const coverage = computePaymentCoverage(5.5, modo, [], RATE, true, IGTF);
      expect(amountToCoverWithIgtf(coverage, true, modo, true, IGTF)).toBe(5.67);
    }
  });

  test('a settled document carries the printer\'s cent', () => {
    // 1 $ at 5.50 gives exactly 5.50 Bs of base.
    expect(settleDocumentWithIgtf(5.5, [zelle(1)], 5.5, true, IGTF)).toMatchObject({ igtfBaseBs: 5.5, igtfBs: 0.17, totalBs: 5.67, faltaBs: 0.17 });
  });
});

test.each([
  { amount: 103, want: 100 },
  { amount: 51.55, want: 50.05 },
  { amount: 36.5, want: 35.44 },
  { amount: 0, want: 0 },
  { amount: -4, want: 0 },
])('igtfInclusiveShare($amount, 3 %) = $want', ({ amount, want }) => expect(igtfInclusiveShare(amount, IGTF)).toBe(want));

test('igtfInclusiveShare without a rate is the amount', () => expect(igtfInclusiveShare(12.345, 0)).toBe(12.35));

test.each([
  { stored: undefined, base: 49.99, amount: 1.5, want: 0.03 },
  { stored: null, base: 200, amount: 6, want: 0.03 },
  { stored: 0.02, base: 200, amount: 6, want: 0.02 },
  { stored: 0, base: 200, amount: 4, want: 0.02 },
  { stored: NaN, base: 300, amount: 7.5, want: 0.025 },
  { stored: undefined, base: 200, amount: 0, want: 0.03 },
])('igtfRateOfDocument($stored, $base, $amount) = $want', ({ stored, base, amount, want }) =>
  expect(igtfRateOfDocument(stored, base, amount)).toBe(want));

test.each([
  { rate: 0.03, text: '3 %' },
  { rate: 0.025, text: '2,5 %' },
  { rate: 0.0125, text: '1,25 %' },
  { rate: 0.123456, text: '12,35 %' },
])('formatIgtfRate($rate) = "$text"', ({ rate, text }) => expect(formatIgtfRate(rate)).toBe(text));

test('the current rate is the settings\' fraction, 3 % by default', async () => {
  expect(currentIgtfRate()).toBe(0.03);
  expect(formatIgtfRate()).toBe('3 %');
  await loadTaxRates(); // no local database here: the read fails and the rates stay
  expect(currentIgtfRate()).toBe(0.03);
});

describe('cart payments as the coverage reads them', () => {
  const methods = [
    { code: 'EFECTIVO_USD', currency: 'USD', kind: 'efectivo' },
    { code: 'EFECTIVO_X', currency: 'VES', kind: 'tarjeta' },
    { code: 'ZELLE', currency: 'USD', kind: 'otro' },
    { code: 'EURO_TRANSFER', currency: 'EUR', kind: null },
    { code: 'PAGO_MOVIL', currency: null, kind: null },
  ];
  test.each([
    { method: 'EFECTIVO_USD', isFx: true, efectivo: true, enDolares: true },
    { method: 'EFECTIVO_X', isFx: false, efectivo: false, enDolares: false },
    { method: 'ZELLE', isFx: true, efectivo: false, enDolares: true },
    { method: 'EURO_TRANSFER', isFx: false, efectivo: false, enDolares: true },
    { method: 'PAGO_MOVIL', isFx: false, efectivo: false, enDolares: false },
    { method: 'EFECTIVO_BS', isFx: false, efectivo: true, enDolares: false },
    { method: 'CREDITO_FAVOR', isFx: false, efectivo: false, enDolares: true },
    { method: 'PAYPAL', isFx: true, efectivo: false, enDolares: true },
    { method: 'CUALQUIERA', isFx: false, efectivo: false, enDolares: false },
  ])('$method: cash $efectivo, foreign currency $enDolares', ({ method, isFx, efectivo, enDolares }) => {
    const payment = { method, amountUSD: 1, isFx, enteredBs: null, granoUsd: 0.0108 };
    const [fromList] = toCoveragePayments([payment], methods);
    expect(fromList).toEqual({ method, amountUSD: 1, isFx, efectivo, enDolares, granoUsd: 0.0108 });
    const map = Object.fromEntries(methods.map((m) => [m.code, m]));
    expect(toIgtfPayments([payment], map)).toEqual([fromList]);
    expect(toIgtfPayments([payment], methods)).toEqual([fromList]);
  });

  test('a payment\'s bolivars: charged, else typed, else its dollars; foreign ones always by their dollars', () => {
    const card = { ...bolivars('TARJETA', 40), terminalChargeBs: 41.005 };
    expect(paymentBs(card, RATE)).toBe(41.01);
    expect(paymentBs(bolivars('PAGO_MOVIL', 0.004), RATE)).toBe(0);
    expect(paymentBs({ ...bolivars('PAGO_MOVIL', 0), amountUSD: 2.73 }, RATE)).toBe(99.65);
    expect(paymentBs({ ...zelle(2.73), enteredBs: 5 }, RATE)).toBe(99.65);
  });

  test.each([
    { name: 'a euro payment may overshoot by less than one euro cent', granoUsd: 0.0108, redondeoBs: 0.38, sePasaBs: 0 },
    { name: 'the same overshoot in dollars passes one dollar cent', granoUsd: undefined, redondeoBs: 0, sePasaBs: 0.38 },
  ])('$name', ({ granoUsd, redondeoBs, sePasaBs }) => {
    // 2.74 $ = 100.01 Bs over 96.73 + 2.90; one euro cent less (0.0108 $) gives 99.62, one dollar cent less 99.65.
    const pago: CoveragePayment = { method: 'TRANSFERENCIA_EUR', amountUSD: 2.74, isFx: true, enDolares: true, efectivo: false, granoUsd };
    const coverage = computePaymentCoverage(96.73, 'documento', [pago], RATE, true, IGTF);
    expect(coverage).toMatchObject({ totalBs: 99.63, faltaBs: 0, redondeoBs, sePasaBs, cubierto: sePasaBs === 0 });
  });
});
