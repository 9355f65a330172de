// What the search box lists for a text, and the words of product entry's outcomes.
import { describe, expect, test } from 'vitest';
import type { CartProduct } from './cart-product';
import type { SuspendedTicket } from './cart-state';
import {
  buildOmnibarResults, cappedText, addedText, incrementCappedText, noRoomText, prescriptionIsLimit, scanBeyondCapText,
  scanToastText, selectableRows, soldOutText, typedCappedText,
} from './product-entry';

const product = (over: Partial<CartProduct>): CartProduct => ({
  id: 'p', sku: '759', codigos: ['759'], decimales: 0, esServicio: false, name: 'Producto', shortName: null, presentation: '',
  lab: '', price: 1, hasPrice: true, hasBarcode: false, categoryId: null, emoji: '📦', color: '#000', vatRate: 0, stock: 5,
  requiresRx: false, isControlled: false, isAntibiotic: false, isChronicUse: false, dailyDose: null, ...over,
});
const ticket = (docRef: string): SuspendedTicket => ({ id: docRef, docRef, createdAt: 0, customer: null, lines: [], payments: [], context: null });
const catalog = [
  product({ id: 'ibu', name: 'Ibuprofeno 400 mg', activo: 'IBUPROFENO', atc: 'M01AE01' }),
  product({ id: 'dolo', name: 'Dolofen', activo: 'IBUPROFENO', atc: 'M01AE01', stock: 3 }),
  product({ id: 'ibu-out', name: 'Ibuprofeno 600 mg', atc: 'M01AE01', stock: 0 }),
  product({ id: 'solo-out', name: 'Ibuprofeno gel', stock: 0 }),
];
const rows = (text: string, extra: Partial<Parameters<typeof buildOmnibarResults>[0]> = {}) =>
  buildOmnibarResults({ text, suspendedTickets: [], catalog, customers: {}, ...extra });

describe('the rows of a text', () => {
  test.each([
    { text: '#123', want: [{ kind: 'invoice', invoiceId: '123' }] },
    { text: 't1-45', want: [{ kind: 'invoice', invoiceId: 'T1-45' }] },
    { text: 'v.12.345.678', want: [{ kind: 'customer-new', doc: 'V-12345678' }] },
    { text: 'V-12', want: [{ kind: 'customer-invalid', doc: 'V-12', reason: 'La cédula debe tener entre 6 y 9 dígitos.' }] },
    { text: 'zz', want: [{ kind: 'empty', query: 'zz' }] },
    { text: 'i', want: [] },
  ])('$text', ({ text, want }) => expect(rows(text)).toEqual(want));

  test('a cached customer is offered by name', () =>
    expect(rows('V12345678', { customers: { 'V-12345678': { doc: 'V-12345678', name: 'Ana', type: 'Frecuente' } } })[0])
      .toMatchObject({ kind: 'customer', doc: 'V-12345678' }));

  test('direct matches first; a sold-out product brings the alternatives of its ATC code; one matching only the ingredient is clinical', () => {
    const out = rows('ibupro');
    expect(out.map((r) => (r.kind === 'product' ? `${r.section}:${r.product.id}` : r.kind === 'cross-sell'
      ? `cross:${r.out.id}>${r.alternatives.map((a) => a.id).join(',')}` : r.kind))).toEqual([
      'direct:ibu', 'cross:ibu-out>ibu,dolo', 'cross:solo-out>', 'clinical:dolo']);
    expect(selectableRows(out)).toHaveLength(2);
  });

  test('parked sales come first when their reference holds the text, in any form', () => {
    const out = rows('v12345678', { suspendedTickets: [ticket('V-12.345.678'), ticket('Mostrador')] });
    expect(out[0]).toMatchObject({ kind: 'ticket', ticket: { docRef: 'V-12.345.678' } });
    expect(out).toHaveLength(2);
  });
});

describe('words', () => {
  test.each([
    [soldOutText('Gasa', false, null), 'Gasa sin stock · 0 lotes con stock disponible en la sucursal.'],
    [soldOutText('Gasa', false, 'Centro'), 'Gasa sin stock · 0 lotes con stock disponible en Centro.'],
    [soldOutText('Gasa', true, 'Centro'), 'Gasa sin stock · Lotes encontrados pero sin unidades disponibles.'],
    [noRoomText('Gasa', 2, 2), 'Stock máximo alcanzado para Gasa (en carrito 2 / disponible 2).'],
    [cappedText(5, 'Gasa', 2, 2), 'Solicitaste 5 × Gasa, sólo había 2 disponibles. Carrito: 2.'],
    [addedText(1, 'Gasa'), 'Gasa añadido al ticket.'],
    [addedText(3, 'Gasa'), '3 × Gasa añadido al ticket.'],
    [scanToastText('Gasa', 2, 3), 'Gasa · 2 de 3'],
    [scanToastText('Gasa', 2, null), 'Gasa · 2'],
    [scanBeyondCapText('Gasa', 2, true), 'El récipe sólo autoriza 2 unidad(es) de Gasa.'],
    [scanBeyondCapText('Gasa', 4, false), 'No hay más Gasa para agregar (disponible 4).'],
    [incrementCappedText(1, false, false), 'Stock máximo: 1.'],
    [incrementCappedText(3, false, true), 'El récipe sólo autoriza 3 unidad(es).'],
    [incrementCappedText(2, true, false), 'Tope de devolución: 2.'],
    [typedCappedText(5, 3, 3, false, false), 'Solicitado 5, ajustado a 3 (stock 3).'],
    [typedCappedText(5, 3, 3, false, true), 'Solicitado 5, ajustado a 3 (el récipe autoriza 3).'],
    [typedCappedText(5, 2, 2, true, false), 'Solicitado 5, ajustado a 2 (máximo a devolver 2).'],
  ])('%s', (got, want) => expect(got).toBe(want));

  test('the prescription is the limit only when the cap is not below the allowance', () => {
    expect(prescriptionIsLimit({ prescriptionAuthorizedQty: 2 }, 2)).toBe(true);
    expect(prescriptionIsLimit({ prescriptionAuthorizedQty: 3 }, 1)).toBe(false);
    expect(prescriptionIsLimit({}, 5)).toBe(false);
  });
});
