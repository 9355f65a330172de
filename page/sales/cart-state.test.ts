// The cart's reducer and the decisions in front of it: stock and prescription caps,
// scan-required lines, customers and discounts, payments merging, return mode, storage.
import { describe, expect, test } from 'vitest';
import type { Payment } from '../payments/payment';
import { buildPayment, nextMultiplier, planAddProduct, quantityChange, type AddProductRequest } from './cart-operations';
import {
  cartReducer, discountLabel, expectedQuantity, initialCartState, lineLimitOf, UNLIMITED_QUANTITY,
  type CartAction, type CartCatalogProduct, type CartCustomer, type CartLine, type CartState,
} from './cart-state';
import { readStoredCart, storedCartText } from './cart-storage';
import { reservationIdOf } from './reserve-rules';

const product = (over: Partial<CartCatalogProduct> = {}): CartCatalogProduct => ({
  id: 'p1', sku: '7591', name: 'Acetaminofén 500 mg', shortName: null, presentation: 'Caja x 10', price: 2.5, vatRate: 0.16,
  stock: 10, hasBarcode: false, decimales: 0, requiresRx: false, isControlled: false, isChronicUse: false, dailyDose: null, ...over,
});
const NOW = '2026-12-17T10:00:00.000Z';

/** Runs a pick like the hook: the plan's actions go through the reducer. */
function pick(state: CartState, req: AddProductRequest, multiplier = 1) {
  const plan = planAddProduct(state, req, multiplier, NOW);
  return { state: plan.actions.reduce(cartReducer, state), ...plan };
}
const run = (state: CartState, ...actions: CartAction[]) => actions.reduce(cartReducer, state);
const lineOf = (state: CartState, id = 'p1') => state.lines.find((l) => l.productId === id) as CartLine;

describe('adding a product', () => {
  test('stock 2 asked 5: 2 enter, capped; asked again: "sin-cupo"', () => {
    const first = pick(initialCartState, { product: product({ stock: 2 }), quantity: 5 });
    expect(first.result).toEqual({ ok: true, productName: 'Acetaminofén 500 mg', requested: 5, stock: 2, added: 2, finalQty: 2, capped: true });
    expect(lineOf(first.state).quantity).toBe(2);
    const again = pick(first.state, { product: product({ stock: 2 }), quantity: 5 });
    expect(again.result).toMatchObject({ ok: false, reason: 'sin-cupo', current: 2, stock: 2 });
    expect(again.state).toBe(first.state);
    expect(again.resetMultiplier).toBe(true);
  });

  test('"agotado" with stock 0 resets the multiplier and adds nothing', () => {
    const r = pick(initialCartState, { product: product({ stock: 0 }) }, 4);
    expect(r.result).toMatchObject({ ok: false, reason: 'agotado', stock: 0, requested: 4 });
    expect(r.resetMultiplier).toBe(true);
    expect(r.state).toBe(initialCartState);
  });

  test('after a stock override the cap is the largest safe integer, but a prescription of 2 still caps at 2', () => {
    const overridden = run(initialCartState, { type: 'cacheProducts', products: [product({ stock: 0 })] },
      { type: 'authorizeStockOverride', productId: 'p1', authorizedByUserId: 'sup', reason: 'Sin stock registrado: llegó hoy', at: NOW });
    expect(lineLimitOf(overridden, 'p1')).toBe(UNLIMITED_QUANTITY);
    expect(UNLIMITED_QUANTITY).toBe(9007199254740991);
    const r = pick(overridden, { product: product({ stock: 0 }), quantity: 5, prescriptionItemId: 'rx1', prescriptionAuthorizedQty: 2 });
    expect(r.result).toMatchObject({ ok: true, added: 2, finalQty: 2, capped: true });
    expect(lineOf(r.state)).toMatchObject({ quantity: 2, prescriptionItemId: 'rx1', quantityAuthorizedByUserId: 'sup',
      quantityReason: 'Sin stock registrado: llegó hoy' });
    expect(lineLimitOf(r.state, 'p1')).toBe(2);
  });

  test('a scan-required pick with multiplier 3 enters with 0 and target 3; three scans make 3', () => {
    const scanOnly = product({ hasBarcode: true, stock: 5 });
    let { state, result } = pick(initialCartState, { product: scanOnly }, 3);
    expect(result).toMatchObject({ ok: true, requested: 3 });
    expect(lineOf(state)).toMatchObject({ quantity: 0, targetQuantity: 3, scanRequired: true });
    expect(expectedQuantity(lineOf(state), false)).toBe(3);
    for (let i = 0; i < 3; i += 1) state = run(state, { type: 'scanUnit', productId: 'p1', cap: lineLimitOf(state, 'p1') });
    expect(lineOf(state).quantity).toBe(3);
    // Typed edits never move a scan-required line.
    expect(run(state, { type: 'setQty', productId: 'p1', quantity: 1, cap: 5 }, { type: 'increment', productId: 'p1', cap: 5 })).toBe(state);
  });

  test('a scanned unit of a scan-required product adds 1; the expected quantity without a target is 1', () => {
    const { state } = pick(initialCartState, { product: product({ hasBarcode: true }), scanned: true });
    expect(lineOf(state)).toMatchObject({ quantity: 1, targetQuantity: null });
    expect(expectedQuantity(lineOf(state), false)).toBe(1);
  });

  test('a chronic-use product brings its daily dose; the promotion fraction becomes the line discount', () => {
    const { state } = pick(initialCartState, { product: product({ isChronicUse: true, dailyDose: 2, discount: 0.1 }) });
    expect(lineOf(state)).toMatchObject({ isChronicUse: true, dailyDose: 2, promoDiscount: 0.1, discount: 0.1 });
  });
});

describe('a reservation being sold', () => {
  const reserved = product({ id: 'p1', hasBarcode: true, stock: 0 });
  const sell = () => pick(initialCartState, { product: reserved, quantity: 3, apartadas: 3, reservationId: 'rs-1' });
  const scanOnce = (state: CartState) => run(state, { type: 'scanUnit', productId: 'p1', cap: lineLimitOf(state, 'p1') });

  test('3 reserved units of a scan-required product at stock 0: the line waits for 3 scans and takes no fourth', () => {
    let { state, result } = sell();
    expect(result).toMatchObject({ ok: true, stock: 3 });
    expect(lineOf(state)).toMatchObject({ quantity: 0, targetQuantity: 3, apartadas: 3, reservationId: 'rs-1' });
    // A listing of the catalogue caches this branch's stock (0) again: the reserved units stay.
    state = run(state, { type: 'cacheProducts', products: [reserved] });
    for (let i = 0; i < 4; i += 1) state = scanOnce(state);
    expect(lineOf(state).quantity).toBe(3);
    expect(lineLimitOf(state, 'p1')).toBe(3);
  });

  test('the reserved units add to the stock of this branch, for typed quantities too', () => {
    const { state } = pick(initialCartState, { product: product({ stock: 2 }), quantity: 3, apartadas: 3, reservationId: 'rs-1' });
    expect(lineOf(state).quantity).toBe(3);
    expect(quantityChange(state, 'p1', 7)).toEqual({ desired: 7, applied: 5, cap: 5, capped: true });
    const picked = pick(state, { product: product({ stock: 2 }), quantity: 4 });
    expect(picked.result).toMatchObject({ ok: true, added: 2, finalQty: 5, capped: true });
  });

  test('after a reload the line keeps its reserved units and its reservation, with no product cached', () => {
    const { state } = sell();
    const restored = readStoredCart(storedCartText(state));
    expect(restored.catalog).toEqual({});
    expect(lineOf(restored)).toMatchObject({ apartadas: 3, reservationId: 'rs-1' });
    expect(lineLimitOf(restored, 'p1')).toBe(3);
    expect(reservationIdOf(restored.lines)).toBe('rs-1');
    expect(reservationIdOf(run(restored, { type: 'clearSale' }).lines)).toBeNull();
  });
});

describe('quantities', () => {
  const withLine = pick(initialCartState, { product: product({ stock: 3 }), quantity: 2 }).state;
  test.each([
    { name: 'increment within the cap', action: { type: 'increment', productId: 'p1', cap: 3 }, quantity: 3 },
    { name: 'setQty above the cap is clamped', action: { type: 'setQty', productId: 'p1', quantity: 9, cap: 3 }, quantity: 3 },
    { name: 'setQty not finite removes the line', action: { type: 'setQty', productId: 'p1', quantity: Number.NaN, cap: 3 }, quantity: null },
    { name: 'decrement from 2', action: { type: 'decrement', productId: 'p1' }, quantity: 1 },
    { name: 'overrideQty below 0 gives 0', action: { type: 'overrideQty', productId: 'p1', quantity: -4, cap: 3, authorizedByUserId: 's', reason: 'x', at: NOW }, quantity: 0 },
  ] as { name: string; action: CartAction; quantity: number | null }[])('$name', ({ action, quantity }) => {
    const after = run(withLine, action);
    expect(after.lines.find((l) => l.productId === 'p1')?.quantity ?? null).toBe(quantity);
  });

  test('an edit that changes nothing returns the same state', () => {
    const full = run(withLine, { type: 'increment', productId: 'p1', cap: 3 });
    expect(run(full, { type: 'increment', productId: 'p1', cap: 3 })).toBe(full);
    expect(run(full, { type: 'remove', productId: 'nope' })).toBe(full);
  });

  test('the measure of an edit', () =>
    expect(quantityChange(withLine, 'p1', 5)).toEqual({ desired: 5, applied: 3, cap: 3, capped: true }));

  test.each([
    { n: 0.5, want: 1 }, { n: 800, want: 500 }, { n: 3.7, want: 3 }, { n: Number.POSITIVE_INFINITY, want: 1 },
  ])('multiplier $n gives $want', ({ n, want }) => expect(nextMultiplier(1, n)).toBe(want));

  test('a daily dose is read from what was typed; the same dose again is no change', () => {
    const dosed = run(withLine, { type: 'setDailyDose', productId: 'p1', dose: '1,5' });
    expect(lineOf(dosed).dailyDose).toBe(1.5);
    expect(run(dosed, { type: 'setDailyDose', productId: 'p1', dose: 1.5 })).toBe(dosed);
    expect(lineOf(run(dosed, { type: 'setDailyDose', productId: 'p1', dose: 'mucho' })).dailyDose).toBeNull();
  });

  test('reasons of a stock override pile up, the earlier in front', () => {
    const s = run(withLine,
      { type: 'authorizeStockOverride', productId: 'p1', authorizedByUserId: 'a', reason: 'uno', at: NOW },
      { type: 'authorizeStockOverride', productId: 'p1', authorizedByUserId: 'b', reason: 'dos', at: NOW });
    expect(lineOf(s)).toMatchObject({ quantityAuthorizedByUserId: 'b', quantityReason: 'uno · dos' });
  });
});

describe('customers and discounts', () => {
  const rxLine = pick(initialCartState, { product: product({ id: 'rx', name: 'Amoxicilina' }), prescriptionItemId: 'item-1', prescriptionAuthorizedQty: 1 }).state;
  const withBoth = pick(rxLine, { product: product({ discount: 0.05 }) }).state;
  const ana: CartCustomer = { id: 'c1', doc: 'V-12345678', name: 'Ana', type: 'Frecuente', defaultDiscountPercent: 8 };

  test('another customer drops the prescription lines and re-derives every discount', () => {
    const attached = run(withBoth, { type: 'setCustomer', customer: ana });
    expect(attached.lines.map((l) => l.productId)).toEqual(['p1']);
    expect(lineOf(attached)).toMatchObject({ discount: 0.08, promoDiscount: 0.05 });
    expect(discountLabel(lineOf(attached))).toBe('cliente');
    const detached = run(attached, { type: 'setCustomer', customer: null });
    expect(lineOf(detached).discount).toBe(0.05);
    expect(discountLabel(lineOf(detached))).toBe('promo');
  });

  test('attaching the same customer again keeps the prescription lines', () => {
    const attached = run(withBoth, { type: 'setCustomer', customer: ana });
    const withRx = pick(attached, { product: product({ id: 'rx' }), prescriptionItemId: 'item-2', prescriptionAuthorizedQty: 1 }).state;
    expect(run(withRx, { type: 'registerCustomer', customer: { ...ana, phone: '0414' } }).lines).toHaveLength(2);
  });

  test('a manual 8 % under a 10 % promotion keeps 10 %, and is still recorded with its authorisation', () => {
    const promo = run(withBoth, { type: 'setLinePromo', productId: 'p1', discount: 0.1, promotionId: 'pr', promotionIds: ['pr'], promoName: 'Semana', promoFreeUnits: 0 });
    const manual = run(promo, { type: 'setManualDiscount', productId: 'p1', fraction: 0.08, authorizedByUserId: 'sup', authorizedByName: 'Sup', reason: 'Cliente fiel', at: NOW });
    expect(lineOf(manual)).toMatchObject({ discount: 0.1, manualDiscount: 0.08, discountAuthorizedByUserId: 'sup', discountAuthorizedAt: NOW, discountReason: 'Cliente fiel' });
    expect(discountLabel(lineOf(manual))).toBe('promo');
    const higher = run(manual, { type: 'setManualDiscount', productId: 'p1', fraction: 0.2, authorizedByUserId: 'sup', at: NOW });
    expect(discountLabel(lineOf(higher))).toBe('manual');
    const clearedLine = lineOf(run(higher, { type: 'clearManualDiscount', productId: 'p1' }));
    expect(clearedLine.discount).toBe(0.1);
    expect('discountAuthorizedByUserId' in clearedLine).toBe(false);
    // The same promotion again is no change.
    expect(run(promo, { type: 'setLinePromo', productId: 'p1', discount: 0.1, promotionId: 'pr', promotionIds: ['pr'], promoName: 'Semana', promoFreeUnits: 0 })).toBe(promo);
  });
});

describe('payments', () => {
  const pay = (id: number, method: string, amountUSD: number, extra: Partial<Payment> = {}): Payment =>
    ({ id, method, methodLabel: method, amountUSD, isFx: false, details: '', ...extra });
  const after = (...ps: Payment[]) => ps.reduce((s, payment) => cartReducer(s, { type: 'addPayment', payment }), initialCartState).payments;

  test.each([
    { name: 'two bolivar cash payments merge: dollars to 4 decimals, bolivars summed',
      input: [pay(1, 'EFECTIVO_BS', 1.11115, { enteredBs: 40.55 }), pay(2, 'EFECTIVO_BS', 2.22222, { enteredBs: 81.1 })],
      want: [{ id: 1, amountUSD: 3.3334, enteredBs: 121.65 }] },
    { name: 'bills follow one another', input: [pay(1, 'EFECTIVO_USD', 5, { bills: [{ denomination: 5 }] }), pay(2, 'EFECTIVO_USD', 10, { bills: [{ denomination: 10 }] })],
      want: [{ id: 1, amountUSD: 15, bills: [{ denomination: 5 }, { denomination: 10 }] }] },
    { name: 'a validation id never merges', input: [pay(1, 'PAGO_MOVIL', 1, { paymentValidationId: 'v1' }), pay(2, 'PAGO_MOVIL', 1, { paymentValidationId: 'v2' })],
      want: [{ id: 1 }, { id: 2 }] },
    { name: 'different references stay apart', input: [pay(1, 'TRANSFERENCIA', 1, { referenceNumber: 'A' }), pay(2, 'TRANSFERENCIA', 1, { referenceNumber: 'B' })],
      want: [{ id: 1 }, { id: 2 }] },
    { name: 'two card charges without a reference stay two', input: [
      pay(1, 'TDD', 3, { cardType: 'debito', terminalChargeId: 'ch-1', terminalChargeBs: 109.5 }),
      pay(2, 'TDD', 4, { cardType: 'debito', terminalChargeId: 'ch-2', terminalChargeBs: 146 })],
    want: [{ id: 1, terminalChargeId: 'ch-1', amountUSD: 3 }, { id: 2, terminalChargeId: 'ch-2', amountUSD: 4 }] },
    { name: 'a repeated id takes the next free number', input: [pay(7, 'ZELLE', 1, { referenceNumber: 'a' }), pay(7, 'ZELLE', 1, { referenceNumber: 'b' }), pay(7, 'ZELLE', 1, { referenceNumber: 'c' })],
      want: [{ id: 7 }, { id: 8 }, { id: 9 }] },
  ])('$name', ({ input, want }) => {
    const out = after(...input);
    expect(out).toHaveLength(want.length);
    want.forEach((w, i) => expect(out[i]).toMatchObject(w));
  });

  test('a payment record: refused amounts, the label, the foreign flag of an unknown method', () => {
    expect(buildPayment('ZELLE', 0, '', undefined, [], 1)).toBeNull();
    expect(buildPayment('ZELLE', Number.NaN, '', undefined, [], 1)).toBeNull();
    expect(buildPayment('ZELLE', 10, 'ref 1', { referenceNumber: '1', cardLast4: '' }, [], 5))
      .toEqual({ id: 5, method: 'ZELLE', methodLabel: 'Zelle', amountUSD: 10, details: 'ref 1', isFx: true, referenceNumber: '1' });
    expect(buildPayment('PAGO_MOVIL', 1, '', undefined, [{ code: 'PAGO_MOVIL', label: 'Pago móvil BDV', isFx: false }], 1))
      .toMatchObject({ methodLabel: 'Pago móvil BDV', isFx: false });
  });
});

describe('parked sales and return mode', () => {
  const withLine = pick(initialCartState, { product: product(), quantity: 2 }).state;

  test('park and take back', () => {
    const parked = run(withLine, { type: 'suspend', id: 't1', ref: 'Mostrador', context: null, createdAt: 1 });
    expect(parked.lines).toEqual([]);
    expect(parked.suspendedTickets[0]).toMatchObject({ id: 't1', docRef: 'Mostrador', createdAt: 1 });
    expect(run(initialCartState, { type: 'suspend', id: 't', ref: 'x', context: null, createdAt: 1 })).toBe(initialCartState);
    const back = run(parked, { type: 'recover', id: 't1' });
    expect(back.lines).toEqual(withLine.lines);
    expect(back.suspendedTickets).toEqual([]);
    expect(run(back, { type: 'recover', id: 'none' })).toBe(back);
  });

  test('in return mode "remove" and "add" do nothing and "decrement" stops at 0 keeping the line', () => {
    const returning = run(withLine, { type: 'beginReturn', invoice: { id: 'T-9', customer: { doc: 'V-1', name: 'Ana' }, lines: withLine.lines } });
    expect(returning.returnMode).toEqual({ active: true, invoiceId: 'T-9' });
    expect(lineOf(returning)).toMatchObject({ quantity: 0, originalQuantity: 2 });
    expect(returning.customer).toEqual({ doc: 'V-1', name: 'Ana', type: 'Frecuente' });
    expect(run(returning, { type: 'remove', productId: 'p1' })).toBe(returning);
    expect(run(returning, { type: 'add', productId: 'p1', quantityToAdd: 1 })).toBe(returning);
    expect(pick(returning, { product: product() }).result).toMatchObject({ ok: false, reason: 'no-product' });
    expect(run(returning, { type: 'decrement', productId: 'p1' })).toBe(returning);
    const two = run(returning, { type: 'setQty', productId: 'p1', quantity: 5, cap: lineLimitOf(returning, 'p1') });
    expect(lineOf(two).quantity).toBe(2);
    expect(lineOf(run(two, { type: 'decrement', productId: 'p1' }, { type: 'decrement', productId: 'p1' }, { type: 'decrement', productId: 'p1' })).quantity).toBe(0);
    expect(run(two, { type: 'cancelReturn' })).toMatchObject({ lines: [], returnMode: { active: false, invoiceId: null } });
  });

  test('a finished sale takes its units off the cached stock, never below 0', () => {
    const done = run(withLine, { type: 'finalizeSale' });
    expect(done.catalog.p1?.stock).toBe(8);
    expect(done.lines).toEqual([]);
  });
});

describe('the stored cart', () => {
  const withLine = pick(initialCartState, { product: product() }).state;
  test('a stored cart comes back without caches or parked sales', () => {
    const back = readStoredCart(storedCartText({ ...withLine, suspendedTickets: [] }));
    expect(back.lines).toEqual(withLine.lines);
    expect(back.catalog).toEqual({});
  });
  test.each([
    { name: 'schema version 1', text: JSON.stringify({ schemaVersion: 1, state: { lines: [{ productId: 'p1', quantity: 1 }] } }) },
    { name: 'not JSON', text: '{' },
    { name: 'nothing stored', text: null },
  ])('$name gives the initial state', ({ text }) => expect(readStoredCart(text)).toBe(initialCartState));
  test('stored keys the state does not have are ignored', () =>
    expect(readStoredCart(JSON.stringify({ schemaVersion: 2, state: { lines: [], extra: 1 } }))).not.toHaveProperty('extra'));
});

describe('the sale identity', () => {
  const identity = { clientUuid: 'u-1', provisionalNumber: '1000007' };
  const withLine = pick(initialCartState, { product: product() }).state;
  const held = run(withLine, { type: 'keepSaleIdentity', identity });

  test('is taken once: a second identity never replaces the first', () =>
    expect(run(held, { type: 'keepSaleIdentity', identity: { clientUuid: 'u-2', provisionalNumber: '1000008' } }).saleIdentity).toEqual(identity));
  test.each([{ type: 'finalizeSale' as const }, { type: 'clearSale' as const }])('is dropped by $type', (action) =>
    expect(run(held, action).saleIdentity).toBeNull());
  test('goes with a parked sale as `identidad` and comes back when it is recovered', () => {
    const parked = run(held, { type: 'suspend', id: 's1', ref: 'V-1', context: { reservationId: null }, createdAt: 1 });
    expect(parked.saleIdentity).toBeNull();
    expect(parked.suspendedTickets[0]?.context).toEqual({ reservationId: null, identidad: identity });
    expect(run(parked, { type: 'recover', id: 's1' }).saleIdentity).toEqual(identity);
  });
  test('lives through a reload with the stored cart; an unreadable one is left out', () => {
    expect(readStoredCart(storedCartText(held)).saleIdentity).toEqual(identity);
    expect(readStoredCart(JSON.stringify({ schemaVersion: 2, state: { lines: [], identidad: { clientUuid: 7 } } })).saleIdentity).toBeNull();
  });
});
