// The counter's prescription rules: which items cover a request, the PIN a new
// prescription asks, the screen's texts, and the change-of-customer warning read from
// the real cart reducer.
import { describe, expect, test } from 'vitest';
import { planAddProduct } from './cart-operations';
import { cartReducer, initialCartState, type CartAction, type CartCatalogProduct, type CartState } from './cart-state';
import {
  addedWithPrescriptionText, customerChangeDroppedPrescriptions, dispensedText, insufficientText, issuedText, prescriptionPinRequest,
  splitPrescriptionChoices,
} from './prescription-rules';
import type { CounterPrescription } from './prescriptions';

const NOW = new Date('2026-12-17T15:00:00.000Z');
const rx = (id: string, issuedAt: string, items: [productId: string, prescribed: number, dispensed: number][], expiresAt = '2026-12-30T00:00:00.000Z'): CounterPrescription => ({
  id, customerId: 'c-1', doctorName: 'DRA. ANA PÉREZ', prescriptionNumber: '', issuedAt, expiresAt, status: 'active',
  items: items.map(([productId, prescribed, dispensed], n) => ({
    id: `${id}-${n}`, prescriptionId: id, productId, product: null, quantityPrescribed: prescribed, quantityDispensed: dispensed, posology: null,
  })),
});
const ids = (choices: { item: { id: string }; remaining: number }[]) => choices.map((c) => `${c.item.id}:${c.remaining}`);

describe('splitPrescriptionChoices', () => {
  test.each([
    { name: 'a prescription allowing 1, asked for 2: insufficient', list: [rx('a', '2026-12-16', [['p', 1, 0]])], asked: 2, usable: [], insufficient: ['a-0:1'] },
    { name: '3 left of 5, asked for 2: usable with 3 left', list: [rx('a', '2026-12-16', [['p', 5, 2]])], asked: 2, usable: ['a-0:3'], insufficient: [] },
    { name: 'within 0.001 of the request counts as covering', list: [rx('a', '2026-12-16', [['p', 2, 0.0005]])], asked: 2, usable: ['a-0:1.9995'], insufficient: [] },
    { name: 'fully dispensed, other products and expired ones are left out', list: [
      rx('a', '2026-12-16', [['p', 2, 2], ['q', 5, 0]]), rx('b', '2026-12-01', [['p', 5, 0]], '2026-12-10T00:00:00.000Z'),
    ], asked: 1, usable: [], insufficient: [] },
    { name: 'oldest issue first in each list', list: [
      rx('new', '2026-12-16', [['p', 3, 0]]), rx('old', '2026-12-10', [['p', 3, 0]]), rx('mid', '2026-12-12', [['p', 1, 0]]),
    ], asked: 2, usable: ['old-0:3', 'new-0:3'], insufficient: ['mid-0:1'] },
  ])('$name', ({ list, asked, usable, insufficient }) => {
    const split = splitPrescriptionChoices(list, 'p', asked, NOW);
    expect({ usable: ids(split.usable), insufficient: ids(split.insufficient) }).toEqual({ usable, insufficient });
  });
});

test.each([
  { product: 'Clonazepam 2 mg', controlled: true, capture: false, want: {
    reason: 'crear el récipe y dispensar el controlado Clonazepam 2 mg', requiredPermission: 'prescriptions.manage',
    autorizaciones: [
      { permission: 'prescriptions.manage', reason: 'crear el récipe médico de Clonazepam 2 mg' },
      { permission: 'controlados.dispense', reason: 'dispensar el controlado Clonazepam 2 mg' },
    ] } },
  { product: 'Amoxicilina', controlled: false, capture: false, want: { reason: 'crear récipe médico', requiredPermission: 'prescriptions.manage' } },
  { product: 'Clonazepam 2 mg', controlled: true, capture: true, want: { reason: 'crear récipe médico', requiredPermission: 'prescriptions.manage' } },
])('the PIN for a new prescription of $product (controlled $controlled, capture $capture)', ({ product, controlled, capture, want }) =>
  expect(prescriptionPinRequest(product, controlled, capture)).toEqual(want));

test.each([
  { text: insufficientText('MARÍA UGARTE', 'Clonazepam 2 mg', 2), want: 'MARÍA UGARTE tiene récipe para Clonazepam 2 mg, pero no alcanza para 2 unidad(es).' },
  { text: dispensedText(2, 'Clonazepam', 'ANA'), want: '2 × Clonazepam dispensado (récipe Dr. ANA, autorizado por el regente).' },
  { text: dispensedText(1, 'Clonazepam', 'ANA'), want: 'Clonazepam dispensado (récipe Dr. ANA, autorizado por el regente).' },
  { text: addedWithPrescriptionText(3, 'Amoxicilina', 'ANA'), want: '3 × Amoxicilina añadido al ticket (récipe Dr. ANA).' },
  { text: issuedText({ issuedAt: '2026-12-16T15:00:00.000Z', prescriptionNumber: 'R-100' }), want: 'Emitido 16/12/2026 · #R-100' },
  { text: issuedText({ issuedAt: '2026-12-16T15:00:00.000Z', prescriptionNumber: '' }), want: 'Emitido 16/12/2026' },
])('$want', ({ text, want }) => expect(text).toBe(want));

describe('the change-of-customer warning, over the real cart reducer', () => {
  const drug = (id: string, over: Partial<CartCatalogProduct> = {}): CartCatalogProduct => ({
    id, sku: id, name: id, shortName: null, presentation: '', price: 2, vatRate: 0, stock: 10, hasBarcode: false, decimales: 0,
    requiresRx: false, isControlled: false, isChronicUse: false, dailyDose: null, ...over,
  });
  const ana = { id: 'c-1', doc: 'V-8456123', name: 'ANA', type: 'Frecuente' as const };
  const luis = { id: 'c-2', doc: 'V-9999999', name: 'LUIS', type: 'Frecuente' as const };
  const add = (state: CartState, product: CartCatalogProduct, rxItem?: string) =>
    planAddProduct(state, { product, quantity: 1, ...(rxItem ? { prescriptionItemId: rxItem, prescriptionAuthorizedQty: 3 } : {}) }, 1, NOW.toISOString())
      .actions.reduce(cartReducer, state);
  const run = (state: CartState, ...actions: CartAction[]) => actions.reduce(cartReducer, state);
  const withRx = (others: boolean) => {
    let s = run(initialCartState, { type: 'setCustomer', customer: ana });
    s = add(s, drug('clona', { isControlled: true }), 'rx-i1');
    return others ? add(s, drug('aspirina')) : s;
  };

  test.each([
    { name: 'another customer drops the prescription line: warned', after: (s: CartState) => run(s, { type: 'setCustomer', customer: luis }), warned: true },
    { name: 'the customer removed with other lines left: warned', after: (s: CartState) => run(s, { type: 'setCustomer', customer: null }), warned: true },
    { name: 'the same customer again: none', after: (s: CartState) => run(s, { type: 'setCustomer', customer: { ...ana } }), warned: false },
    { name: 'a cleared sale: none', after: (s: CartState) => run(s, { type: 'clearSale' }), warned: false },
    { name: 'a posted sale: none', after: (s: CartState) => run(s, { type: 'finalizeSale' }), warned: false },
    { name: 'a parked sale: none', after: (s: CartState) => run(s, { type: 'suspend', id: 'k-1', ref: 'V-8456123', context: null, createdAt: 1 }), warned: false },
  ])('$name', ({ after, warned }) => {
    const before = withRx(true);
    expect(customerChangeDroppedPrescriptions(before, after(before))).toBe(warned);
  });

  test('a parked sale of another customer recovered over a prescription line: none', () => {
    let parked = run(initialCartState, { type: 'setCustomer', customer: luis });
    parked = add(parked, drug('aspirina'));
    parked = run(parked, { type: 'suspend', id: 'k-1', ref: 'V-9999999', context: null, createdAt: 1 });
    const before = add(run(parked, { type: 'setCustomer', customer: ana }), drug('clona', { isControlled: true }), 'rx-i1');
    expect(customerChangeDroppedPrescriptions(before, run(before, { type: 'recover', id: 'k-1' }))).toBe(false);
  });
});
