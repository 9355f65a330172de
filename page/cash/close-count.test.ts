// The close's figures and blocks as tables: each method's currency, the difference and
// its tolerance, the euros without a rate, the manual terminals' missing batch closes,
// the block texts and the slip's verdict line.
import { describe, expect, test } from 'vitest';
import { batchBlock, batchesToCloseBeforeShiftEnd, batchToast, inFlightBlock, parkedBlock } from './close-blocks';
import { anyOff, comparisonLines, countedCash, declaredByMethod, methodCurrency, otherMethodKeys, type CountMethod } from './close-count';
import { closeSlip } from './close-slip';

const methods: CountMethod[] = [
  { code: 'EFECTIVO_BS', label: 'Efectivo (Bs)', kind: 'efectivo', sortOrder: 1, currency: 'VES' },
  { code: 'PUNTO1', label: 'Punto 1', kind: 'punto_venta', sortOrder: 2, currency: 'VES' },
  { code: 'PAGO_MOVIL', label: 'Pago Móvil', kind: 'pago_movil', sortOrder: 3, currency: 'VES' },
  { code: 'ZELLE', label: 'Zelle', kind: 'billetera', sortOrder: 4, currency: 'USD' },
  { code: 'CREDITO', label: 'Crédito', kind: 'credito', sortOrder: 5, currency: 'USD' },
];

test.each([
  { key: 'EFECTIVO_EUR', expected: 'EUR' },
  { key: 'EFECTIVO_USD', expected: 'USD' },
  { key: 'ZELLE', expected: 'USD' },
  { key: 'PUNTO1|credito', expected: 'VES' },
  { key: 'OTRO_RARO', expected: 'VES' },
])('$key counts in $expected', ({ key, expected }) => expect(methodCurrency(key, methods)).toBe(expected));

test('the other methods: card keys first, then by order, then the report\'s further keys; never cash or credit', () => {
  const byMethod = { EFECTIVO_USD: { count: 1, totalUsd: 5, totalBs: 0 }, CREDITO: { count: 1, totalUsd: 2, totalBs: 0 }, BONO: { count: 1, totalUsd: 0, totalBs: 10 } };
  expect(otherMethodKeys(methods, byMethod)).toEqual(['PUNTO1|debito', 'PUNTO1|credito', 'PAGO_MOVIL', 'ZELLE', 'BONO']);
});

const report = (expectedBs: number, byMethod = {}) => ({ totals: { expectedUsd: 40, expectedBs }, byMethod });
const count = (bs: string, eur: Record<number, string> | null = null, eurRate: number | null = null) =>
  countedCash({ usdCounts: { 20: '2' }, eurCounts: eur, bsDeclared: bs, others: {}, eurRate, usdRate: 40 });

describe('the difference per method', () => {
  test.each([
    { bs: '100.01', text: 'Efectivo (Bs): 0.01 · cuadrado', off: false },
    { bs: '100,02', text: 'Efectivo (Bs): 0.02 · sobrante', off: true },
    { bs: '99.98', text: 'Efectivo (Bs): -0.02 · faltante', off: true },
    { bs: '100', text: 'Efectivo (Bs): 0.00 · cuadrado', off: false },
  ])('bolivar cash $bs against 100.00: "$text"', ({ bs, text, off }) => {
    const lines = comparisonLines(report(100), methods, count(bs), {}, []);
    expect(lines.map((l) => l.text)).toEqual(['Efectivo ($): 0.0000 · cuadrado', text]);
    expect(anyOff(lines)).toBe(off);
  });

  test('euros without a euro rate cannot be compared and are not declared; with one they are', () => {
    const withEuros = report(0, { EFECTIVO_EUR: { count: 1, totalUsd: 55, totalBs: 0 } });
    const noRate = count('0', { 50: '1' });
    const line = comparisonLines(withEuros, methods, noRate, {}, []).find((l) => l.key === 'EFECTIVO_EUR');
    expect(line).toMatchObject({ text: 'Efectivo (€): no se pudo calcular (falta tasa €)', declaredText: '€ 50,00' });
    expect(declaredByMethod(noRate, {}, [])).not.toHaveProperty('EFECTIVO_EUR');
    const rated = count('0', { 50: '1' }, 44);
    expect(declaredByMethod(rated, {}, [])).toMatchObject({ EFECTIVO_EUR: 55 });
    expect(comparisonLines(withEuros, methods, rated, {}, []).find((l) => l.key === 'EFECTIVO_EUR')?.text).toBe('Efectivo (€): 0.0000 · cuadrado');
  });
});

describe('manual terminals with charges after their last batch close', () => {
  const charges = [{ punto: 'PUNTO1', at: '2026-12-17T10:00:00.000Z' }, { punto: 'PUNTO1', at: '2026-12-17T11:00:00.400Z' }];
  test.each([
    { name: 'a till close after every charge', cierres: [{ punto: 'PUNTO1', at: '2026-12-17 11:30:00' }], server: {}, expected: [] },
    { name: 'a close in the same second as the last charge', cierres: [{ punto: 'PUNTO1', at: '2026-12-17 11:00:00' }], server: {}, expected: [] },
    { name: 'a till close between them', cierres: [{ punto: 'PUNTO1', at: '2026-12-17 10:30:00' }], server: {}, expected: [{ code: 'PUNTO1', cobros: 1, sinCierre: false }] },
    { name: 'the server\'s later close', cierres: [{ punto: 'PUNTO1', at: '2026-12-17 09:00:00' }], server: { PUNTO1: '2026-12-17T12:00:00.000Z' }, expected: [] },
    { name: 'no close at all', cierres: [], server: {}, expected: [{ code: 'PUNTO1', cobros: 2, sinCierre: true }] },
  ])('$name', ({ cierres, server, expected }) => {
    expect(batchesToCloseBeforeShiftEnd({ cobros: charges, cierres }, ['PUNTO1'], server)).toEqual(expected);
  });

  test('the texts for one terminal and for two', () => {
    const one = batchBlock([{ code: 'PUNTO1', cobros: 1, sinCierre: false }], () => 'Punto 1');
    expect(one?.title).toBe('Falta el cierre de lote de «Punto 1»: no se puede cerrar el turno.');
    expect(one?.detail).toMatch(/^«Punto 1»: 1 cobro en este turno después de su último cierre de lote\. Cierre el lote en el aparato/);
    expect(batchToast(one!)).toBe('Falta el cierre de lote de «Punto 1»: ciérrelo antes de cerrar el turno.');
    const two = batchBlock([{ code: 'A', cobros: 2, sinCierre: true }, { code: 'B', cobros: 1, sinCierre: false }], (c) => c);
    expect(two?.title).toBe('Falta el cierre de lote de 2 puntos de venta: no se puede cerrar el turno.');
    expect(two?.detail).toMatch(/^«A»: 2 cobros en este turno y ningún cierre de lote · «B»: 1 cobro/);
  });
});

test('documents half-way: count, numbers and the way out', () => {
  expect(inFlightBlock([])).toBeNull();
  const block = inFlightBlock([{ document_number: '101' }, { document_number: null }]);
  expect(block?.title).toBe('Hay 2 documentos a medias: no se puede cerrar el turno.');
  expect(block?.detail).toMatch(/^N° 101, sin número\. La caja se interrumpió/);
  expect(inFlightBlock([{ document_number: null }])?.title).toBe('Hay 1 documento a medias: no se puede cerrar el turno.');
});

test('parked money and unreadable parked sales both block', () => {
  expect(parkedBlock({ ticketCount: 1, totalUsd: 0, cashUsd: 0, cardUsd: 0, cardLockedUsd: 0 })).toBeNull();
  expect(parkedBlock('ilegible')?.title).toBe('No se pudieron leer las ventas parqueadas de esta caja: no se puede cerrar el turno.');
  const block = parkedBlock({ ticketCount: 2, totalUsd: 15, cashUsd: 5, cardUsd: 10, cardLockedUsd: 4 });
  expect(block?.title).toBe('Hay $15,00 cobrado en 2 venta(s) parqueada(s)');
  expect(block?.points).toEqual([
    '$5,00 en billetes, dentro de la gaveta: al contarla le van a sobrar. Se termina la venta o se le devuelve el dinero al cliente.',
    '$10,00 con el punto de venta: no está en la gaveta, ya está cobrado en el banco. De eso, $4,00 quedó en un lote ya cerrado: con el banco es definitivo y no se puede anular. La única salida es terminar esa venta y facturarla.',
  ]);
});

test('the slip says the close is off only when it is', () => {
  const slip = (bs: string, note = '') => {
    const lines = comparisonLines(report(100), methods, count(bs), {}, []);
    return closeSlip({ cashierName: 'Ana', at: new Date('2026-12-17T22:00:00Z'), openingUsd: 40, openingBs: 100, lines, billTotals: null, declaredUsd: 40, declaredBs: Number(bs), descuadre: anyOff(lines), note });
  };
  expect(slip('100.01').notes).toEqual(['Cada renglon: esperado / declarado.', 'Firma del cajero: ______________________']);
  expect(slip('100.02', 'Billete roto').notes).toEqual([
    'Cada renglon: esperado / declarado.', 'CIERRE CON DESCUADRE. Autorizado por supervisor.', 'Nota: Billete roto', 'Firma del cajero: ______________________',
  ]);
  expect(slip('100.02').rows.find((r) => r.label === 'Efectivo (Bs)')?.value).toBe('Bs. 100,00 / Bs. 100,02');
});
