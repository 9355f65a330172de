// The promotion mirror and engine over real SQLite: windows, schedule, scopes, amounts, combination.
import { describe, expect, test } from 'vitest';
import { execute, select } from './db';
import {
  calculateLocalPromotionDiscount, combineLinePromotions, findApplicablePromotions, findApplicablePromotionsForLines, scheduleAdmits,
  upsertLocalPromotions,
  type CombineBase, type IncomingPromotion, type LocalPromotionRow, type PromotionResult,
} from './promotions';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const promo = (over: Partial<IncomingPromotion>): IncomingPromotion => ({
  id: 'p', name: 'Promo', type: 'percentage', value: 10, effectiveFrom: '2025-01-01T00:00:00Z', ...over,
});
const row = (over: Partial<LocalPromotionRow>): LocalPromotionRow => ({
  id: 'r', name: 'R', description: null, type: 'percentage', value: 0, buy_quantity: null, get_quantity: null,
  min_quantity: 1, max_uses: null, uses_count: 0, priority: 0, stackable: 0, effective_from: '', effective_to: null,
  is_active: 1, max_discount_amount: null, max_discount_percent: null, discount_mode: null, days_of_week: null,
  hour_from: null, hour_to: null, ...over,
});
const ids = (list: PromotionResult[]) => list.map((p) => p.promotionId);

describe('discount of one promotion', () => {
  test.each([
    { name: 'buy 2 get 1 over 7 units at $3', r: row({ type: 'buy_x_get_y', buy_quantity: 2, get_quantity: 1 }), price: 3, qty: 7,
      want: { applicable: true, discountUsd: 6, freeUnits: 2, finalTotalUsd: 15 } },
    { name: 'fixed $5 off a $5 product', r: row({ type: 'fixed_amount', value: 5 }), price: 5, qty: 1,
      want: { applicable: false, reason: 'El descuento por unidad (USD 5.00) no es menor que el precio (USD 5.00)', finalTotalUsd: 5 } },
    { name: 'below the minimum quantity', r: row({ min_quantity: 3, value: 10 }), price: 2, qty: 2,
      want: { applicable: false, reason: 'Cantidad mínima requerida: 3', finalTotalUsd: 4 } },
    { name: 'percent with the smaller cap', r: row({ value: 50, max_discount_amount: 8, max_discount_percent: 30 }), price: 10, qty: 2,
      want: { applicable: true, discountUsd: 6, finalTotalUsd: 14 } },
  ])('$name', ({ r, price, qty, want }) => expect(calculateLocalPromotionDiscount(r, price, qty)).toMatchObject(want));
});

describe('schedule in Caracas', () => {
  const friday22to02 = { days_of_week: '[5]', hour_from: '22:00', hour_to: '02:00' };
  test.each([
    { at: '2025-03-15T05:00:00Z', note: 'Saturday 01:00 Caracas', admits: true },
    { at: '2025-03-14T05:00:00Z', note: 'Friday 01:00 Caracas', admits: false },
    { at: '2025-03-15T02:30:00Z', note: 'Friday 22:30 Caracas (Saturday in UTC)', admits: true },
    { at: '2025-03-15T07:00:00Z', note: 'Saturday 03:00 Caracas', admits: false },
  ])('22:00–02:00 on Fridays at $note: $admits', ({ at, admits }) =>
    expect(scheduleAdmits(friday22to02, new Date(at))).toBe(admits));
  test('equal or malformed hours admit the whole day', () => {
    expect(scheduleAdmits({ days_of_week: null, hour_from: '10:00', hour_to: '10:00' }, new Date('2025-03-14T03:00:00Z'))).toBe(true);
    expect(scheduleAdmits({ days_of_week: 'x', hour_from: '25:00', hour_to: '02:00' }, new Date('2025-03-14T12:00:00Z'))).toBe(true);
  });
});

describe('promotions in force', () => {
  const at = new Date('2025-03-10T12:00:00Z');
  async function catalogue() {
    await execute(`INSERT INTO products (id, description, category_id, brand_id) VALUES ('prod', 'X', 'child-cat', 'lab1')`);
  }
  const find = () => findApplicablePromotions({ productId: 'prod', priceUsd: 10, quantity: 1, branchId: 'b1', at });

  test('windows given with zones start at the right instant; used-up, other-branch and foreign scopes are left out', async () => {
    await catalogue();
    await upsertLocalPromotions([
      // 07:00 Caracas = 11:00 UTC: in force at 12:00 UTC.
      promo({ id: 'zoned', priority: 5, effectiveFrom: '2025-03-10T07:00:00-04:00' }),
      // 08:30 Caracas = 12:30 UTC: not yet, though its text sorts before the instant's.
      promo({ id: 'later', effectiveFrom: '2025-03-10T08:30:00-04:00' }),
      promo({ id: 'ended', effectiveTo: '2025-03-10T07:59:00-04:00' }),
      promo({ id: 'used-up', maxUses: 3, usesCount: 3 }),
      promo({ id: 'other-branch', scopes: [{ id: 's1', scopeType: 'branch', scopeId: 'b2' }] }),
      promo({ id: 'parent-cat', priority: 1, scopes: [{ id: 's2', scopeType: 'category', scopeId: 'parent', categoryIds: ['parent', 'child-cat'] }] }),
      promo({ id: 'lab', scopes: [{ id: 's3', scopeType: 'laboratory', scopeId: 'lab1' }, { id: 's4', scopeType: 'branch', scopeId: 'b1' }] }),
      promo({ id: 'other-product', scopes: [{ id: 's5', scopeType: 'product', scopeId: 'nope' }] }),
      promo({ id: 'inactive', isActive: false }),
    ]);
    expect(ids(await find())).toEqual(['zoned', 'parent-cat', 'lab']);
  });

  test('scopes decided in the query: unreadable category lists hold nothing, unknown scope types are ignored', async () => {
    await catalogue();
    await upsertLocalPromotions([
      promo({ id: 'bad-json', scopes: [{ id: 'c1', scopeType: 'category', scopeId: 'parent' }] }),
      promo({ id: 'object-json', scopes: [{ id: 'c2', scopeType: 'category', scopeId: 'parent' }] }),
      promo({ id: 'brand', scopes: [{ id: 'c3', scopeType: 'brand', scopeId: 'lab1' }] }),
      promo({ id: 'unknown-type', scopes: [{ id: 'c4', scopeType: 'region', scopeId: 'andes' }] }),
      promo({ id: 'own-category', scopes: [{ id: 'c5', scopeType: 'category', scopeId: 'child-cat' }] }),
    ]);
    await execute(`UPDATE promotion_scopes SET category_ids = CASE id WHEN 'c1' THEN '[child-cat' ELSE '{"a":"child-cat"}' END
      WHERE id IN ('c1', 'c2')`);
    expect(ids(await find()).sort()).toEqual(['brand', 'own-category', 'unknown-type']);
    // A product missing from the catalogue has no category or brand: only the unscoped one applies.
    expect(ids(await findApplicablePromotions({ productId: 'ghost', priceUsd: 10, quantity: 1, branchId: null, at })))
      .toEqual(['unknown-type']);
  });

  test('a new list replaces the old one with no promotion left without its scopes', async () => {
    await catalogue();
    await upsertLocalPromotions([promo({ id: 'old' }), promo({ id: 'kept', scopes: [{ id: 'k', scopeType: 'product', scopeId: 'prod' }] })]);
    await upsertLocalPromotions([promo({ id: 'kept', value: 20, scopes: [{ id: 'k2', scopeType: 'product', scopeId: 'other' }] })]);
    expect(await select('SELECT id, value, is_active FROM promotions')).toEqual([{ id: 'kept', value: 20, is_active: 1 }]);
    expect(await select('SELECT id FROM promotion_scopes')).toEqual([{ id: 'k2' }]);
    expect(await find()).toEqual([]);
  });
});

describe('combination on a line', () => {
  const r = (id: string, discountUsd: number, mode: PromotionResult['mode'], type = 'percentage'): PromotionResult => ({
    promotionId: id, promotionName: id, type, applicable: true, discountUsd, grossTotalUsd: 0, finalTotalUsd: 0, mode, stackable: false,
    ...(type === 'buy_x_get_y' ? { freeUnits: 1 } : {}),
  });
  // The ordinary rule stand-in: take every promotion.
  const all: CombineBase = (_gross, promos) => ({ chosen: promos, discountUsd: promos.reduce((s, p) => s + p.discountUsd, 0),
    freeUnits: promos.reduce((s, p) => s + (p.freeUnits ?? 0), 0) });
  test.each([
    { name: '15 % plus SUMA $2 on $40 under a 10 % cap', gross: 40, cap: 10, promos: [r('pct', 6, null), r('suma', 2, 'SUMA')], discount: 4 },
    { name: 'buy-x-get-y $10 plus SUMA $8 on $60 under 10 %', gross: 60, cap: 10, promos: [r('bxgy', 10, null, 'buy_x_get_y'), r('suma', 8, 'SUMA')], discount: 16 },
    { name: 'FIJO takes the smallest alone, cut to the cap', gross: 40, cap: 5, promos: [r('f1', 3, 'FIJO'), r('f2', 2.5, 'FIJO'), r('pct', 9, null)], discount: 2 },
    { name: 'BASE combines as an ordinary one', gross: 40, cap: null, promos: [r('base', 3, 'BASE')], discount: 3 },
  ])('$name', ({ gross, cap, promos, discount }) => {
    expect(combineLinePromotions({ gross, lineCapPct: cap, promos, combinarBase: all }).discountUsd).toBeCloseTo(discount, 10);
  });
  test('EXCLUYE leaves the line bare and names the promotion', () => {
    const out = combineLinePromotions({ gross: 40, lineCapPct: null, promos: [r('pct', 6, null), r('ex', 1, 'EXCLUYE')], combinarBase: all });
    expect(out).toMatchObject({ chosen: [], discountUsd: 0, excluidaPor: { promotionId: 'ex' } });
  });
});

describe('the look-up through the scope index', () => {
  // The look-up before promotions carried `names_products`: every promotion in its window,
  // each probed for product scopes. The indexed one must answer exactly as it did.
  const PRODUCT_SCOPE_TYPES = "('product', 'category', 'laboratory', 'brand')";
  const everyPromotionProbed = (productId: string, branchId: string | null, instant: string) => select<{ id: string }>(
    `WITH item AS MATERIALIZED (SELECT ? AS product_id, ? AS branch_id,
       (SELECT category_id FROM products WHERE id = ?) AS category_id, (SELECT brand_id FROM products WHERE id = ?) AS brand_id)
     SELECT pr.id FROM promotions pr CROSS JOIN item
     WHERE pr.is_active = 1 AND pr.effective_from <= ? AND (pr.effective_to IS NULL OR pr.effective_to > ?)
       AND (pr.max_uses IS NULL OR pr.uses_count < pr.max_uses)
       AND (NOT EXISTS (SELECT 1 FROM promotion_scopes s WHERE s.promotion_id = pr.id AND s.scope_type IN ${PRODUCT_SCOPE_TYPES})
        OR EXISTS (SELECT 1 FROM promotion_scopes s WHERE s.promotion_id = pr.id AND (
          (s.scope_type = 'product' AND s.scope_id = item.product_id)
          OR (s.scope_type = 'category' AND item.category_id IS NOT NULL AND (s.scope_id = item.category_id
            OR CASE WHEN json_valid(s.category_ids) THEN CASE WHEN json_type(s.category_ids) = 'array'
              THEN EXISTS (SELECT 1 FROM json_each(s.category_ids) c WHERE c.value = item.category_id) ELSE 0 END ELSE 0 END))
          OR (s.scope_type IN ('laboratory', 'brand') AND item.brand_id IS NOT NULL AND s.scope_id = item.brand_id))))
       AND (NOT EXISTS (SELECT 1 FROM promotion_scopes s WHERE s.promotion_id = pr.id AND s.scope_type = 'branch')
        OR EXISTS (SELECT 1 FROM promotion_scopes s WHERE s.promotion_id = pr.id AND s.scope_type = 'branch' AND s.scope_id = item.branch_id))
     ORDER BY pr.priority DESC, pr.effective_from ASC`,
    [productId, branchId, productId, productId, instant, instant]);

  // A small deterministic generator: every scope kind, bad category lists, windows, used-up ones.
  function seeded(seed: number): IncomingPromotion[] {
    let x = seed;
    const next = () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
    const pick = <T,>(list: readonly T[]): T => list[Math.floor(next() * list.length)]!;
    const kinds = ['product', 'category', 'brand', 'laboratory', 'branch', 'region'] as const;
    return Array.from({ length: 80 }, (_, i) => {
      const scopes = Array.from({ length: Math.floor(next() * 4) }, (_, j) => {
        const scopeType = pick(kinds);
        const scopeId = scopeType === 'product' ? pick(['p0', 'p1', 'p2', 'p3', 'ghost'])
          : scopeType === 'category' ? pick(['parent', 'child', 'other'])
          : scopeType === 'branch' ? pick(['b1', 'b2']) : pick(['lab1', 'lab2', 'andes']);
        const categoryIds = scopeType === 'category' && next() < 0.5 ? pick([['parent', 'child'], ['other'], []]) : null;
        return { id: `s${i}-${j}`, scopeType, scopeId, categoryIds };
      });
      return promo({
        id: `q${i}`, priority: Math.floor(next() * 3), scopes,
        effectiveFrom: pick(['2025-01-01T00:00:00Z', '2025-03-01T00:00:00Z', '2025-04-01T00:00:00Z']),
        effectiveTo: pick([null, '2025-03-05T00:00:00Z', '2026-01-01T00:00:00Z']),
        maxUses: pick([null, 5]), usesCount: pick([0, 5]), isActive: next() < 0.9,
      });
    });
  }

  test('answers as probing every promotion, through pulls, replaced lists and scopes written by hand', async () => {
    await execute(`INSERT INTO products (id, description, category_id, brand_id) VALUES
      ('p0', 'A', 'child', 'lab1'), ('p1', 'B', 'parent', 'lab2'), ('p2', 'C', 'other', NULL), ('p3', 'D', NULL, 'lab1')`);
    const at = new Date('2025-03-10T12:00:00Z');
    const compare = async () => {
      let applying = 0;
      for (const productId of ['p0', 'p1', 'p2', 'p3', 'ghost']) {
        for (const branchId of ['b1', 'b2', null]) {
          const found = ids(await findApplicablePromotions({ productId, priceUsd: 10, quantity: 1, branchId, at }));
          expect(found, `${productId} in ${branchId}`).toEqual((await everyPromotionProbed(productId, branchId, at.toISOString())).map((r) => r.id));
          applying += found.length;
        }
      }
      return applying;
    };
    await upsertLocalPromotions(seeded(7));
    await execute(`UPDATE promotion_scopes SET category_ids = '[child' WHERE id IN (SELECT id FROM promotion_scopes WHERE scope_type = 'category' LIMIT 2)`);
    expect(await compare()).toBeGreaterThan(30);
    await upsertLocalPromotions(seeded(11));
    await compare();
    // Scopes written outside the pull: the flag follows them.
    await execute(`DELETE FROM promotion_scopes WHERE id IN (SELECT id FROM promotion_scopes WHERE scope_type = 'product' LIMIT 5)`);
    await execute(`UPDATE promotion_scopes SET scope_type = 'region' WHERE id IN (SELECT id FROM promotion_scopes WHERE scope_type = 'brand' LIMIT 3)`);
    await execute(`INSERT INTO promotion_scopes (id, promotion_id, scope_type, scope_id) SELECT 'x-' || id, id, 'product', 'p2' FROM promotions LIMIT 4`);
    await compare();
  });

  test('a list of lines answers as asking line by line: order, values, schedule, missing products', async () => {
    await execute(`INSERT INTO products (id, description, category_id, brand_id) VALUES
      ('p0', 'A', 'child', 'lab1'), ('p1', 'B', 'parent', 'lab2'), ('p2', 'C', 'other', NULL), ('p3', 'D', NULL, 'lab1')`);
    await upsertLocalPromotions([...seeded(7), ...seeded(11).map((p, i) => ({ ...p, id: `r${i}`,
      type: ['percentage', 'fixed_amount', 'buy_x_get_y'][i % 3]!, value: 1 + (i % 7), buyQuantity: 1, getQuantity: 1,
      minQuantity: 1 + (i % 2), daysOfWeek: [[1], [2], null][i % 3] ?? null, hourFrom: ['08:00', null, '11:00', null][i % 4] ?? null, hourTo: ['10:00', null, '12:00', null][i % 4] ?? null,
      scopes: p.scopes?.map((sc) => ({ ...sc, id: `r-${sc.id}` })) }))]);
    // Monday 08:30 in Caracas: the 08:00–10:00 and Monday ones are in their window, the 11:00–12:00 and Tuesday ones not.
    const at = new Date('2025-03-10T12:30:00Z');
    const lines = [
      { productId: 'p0', priceUsd: 10, quantity: 1 }, { productId: 'p1', priceUsd: 3.5, quantity: 2 },
      { productId: 'p2', priceUsd: 0.5, quantity: 4 }, { productId: 'p3', priceUsd: 8, quantity: 1 }, { productId: 'ghost', priceUsd: 2, quantity: 1 },
    ];
    for (const branchId of ['b1', 'b2', null]) {
      const batch = await findApplicablePromotionsForLines(lines, branchId, at);
      let applying = 0;
      for (const line of lines) {
        const one = await findApplicablePromotions({ ...line, branchId, at });
        expect(batch.get(line.productId) ?? [], `${line.productId} in ${branchId}`).toEqual(one);
        applying += one.length;
      }
      expect(applying).toBeGreaterThan(10);
    }
    expect(await findApplicablePromotionsForLines([], 'b1', at)).toEqual(new Map());
  });
});
