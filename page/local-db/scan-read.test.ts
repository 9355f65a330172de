// The scan's one read over real SQLite answers what the product, lot and promotion reads answer apart.
import { describe, expect, test } from 'vitest';
import { execute } from './db';
import { findLocalProductByBarcode } from './catalogue';
import { findLocalLotsFefo } from './lots';
import { findApplicablePromotions, upsertLocalPromotions, valuePromotions, type IncomingPromotion } from './promotions';
import { readScannedItem } from './scan-read';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

const AT = new Date('2026-06-10T15:00:00Z');

async function seed() {
  await execute(`INSERT INTO products (id, description, internal_code, current_price_usd, category_id, brand_id, total_stock)
    VALUES ('p1', 'Ibuprofeno 400', 'IBU-400', 4, 'cat-dolor', 'brand-a', 0), ('p2', 'Otro', 'OTRO', 2, 'cat-x', NULL, 0)`);
  await execute(`INSERT INTO product_barcodes (product_id, barcode, is_primary) VALUES ('p1', '7590001', 1)`);
  const lots: [string, string, number, string | null, string][] = [
    ['late', 'b1', 3, '2027-01-01', 'available'], ['none', 'b1', 2, null, 'available'], ['early', 'b1', 1, '2026-07-01', 'available'],
    ['gone', 'b1', 5, '2026-06-01', 'available'], ['empty', 'b1', 0, '2026-08-01', 'available'], ['other', 'b2', 9, '2026-07-01', 'available'],
  ];
  for (const [id, branch, qty, expires, status] of lots) {
    await execute('INSERT INTO inventory_lots (id, product_id, branch_id, expiration_date, quantity_available, status) VALUES (?, ?, ?, ?, ?, ?)',
      [id, 'p1', branch, expires, qty, status]);
  }
  const promo = (over: Partial<IncomingPromotion>): IncomingPromotion => ({
    id: 'x', name: 'X', type: 'percentage', value: 10, effectiveFrom: '2026-01-01T00:00:00Z', isActive: true, ...over,
  });
  await upsertLocalPromotions([
    promo({ id: 'by-product', name: 'Por producto', priority: 1, scopes: [{ id: 's1', scopeType: 'product', scopeId: 'p1' }] }),
    promo({ id: 'by-brand', name: 'Por marca', priority: 5, value: 5, stackable: true, scopes: [{ id: 's2', scopeType: 'brand', scopeId: 'brand-a' }] }),
    promo({ id: 'by-category', name: 'Por categoría', type: 'buy_x_get_y', buyQuantity: 2, getQuantity: 1,
      scopes: [{ id: 's3', scopeType: 'category', scopeId: 'cat-padre', categoryIds: ['cat-dolor'] }] }),
    promo({ id: 'everyone', name: 'Para todos', priority: 1, effectiveFrom: '2025-01-01T00:00:00Z' }),
    promo({ id: 'other-product', scopes: [{ id: 's4', scopeType: 'product', scopeId: 'p2' }] }),
    promo({ id: 'other-branch', scopes: [{ id: 's5', scopeType: 'branch', scopeId: 'b2' }] }),
    promo({ id: 'ended', effectiveTo: '2026-05-01T00:00:00Z' }),
    promo({ id: 'sundays', daysOfWeek: [7] }),
  ]);
}

describe('the scan in one read', () => {
  test.each([
    { code: '7590001', quantity: 1 },
    { code: 'ibu-400', quantity: 3 },
  ])('$code: the product, its lots first expiry first and its promotions, as the separate reads give them', async ({ code, quantity }) => {
    await seed();
    const read = await readScannedItem(` ${code} `, 'b1', AT);
    expect(read?.product).toEqual(await findLocalProductByBarcode(code, 'b1'));
    expect(read?.lots.map((l) => l.id)).toEqual(['early', 'late', 'none']);
    expect(read?.lots).toEqual((await findLocalLotsFefo('p1', 'b1', AT)).map(({ id, product_id, branch_id, lot_number, expiration_date,
      quantity_available, sale_price, status, expiry_signal }) => ({ id, product_id, branch_id, lot_number, expiration_date,
      quantity_available, sale_price, status, expiry_signal })));
    const apart = await findApplicablePromotions({ productId: 'p1', priceUsd: 4, quantity, branchId: 'b1', at: AT });
    expect(valuePromotions(read!.promotions, AT, 4, quantity)).toEqual(apart);
    expect(apart.map((p) => p.promotionId)).toEqual(['by-brand', 'everyone', 'by-product', 'by-category']);
  });

  test('an unknown code, a blank code and an inactive product give nothing; no branch gives no lots', async () => {
    await seed();
    expect(await readScannedItem('000', 'b1', AT)).toBeNull();
    expect(await readScannedItem('  ', 'b1', AT)).toBeNull();
    const read = await readScannedItem('7590001', null, AT);
    expect(read?.lots).toEqual([]);
    expect(read?.promotions.map((p) => p.id)).not.toContain('other-branch');
    await execute(`UPDATE products SET is_active = 0 WHERE id = 'p1'`);
    expect(await readScannedItem('7590001', 'b1', AT)).toBeNull();
  });
});
