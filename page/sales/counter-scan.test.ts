// A scan's one read standing in for the pick's local reads, over real SQLite and the back-end
// simulator on loopback: the same answers, for a short while only, and the back end still
// asked whenever the local copy would not answer alone.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { execute } from '../local-db/db';
import { upsertLocalPromotions } from '../local-db/promotions';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { counterPickReads, createScanBook, readCounterScan, SCAN_READ_STANDS_MS } from './counter-scan';
import { forgetPullTimes } from './freshness';

useLocalDb();
const client = useClientFixture();
const B = TEST_BRANCH;

beforeEach(async () => {
  resetConnectivityForTests();
  forgetPullTimes();
  await execute(`INSERT INTO products (id, description, internal_code, current_price_usd, tax_type) VALUES ('p', 'Producto p', 'P-1', 5, 'general')`);
  await execute(`INSERT INTO inventory_lots (id, product_id, branch_id, expiration_date, quantity_available) VALUES
    ('l2', 'p', ?, '2098-01-01', 4), ('l1', 'p', ?, '2097-01-01', 2)`, [B, B]);
  await upsertLocalPromotions([{ id: 'promo', name: 'Diez', type: 'percentage', value: 10, effectiveFrom: '2025-01-01T00:00:00Z',
    isActive: true, scopes: [{ id: 's', scopeType: 'product', scopeId: 'p' }] }]);
});
afterEach(() => vi.restoreAllMocks());

const shape = ([price, lots, offers]: Awaited<ReturnType<typeof counterPickReads>>) =>
  ({ price: price?.priceUsd ?? null, lots: lots.map((l) => [l.id, l.quantityAvailable]), offers: offers.map((o) => [o.promotionId, o.discountUsd]) });

describe('the pick after a scan', () => {
  test('offline: the scan answers as the reads would, until it no longer stands', async () => {
    setConnectivityOffline();
    const scan = await readCounterScan(' p-1 ', B);
    expect(scan?.product).toMatchObject({ id: 'p', name: 'Producto p' });
    const apart = shape(await counterPickReads('p', B, 3, 3, 5));
    expect(apart).toEqual({ price: 5, lots: [['l1', 2], ['l2', 4]], offers: [['promo', 1.5]] });
    expect(shape(await counterPickReads('p', B, 3, 3, 5, scan))).toEqual(apart);

    await execute(`UPDATE products SET current_price_usd = 9 WHERE id = 'p'`);
    expect(shape(await counterPickReads('p', B, 3, 3, 5, scan)).price).toBe(5);
    expect(shape(await counterPickReads('p', 'other-branch', 3, 3, 5, scan)).lots).toEqual([]);
    const later = Date.now() + SCAN_READ_STANDS_MS;
    vi.spyOn(Date, 'now').mockReturnValue(later);
    expect(shape(await counterPickReads('p', B, 3, 3, 5, scan)).price).toBe(9);
  });

  test('online with a local copy never pulled: the back end still gives the price and lots', async () => {
    await client.sim.control('POST', '/seed', {
      products: [{ id: 'p', sku: 'p', name: 'Producto p', activeIngredient: '', presentation: '', maker: '', barcodes: [], priceUsd: 7,
        taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true }],
      lots: [{ id: 'srv', productId: 'p', branchId: B, lotNumber: 'SRV', expiresOn: '2098-01-01', quantity: 30 }],
    });
    const scan = await readCounterScan('P-1', B);
    const reads = shape(await counterPickReads('p', B, 1, 1, 5, scan));
    expect(reads.price).toBe(7);
    expect(reads.lots).toEqual([['srv', 30]]);
    expect(reads.offers).toEqual([['promo', 0.5]]);
  });

  test('an unknown code reads nothing', async () => {
    expect(await readCounterScan('nada', B)).toBeNull();
  });
});

test('the scan book gives the standing scan of a product in its branch', async () => {
  setConnectivityOffline();
  const book = createScanBook();
  const scan = (await readCounterScan('P-1', B))!;
  book.keep(scan);
  expect(book.of('p', B)).toBe(scan);
  expect(book.of('p', 'other-branch')).toBeNull();
  expect(book.of('q', B)).toBeNull();
  vi.spyOn(Date, 'now').mockReturnValue(scan.readAt + SCAN_READ_STANDS_MS);
  expect(book.of('p', B)).toBeNull();
});
