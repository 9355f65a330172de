// The promotion of a cart line: the competing offers, the line cap, the store's modes.
import { describe, expect, test } from 'vitest';
import type { PromotionResult } from '../local-db/promotions';
import { chooseLinePromotion, combineCompetingPromotions, lineCapFromSetting, maxManualPercentFromSetting } from './line-promotions';

const offer = (id: string, type: string, discountUsd: number, over: Partial<PromotionResult> = {}): PromotionResult => ({
  promotionId: id, promotionName: `Promo ${id}`, type, applicable: true, discountUsd, grossTotalUsd: 0, finalTotalUsd: 0,
  stackable: false, mode: null, ...over,
});

describe('competing offers of one line', () => {
  test.each([
    { name: '10 % and 5 % stacked on 100', gross: 100, cap: null, qty: 1,
      offers: [offer('a', 'percentage', 10, { stackable: true }), offer('b', 'percentage', 5, { stackable: true })],
      discount: 14.5, fraction: 0.145, promoName: '2 promos', chosen: ['a', 'b'], free: 0 },
    { name: 'buy 2 get 1 with a fixed 1 a unit: fixed part on the paid share', gross: 30, cap: null, qty: 3,
      offers: [offer('fix', 'fixed_amount', 3, { stackable: true }), offer('x', 'buy_x_get_y', 10, { stackable: true, freeUnits: 1 })],
      discount: 12, fraction: 0.4, promoName: '2 promos', chosen: ['fix', 'x'], free: 1 },
    { name: 'a single of 15 against a stack of 15: the stack', gross: 100, cap: null, qty: 1,
      offers: [offer('one', 'fixed_amount', 15), offer('s1', 'fixed_amount', 10, { stackable: true }), offer('s2', 'fixed_amount', 5, { stackable: true })],
      discount: 15, fraction: 0.15, promoName: '2 promos', chosen: ['s1', 's2'], free: 0 },
    { name: 'a 10 % cap on 50 cuts a 20 % stack to 5', gross: 50, cap: 10, qty: 1,
      offers: [offer('p', 'percentage', 10, { stackable: true }), offer('q', 'percentage', 10, { stackable: true })],
      discount: 5, fraction: 0.1, promoName: '2 promos', chosen: ['p', 'q'], free: 0 },
    { name: 'the cap never cuts free units', gross: 50, cap: 10, qty: 5,
      offers: [offer('x', 'buy_x_get_y', 20, { stackable: true, freeUnits: 2 }), offer('p', 'percentage', 10, { stackable: true })],
      discount: 25, fraction: 0.5, promoName: '2 promos', chosen: ['x', 'p'], free: 2 },
    { name: 'a single free-units offer is not capped either', gross: 50, cap: 10, qty: 5,
      offers: [offer('x', 'buy_x_get_y', 20, { freeUnits: 2 })],
      discount: 20, fraction: 0.4, promoName: 'Promo x', chosen: ['x'], free: 2 },
    { name: 'the best single wins over a smaller stack; the earlier on a tie', gross: 100, cap: null, qty: 1,
      offers: [offer('s', 'percentage', 5, { stackable: true }), offer('big', 'fixed_amount', 8), offer('tie', 'fixed_amount', 8)],
      discount: 8, fraction: 0.08, promoName: 'Promo big', chosen: ['big'], free: 0 },
    { name: 'offers not applicable or worth nothing are left out', gross: 10, cap: null, qty: 1,
      offers: [offer('no', 'percentage', 5, { applicable: false }), offer('zero', 'percentage', 0)],
      discount: 0, fraction: 0, promoName: null, chosen: [], free: 0 },
  ])('$name', ({ gross, cap, qty, offers, discount, fraction, promoName, chosen, free }) => {
    const r = combineCompetingPromotions(gross, cap, offers, qty);
    expect(r.discountUsd).toBeCloseTo(discount, 10);
    expect(r.fraction).toBeCloseTo(fraction, 10);
    expect(r.promoName).toBe(promoName);
    expect(r.chosen.map((p) => p.promotionId)).toEqual(chosen);
    expect(r.freeUnits).toBe(free);
  });

  test('a gross of 0 gives nothing', () =>
    expect(combineCompetingPromotions(0, null, [offer('a', 'percentage', 1)], 1).fraction).toBe(0));
});

describe('the line promotion under the modes', () => {
  test('EXCLUYE gives 0 whatever else applies', () => {
    const r = chooseLinePromotion(100, null, [offer('p', 'percentage', 30), offer('ex', 'percentage', 1, { mode: 'EXCLUYE' })], 1);
    expect(r).toEqual({ chosen: [], discountUsd: 0, fraction: 0, freeUnits: 0, promoName: null });
  });
  test('the competing base offers are weighed by this line\'s rule (stack against single)', () => {
    const r = chooseLinePromotion(100, null,
      [offer('s1', 'percentage', 10, { stackable: true }), offer('s2', 'percentage', 5, { stackable: true }), offer('one', 'fixed_amount', 14)], 1);
    expect(r.chosen.map((p) => p.promotionId)).toEqual(['s1', 's2']);
    expect(r.fraction).toBeCloseTo(0.145, 10);
    expect(r.promoName).toBe('2 promos');
  });
  test('a SUMA offer adds to the base and names the count', () => {
    const r = chooseLinePromotion(100, null, [offer('p', 'percentage', 10), offer('s', 'fixed_amount', 2, { mode: 'SUMA' })], 1);
    expect(r.fraction).toBeCloseTo(0.12, 10);
    expect(r.promoName).toBe('2 promos');
  });
  test('one offer keeps its own name', () =>
    expect(chooseLinePromotion(20, null, [offer('p', 'percentage', 2)], 1)).toMatchObject({ fraction: 0.1, promoName: 'Promo p' }));
});

test.each([
  { value: null, cap: null, max: 100 },
  { value: 0, cap: 0, max: 100 },
  { value: -1, cap: null, max: 100 },
  { value: 15, cap: 15, max: 15 },
])('settings $value: line cap $cap, manual maximum $max', ({ value, cap, max }) => {
  expect(lineCapFromSetting(value)).toBe(cap);
  expect(maxManualPercentFromSetting(value)).toBe(max);
});
