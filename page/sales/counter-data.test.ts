// The counter's data over real SQLite with the real migrations and the back-end simulator
// on loopback: when the local copy answers alone, when the back end is asked, and the
// plans, prices, promotions and store credit that come out.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { findLocalProductsByIds } from '../local-db/catalogue';
import { execute } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { resetConnectivityForTests, setConnectivityOffline } from '../sync/connectivity';
import type { SeedLot, SeedProduct } from '../../simulators/backend/state';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { clinicalProfile, storeCreditBalance } from './counter-customers';
import { potenciadosDeLaSucursal } from './counter-queries';
import { findLotsForProduct, findStockInOtherBranches, lotesAEntregar } from './counter-lots';
import { applyPricingToProduct, priceWithProductTax, resolveEffectivePrice } from './counter-prices';
import { resolveApplicablePromotions } from './counter-promotions';
import { toCartProduct } from './cart-product';
import { forgetPullTimes } from './freshness';

useLocalDb();
const client = useClientFixture();

beforeEach(() => {
  resetConnectivityForTests();
  forgetPullTimes();
});

const B = TEST_BRANCH;

async function localProduct(id: string, price: number | null = 5, taxType = 'general') {
  await execute('INSERT INTO products (id, description, current_price_usd, tax_type) VALUES (?, ?, ?, ?)', [id, `Producto ${id}`, price, taxType]);
}
async function localLot(id: string, productId: string, quantity: number, expires: string | null, lotNumber: string | null = null) {
  await execute('INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date, quantity_available) VALUES (?, ?, ?, ?, ?, ?)',
    [id, productId, B, lotNumber, expires, quantity]);
}
/** Marks a pulled set as pulled `ageMs` ago. */
async function pulled(set: string, ageMs = 0) {
  await execute('INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at) VALUES (?, ?)', [set, new Date(Date.now() - ageMs).toISOString()]);
}

const seedProduct = (id: string, priceUsd: number): SeedProduct => ({
  id, sku: id, name: `Producto ${id}`, activeIngredient: '', presentation: '', maker: '', barcodes: [],
  priceUsd, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
});
const seedLot = (id: string, productId: string, quantity: number, branchId = B): SeedLot =>
  ({ id, productId, branchId, lotNumber: id.toUpperCase(), expiresOn: '2098-01-01', quantity });

async function serverCatalogue(products: SeedProduct[], lots: SeedLot[] = []) {
  await client.sim.control('POST', '/seed', { products, lots });
}
const asked = async (path: string) => (await client.sim.requests()).filter((r) => r.path === path).length;

describe('lot plan', () => {
  test('5 units over lots of 2 and 2 take both and leave 1 missing; the placeholder expiry shows no date', async () => {
    await localProduct('p');
    await localLot('l1', 'p', 2, '2098-05-31T00:00:00Z', ' A-1 ');
    await localLot('l2', 'p', 2, '2099-12-31', null);
    await localLot('empty', 'p', 0, '2097-01-01', 'VACIO');
    expect(await lotesAEntregar([{ productId: 'p', quantity: 5 }], B)).toEqual({
      p: { lotes: [{ lote: 'A-1', vence: '2098-05-31', cantidad: 2 }, { lote: 'Sin número', vence: null, cantidad: 2 }], falta: 1 },
    });
  });

  test('a covered quantity stops at the lot that covers it, in 3 decimals, and two lines of one product add up', async () => {
    await localProduct('p');
    await localLot('l1', 'p', 1.25, '2098-01-01', 'A');
    await localLot('l2', 'p', 5, '2098-02-01', 'B');
    await localLot('l3', 'p', 5, '2098-03-01', 'C');
    expect(await lotesAEntregar([{ productId: 'p', quantity: 1.5 }, { productId: 'p', quantity: 0.7514 }], B)).toEqual({
      p: { lotes: [{ lote: 'A', vence: '2098-01-01', cantidad: 1.25 }, { lote: 'B', vence: '2098-02-01', cantidad: 1.001 }], falta: 0 },
    });
  });
});

describe('lots of a product: local or back end', () => {
  test.each([
    { name: '10 over fresh local lots of 14 asks the back end (14 < 10 + 10)', local: [8, 6], age: 0, quantity: 10, asks: true },
    { name: '10 over fresh local lots of 20 answers locally', local: [12, 8], age: 0, quantity: 10, asks: false },
    { name: '2 over fresh lots of 7 answers locally (margin of 5)', local: [7], age: 0, quantity: 2, asks: false },
    { name: '2 over fresh lots of 6 asks (6 < 2 + 5)', local: [6], age: 0, quantity: 2, asks: true },
    { name: 'lots pulled 3 minutes ago are not fresh', local: [100], age: 180_000, quantity: 1, asks: true },
    { name: 'without a quantity the back end is asked', local: [100], age: 0, quantity: undefined, asks: true },
  ])('$name', async ({ local, age, quantity, asks }) => {
    await localProduct('p');
    for (const [i, q] of local.entries()) await localLot(`l${i}`, 'p', q, `2098-0${i + 1}-01`);
    await pulled('inventory_lots', age);
    await serverCatalogue([seedProduct('p', 5)], [seedLot('srv', 'p', 30)]);
    const lots = await findLotsForProduct('p', B, quantity);
    expect(await asked('/v1/inventory/stock-fefo')).toBe(asks ? 1 : 0);
    expect(lots.map((l) => l.id)).toEqual(asks ? ['srv'] : local.map((_, i) => `l${i}`));
  });

  test('offline reads only the local lots; a failing back end falls back to them', async () => {
    await localProduct('p');
    await localLot('l0', 'p', 3, '2098-01-01', 'L0');
    setConnectivityOffline();
    expect((await findLotsForProduct('p', B, 1)).map((l) => [l.id, l.lotNumber, l.expirySignal])).toEqual([['l0', 'L0', 'GREEN']]);
    expect(await findLotsForProduct('p', null, 1)).toEqual([]);
    expect(await asked('/v1/inventory/stock-fefo')).toBe(0);
    resetConnectivityForTests();
    await client.sim.arm({ route: 'GET /v1/inventory/stock-fefo', status: 500 });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect((await findLotsForProduct('p', B, 1)).map((l) => l.id)).toEqual(['l0']);
    warn.mockRestore();
  });

  test('stock in other branches: named from the local list, above 0, largest first', async () => {
    await execute(`INSERT INTO local_branches (id, name) VALUES ('b-2', 'Sucursal Norte')`);
    await serverCatalogue([seedProduct('p', 5)], [
      seedLot('a', 'p', 4, 'b-2'), seedLot('b', 'p', 9, 'b-3'), seedLot('c', 'p', 0, 'b-4'), seedLot('d', 'p', 2, 'b-2')]);
    expect(await findStockInOtherBranches('p')).toEqual([
      { branchId: 'b-3', branchName: 'Sucursal', quantity: 9 }, { branchId: 'b-2', branchName: 'Sucursal Norte', quantity: 6 }]);
  });
});

describe('effective price', () => {
  test.each([
    { name: 'fresh products answer with the local price', age: 0, offline: false, local: 4, want: 4, asks: false },
    { name: 'fresh products without a local price ask the back end', age: 0, offline: false, local: null, want: 9, asks: true },
    { name: 'stale products ask the back end', age: 180_000, offline: false, local: 4, want: 9, asks: true },
    { name: 'offline answers locally even when stale', age: 999_999, offline: true, local: 4, want: 4, asks: false },
  ])('$name', async ({ age, offline, local, want, asks }) => {
    await localProduct('p', local);
    await pulled('products', age);
    await serverCatalogue([seedProduct('p', 9)]);
    if (offline) setConnectivityOffline();
    expect((await resolveEffectivePrice('p', B))?.priceUsd).toBe(want);
    expect(await asked('/v1/prices/effective')).toBe(asks ? 1 : 0);
  });

  test('a due scheduled price becomes the local price; a failing back end falls back to it', async () => {
    await localProduct('p', 4, 'exento');
    await execute(`INSERT INTO scheduled_prices (product_id, effective_from, price_usd) VALUES ('p', '2020-01-01T00:00:00.000Z', 6)`);
    await client.sim.arm({ route: 'GET /v1/prices/effective', status: 503 });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const price = await resolveEffectivePrice('p', B);
    warn.mockRestore();
    expect(price).toMatchObject({ productId: 'p', priceUsd: 6, source: 'global', priceId: 'p', taxType: 'exento', branchId: B });
    expect(await priceWithProductTax('p', price)).toEqual({ priceUsd: 6, vatRate: 0 });
    expect(await priceWithProductTax('p', { priceUsd: 6, taxType: 'general' })).toEqual({ priceUsd: 6, vatRate: 0.16 });
    expect(await priceWithProductTax('p', { priceUsd: 0 })).toBeNull();
    expect(await priceWithProductTax('absent', { priceUsd: 2 })).toEqual({ priceUsd: 2 });
  });

  test('the priced record: resolved price, stock of unexpired lots, promotion share at most 1', async () => {
    await localProduct('p', 5);
    const [row] = await findLocalProductsByIds(['p'], B);
    const base = toCartProduct(row!);
    const lots = [{ status: 'available', quantityAvailable: 3 }, { status: 'EXPIRED', quantityAvailable: 50 }, { status: 'available', quantityAvailable: 1.5 }];
    expect(applyPricingToProduct(base, { priceUsd: '4.5' }, { applicable: true, discountUsd: 1, grossTotalUsd: 4 }, lots))
      .toMatchObject({ price: 4.5, stock: 4.5, discount: 0.25 });
    expect(applyPricingToProduct(base, { priceUsd: 'x' }, { applicable: true, discountUsd: 9, grossTotalUsd: 4 }, []))
      .toMatchObject({ price: 5, stock: 0, discount: 1 });
    expect(applyPricingToProduct(base, null, { applicable: false, discountUsd: 1, grossTotalUsd: 4 }, [])).not.toHaveProperty('discount');
    expect(applyPricingToProduct({ ...base, esServicio: true, stock: 1_000_000 }, null, null, []).stock).toBe(1_000_000);
  });
});

describe('applicable promotions', () => {
  test.each([
    { name: 'none locally and stale promotions: the back end answers', age: 720_000, asks: true, count: 1 },
    { name: 'none locally but fresh promotions: nothing, without asking', age: 0, asks: false, count: 0 },
  ])('$name', async ({ age, asks, count }) => {
    await localProduct('p3');
    await pulled('promotions', age);
    const found = await resolveApplicablePromotions({ productId: 'p3', branchId: B, quantity: 2, priceUsd: 5 });
    expect(found).toHaveLength(count);
    expect(await asked('/v1/promotions/applicable')).toBe(asks ? 1 : 0);
  });

  test('a failing back end gives no promotions', async () => {
    await client.sim.arm({ route: 'GET /v1/promotions/applicable', status: 500 });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await resolveApplicablePromotions({ productId: 'p3', quantity: 1, priceUsd: 5 })).toEqual([]);
    warn.mockRestore();
  });
});

describe('store credit', () => {
  let n = 0;
  async function queued(customer: string, payload: unknown, type = 'sale') {
    await execute(`INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, customer_id, exchange_rate_usd_bs,
        payload_json, type, sync_status) VALUES (?, 's', 't', 'b', ?, 40, ?, ?, 'pending')`, [`q${++n}`, customer, JSON.stringify(payload), type]);
  }

  test.each([
    { name: 'server 3 less 5 used not uploaded is 0, never below', customer: 'c-demo-2', used: 5, issued: 0, want: 0 },
    { name: 'server 12.5 plus 1.255 issued less 2 used', customer: 'c-demo-1', used: 2, issued: 1.255, want: 11.76 },
  ])('$name', async ({ customer, used, issued, want }) => {
    await queued(customer, { payments: [{ paymentMethod: 'CREDITO_FAVOR', amountUsd: used }] });
    if (issued) await queued(customer, { refunds: [{ paymentMethod: 'CREDITO_FAVOR', amountUsd: -issued }] }, 'return');
    expect(await storeCreditBalance(customer)).toBe(want);
  });

  test('an unreachable back end uses the stored customer; a refusal is the failure', async () => {
    await execute(`INSERT INTO customers (id, full_name, store_credit_usd) VALUES ('c-9', 'Cliente', 7)`);
    await queued('c-9', { payments: [{ paymentMethod: 'CREDITO_FAVOR', amountUsd: 2 }] });
    await client.sim.arm({ route: 'GET /v1/store-credit/balance', status: 503, times: 1 });
    expect(await storeCreditBalance('c-9')).toBe(5);
    await client.sim.arm({ route: 'GET /v1/store-credit/balance', status: 403, body: { message: 'Forbidden' } });
    await expect(storeCreditBalance('c-9')).rejects.toThrow();
  });
});

describe('boosted products and the clinical profile', () => {
  test('the boosted list is kept per branch and answered from storage when the back end fails', async () => {
    await serverCatalogue([seedProduct('p1', 1), seedProduct('p2', 2), seedProduct('p3', 3), seedProduct('p4', 4)]);
    expect(Object.keys(await potenciadosDeLaSucursal(B))).toEqual(['p1', 'p2', 'p3']);
    await client.sim.arm({ route: 'GET /v1/inventory/potenciados', status: 500 });
    expect(Object.keys(await potenciadosDeLaSucursal(B))).toEqual(['p1', 'p2', 'p3']);
    expect(await potenciadosDeLaSucursal('another-branch')).toEqual({});
    localStorage.setItem(`pos.potenciados.${B}`, '{roto');
    expect(await potenciadosDeLaSucursal(B)).toEqual({});
  });

  test('the back end\'s profile; the local one when unreachable; a refusal or no local data fails', async () => {
    expect(await clinicalProfile('c-demo-1')).toMatchObject({ alerts: ['Alergias: Penicilina', 'Condiciones: Hipertensión'] });
    await execute(`INSERT INTO customers (id, full_name, allergies) VALUES ('c-9', 'Cliente Local', 'Sulfas')`);
    await client.sim.arm({ route: 'GET /v1/customers/:id/clinical-profile', status: 502, times: 2 });
    expect(await clinicalProfile('c-9')).toMatchObject({ offline: true, alerts: ['Alergias: Sulfas'] });
    await expect(clinicalProfile('nobody')).rejects.toThrow();
    await expect(clinicalProfile('c-9')).rejects.toThrow();
  });
});
