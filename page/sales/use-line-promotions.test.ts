// @vitest-environment jsdom
// The line-promotion run over the real promotion mirror: what it changes, the line
// cap setting, a superseded run, a line that already carries its promotion, the
// remembered choices.
import { renderHook, waitFor } from '@testing-library/react';
import { expect, test } from 'vitest';
import { execute } from '../local-db/db';
import { findApplicablePromotions, upsertLocalPromotions } from '../local-db/promotions';
import { setLocalSetting } from '../local-db/settings';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { LinePromoUpdate } from './line-promotions';
import { LINE_CHOICE_TTL_MS, runLinePromotions, useLinePromotions, type LineChoiceMemo } from './use-line-promotions';

useLocalDb();

async function catalogue() {
  await execute(`INSERT INTO products (id, description) VALUES ('p1', 'Ibuprofeno'), ('p2', 'Gasas')`);
  await upsertLocalPromotions([
    { id: 'diez', name: 'Diez por ciento', type: 'percentage', value: 10, stackable: true, effectiveFrom: '2025-01-01T00:00:00Z',
      scopes: [{ id: 's1', scopeType: 'product', scopeId: 'p1' }] },
    { id: 'cinco', name: 'Otro diez', type: 'percentage', value: 10, stackable: true, effectiveFrom: '2025-01-01T00:00:00Z',
      scopes: [{ id: 's2', scopeType: 'product', scopeId: 'p1' }] },
  ]);
}
const lines = [
  { productId: 'p1', quantity: 2, unitPrice: 10, discount: 0 },
  { productId: 'p2', quantity: 1, unitPrice: 5, discount: 0.2, promotionId: 'old', promotionIds: ['old'], promoName: 'Vieja' },
];

async function runOnce(current: () => boolean = () => true) {
  const updates: LinePromoUpdate[] = [];
  await runLinePromotions(lines, 'b1', current, (u) => updates.push(u));
  return updates;
}

test('each line gets its promotion, and one that lost it is cleared', async () => {
  await catalogue();
  const updates = await runOnce();
  expect(updates).toHaveLength(2);
  expect(updates[0]).toMatchObject({ productId: 'p1', promotionId: 'diez', promotionIds: ['diez', 'cinco'], promoName: '2 promos', freeUnits: 0 });
  expect(updates[0]?.fraction).toBeCloseTo(0.19, 10);
  expect(updates[1]).toEqual({ productId: 'p2', fraction: 0, promotionId: null, promotionIds: [], promoName: null, freeUnits: 0 });
});

test('the line cap setting limits the stack', async () => {
  await catalogue();
  await setLocalSetting('promotions_max_line_discount_pct', '15');
  expect((await runOnce())[0]?.fraction).toBeCloseTo(0.15, 10);
});

test('a line that already carries its promotion is left alone; a superseded run changes nothing', async () => {
  await catalogue();
  const [first] = await runOnce();
  const settled = { productId: 'p1', quantity: 2, unitPrice: 10, discount: first!.fraction, promotionId: first!.promotionId, promotionIds: first!.promotionIds, promoName: first!.promoName, promoFreeUnits: 0 };
  const updates: LinePromoUpdate[] = [];
  await runLinePromotions([settled], 'b1', () => true, (u) => updates.push(u));
  expect(updates).toEqual([]);
  expect(await runOnce(() => false)).toEqual([]);
});

test('a remembered choice stands for its product, quantity, price and cap for a minute, then is read again', async () => {
  await catalogue();
  const memo: LineChoiceMemo = new Map();
  let clock = 1_000_000;
  const run = async (list: typeof lines) => {
    const updates: LinePromoUpdate[] = [];
    await runLinePromotions(list, 'b1', () => true, (u) => updates.push(u), memo, () => clock);
    return updates.map((u) => [u.productId, u.promotionIds.join(',')]);
  };
  const withQuantity = (quantity: number) => [{ ...lines[0]!, quantity }, lines[1]!];
  expect(await run(lines)).toEqual([['p1', 'diez,cinco'], ['p2', '']]);

  // The offers change in the mirror; only what was not weighed yet sees it at once.
  await execute(`DELETE FROM promotions WHERE id = 'cinco'`);
  clock += LINE_CHOICE_TTL_MS - 1;
  expect(await run(lines)).toEqual([['p1', 'diez,cinco'], ['p2', '']]);
  expect(await run(withQuantity(3))).toEqual([['p1', 'diez'], ['p2', '']]);
  await setLocalSetting('promotions_max_line_discount_pct', '5');
  expect((await run(withQuantity(2)))[0]).toEqual(['p1', 'diez']);

  await setLocalSetting('promotions_max_line_discount_pct', '');
  clock += 1;
  expect(await run(lines)).toEqual([['p1', 'diez'], ['p2', '']]);
});

test('a scanned line is weighed at once from the offers held, as the run weighs it, once the cap is known and outside return mode', async () => {
  await catalogue();
  await setLocalSetting('promotions_max_line_discount_pct', '15');
  const scanned = { productId: 'p1', quantity: 3, unitPrice: 10, discount: 0 };
  const offers = await findApplicablePromotions({ productId: 'p1', priceUsd: 10, quantity: 3, branchId: 'b1' });
  const applied: LinePromoUpdate[] = [];
  const { result, rerender } = renderHook(({ returning }) => useLinePromotions([lines[0]!], 'b1', returning, (u) => applied.push(u), () => offers),
    { initialProps: { returning: false } });
  result.current(scanned);
  expect(applied).toEqual([]);
  await waitFor(() => expect(applied).toHaveLength(1));

  result.current(scanned);
  const byRun: LinePromoUpdate[] = [];
  await runLinePromotions([scanned], 'b1', () => true, (u) => byRun.push(u));
  expect(applied.slice(1)).toEqual(byRun);
  expect(byRun[0]?.fraction).toBeCloseTo(0.15, 10);

  rerender({ returning: true });
  result.current(scanned);
  expect(applied).toHaveLength(2);
});
