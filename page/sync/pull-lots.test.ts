// The lots refresh against the back-end simulator on loopback, over a real pos.db: the
// cursor and its age, the fallback path, lots of unknown products, queued sales.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { leerMarca } from '../local-db/settings';
import { enqueuePendingTicket, markSynced } from '../local-db/sale-queue';
import { consumeLocalLotsFefo } from '../local-db/lots';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { bareSale } from '../model/testing/ticket-payloads';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { pullProducts } from './pull-products';
import { readStockLotsAhead, refreshStockLots } from './pull-lots';
import { getsOf, recordStatements, seedCatalogue, wireLot, wireProduct } from './testing/pull-fixture';

const fx = useClientFixture();
const db = useLocalDb();

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

const CHANGES = '/v1/inventory/stock-fefo/changes';
const lotQuantities = () => select<{ id: string; quantity_available: number }>('SELECT id, quantity_available FROM inventory_lots ORDER BY id');

async function catalogueOf(products: string[], lots: Record<string, unknown>[]): Promise<void> {
  await seedCatalogue(fx, { products: products.map((id) => wireProduct(id)), lots });
  await pullProducts(TEST_BRANCH, true);
}

describe('cursor', () => {
  test('asOf 12:00 is kept as 11:50 and sent as since within a day; a full pull a day old makes the next one full', async () => {
    await catalogueOf(['p-1'], [wireLot('l-1', 'p-1', 4)]);
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-01-01T12:00:30Z'));
    await fx.sim.arm({
      route: `GET ${CHANGES}`, status: 200, times: 1,
      body: { productIds: null, lots: [wireLot('l-1', 'p-1', 4)], asOf: '2025-01-01T12:00:00Z' },
    });
    expect(await refreshStockLots(TEST_BRANCH, { quien: 'prueba' })).toBe(1);
    expect(await leerMarca(`delta:lots:${TEST_BRANCH}`)).toBe('2025-01-01T11:50:00.000Z');
    expect(await leerMarca(`delta:lots:${TEST_BRANCH}:completa`)).toBe('2025-01-01T12:00:00.000Z');

    vi.setSystemTime(new Date('2025-01-02T11:59:00Z'));
    await refreshStockLots(TEST_BRANCH, { quien: 'prueba' });
    vi.setSystemTime(new Date('2025-01-02T12:00:01Z'));
    await refreshStockLots(TEST_BRANCH, { quien: 'prueba' });
    const sent = (await getsOf(fx, CHANGES)).map((q) => q.get('since'));
    expect(sent).toEqual([null, '2025-01-01T11:50:00.000Z', null]);
  });

  test('a forced refresh sends no cursor', async () => {
    await catalogueOf(['p-1'], [wireLot('l-1', 'p-1', 4)]);
    await refreshStockLots(TEST_BRANCH, { quien: 'prueba' });
    await refreshStockLots(TEST_BRANCH, { quien: 'prueba' });
    await refreshStockLots(TEST_BRANCH, { force: true, quien: 'prueba' });
    expect((await getsOf(fx, CHANGES)).map((q) => q.has('since'))).toEqual([false, true, false]);
  });
});

describe('answers', () => {
  test('a 404 on the changes path falls back to the whole stock list', async () => {
    await catalogueOf(['p-1'], [wireLot('l-1', 'p-1', 4), wireLot('l-2', 'p-1', 6)]);
    await fx.sim.arm({ route: `GET ${CHANGES}`, status: 404 });
    expect(await refreshStockLots(TEST_BRANCH, { quien: 'prueba' })).toBe(2);
    const [fallback] = await getsOf(fx, '/v1/inventory/stock-fefo');
    expect(Object.fromEntries(fallback ?? [])).toEqual({ branchId: TEST_BRANCH, sellableOnly: 'true' });
    expect(await lotQuantities()).toEqual([{ id: 'l-1', quantity_available: 4 }, { id: 'l-2', quantity_available: 6 }]);
  });

  test('lots of a product the till does not hold are left out and counted; the others are stored', async () => {
    await catalogueOf(['p-1'], [wireLot('l-1', 'p-1', 4), wireLot('l-9', 'p-desconocido', 8), wireLot('l-8', 'p-otro', 1)]);
    expect(await refreshStockLots(TEST_BRANCH, { quien: 'prueba' })).toBe(3);
    expect(await lotQuantities()).toEqual([{ id: 'l-1', quantity_available: 4 }]);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('[prueba] 2 lote(s) de productos que esta caja no tiene'));
  });

  test('2,500 lots go in two statements of one bound value each, their numbers and texts as sent', async () => {
    const lots = Array.from({ length: 2500 }, (_, i) => wireLot(`l-${String(i).padStart(4, '0')}`, 'p-1', i % 7, { salePrice: i === 0 ? '2.5' : null }));
    await catalogueOf(['p-1'], lots);
    const sent = recordStatements(db());
    expect(await refreshStockLots(TEST_BRANCH, { quien: 'prueba' })).toBe(2500);
    expect(sent.filter((s) => s.query.includes('INSERT OR REPLACE INTO inventory_lots')).map((s) => s.values.length)).toEqual([1, 1]);
    expect(await select('SELECT COUNT(*) AS n, SUM(quantity_available) AS units FROM inventory_lots')).toEqual([{ n: 2500, units: lots.reduce((a, l) => a + Number(l.quantityAvailable), 0) }]);
    expect(await select("SELECT id, product_id, branch_id, lot_number, expiration_date, quantity_available, sale_price, status, expiry_signal FROM inventory_lots WHERE id = 'l-0000'")).toEqual([
      { id: 'l-0000', product_id: 'p-1', branch_id: TEST_BRANCH, lot_number: 'L-l-0000', expiration_date: '2099-12-31', quantity_available: 0, sale_price: 2.5, status: 'available', expiry_signal: 'GREEN' },
    ]);
  });

  test('a change answer replaces the lots of the changed products only', async () => {
    await catalogueOf(['p-1', 'p-2'], [wireLot('l-1', 'p-1', 4), wireLot('l-2', 'p-2', 6)]);
    await refreshStockLots(TEST_BRANCH, { quien: 'prueba' });
    await fx.sim.arm({
      route: `GET ${CHANGES}`, status: 200, times: 1,
      body: { productIds: ['p-2'], lots: [wireLot('l-3', 'p-2', 9)], asOf: new Date().toISOString() },
    });
    await refreshStockLots(TEST_BRANCH, { quien: 'prueba' });
    expect(await lotQuantities()).toEqual([{ id: 'l-1', quantity_available: 4 }, { id: 'l-3', quantity_available: 9 }]);
  });
});

describe('queued sales', () => {
  test('a queued sale of 3 over a fresh lot of 10 leaves 7, and only once however often the lots come', async () => {
    await catalogueOf(['p-1'], [wireLot('l-1', 'p-1', 10)]);
    await enqueuePendingTicket({
      clientUuid: 'v-1', cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null,
      exchangeRateUsdBs: 36.5, payload: bareSale('v-1', { items: [{ productId: 'p-1', quantity: 3 }] }),
    });
    await refreshStockLots(TEST_BRANCH, { quien: 'prueba' });
    expect(await lotQuantities()).toEqual([{ id: 'l-1', quantity_available: 7 }]);
    await refreshStockLots(TEST_BRANCH, { quien: 'prueba' });
    await refreshStockLots(TEST_BRANCH, { force: true, quien: 'prueba' });
    expect(await lotQuantities()).toEqual([{ id: 'l-1', quantity_available: 7 }]);
    expect(console.info).toHaveBeenCalledWith('[prueba] 1 línea(s) en cola descontadas de la foto de stock.');
  });
});

describe('single flight', () => {
  test('a call during a refresh gets that refresh; a forced one runs after it', async () => {
    await catalogueOf(['p-1'], [wireLot('l-1', 'p-1', 4)]);
    const first = refreshStockLots(TEST_BRANCH, { quien: 'a' });
    const joined = refreshStockLots(TEST_BRANCH, { quien: 'b' });
    const forced = refreshStockLots(TEST_BRANCH, { force: true, quien: 'c' });
    expect(joined).toBe(first);
    expect(await Promise.all([first, joined, forced])).toEqual([1, 1, 1]);
    expect((await getsOf(fx, CHANGES)).map((q) => q.has('since'))).toEqual([false, false]);
  });
});

describe('an answer read ahead', () => {
  const seededProductsOnly = async (lots: Record<string, unknown>[]) => {
    await seedCatalogue(fx, { products: [wireProduct('p-1'), wireProduct('p-2')], lots });
  };

  test('read before the products are stored, it stores every lot once they are, without asking again', async () => {
    await seededProductsOnly([wireLot('l-1', 'p-1', 4), wireLot('l-2', 'p-2', 6), wireLot('l-3', 'p-2', 1)]);
    const ahead = readStockLotsAhead(TEST_BRANCH, { force: true, quien: 'prueba' });
    await pullProducts(TEST_BRANCH, true);
    expect(await refreshStockLots(TEST_BRANCH, { force: true, quien: 'prueba', ahead })).toBe(3);
    expect(await lotQuantities()).toEqual([
      { id: 'l-1', quantity_available: 4 }, { id: 'l-2', quantity_available: 6 }, { id: 'l-3', quantity_available: 1 },
    ]);
    expect(await getsOf(fx, CHANGES)).toHaveLength(1);
  });

  test('a read ahead that failed is read again by the refresh', async () => {
    await seededProductsOnly([wireLot('l-1', 'p-1', 4)]);
    await fx.sim.arm({ route: `GET ${CHANGES}`, status: 500, times: 1 });
    const ahead = readStockLotsAhead(TEST_BRANCH, { force: true, quien: 'prueba' });
    await pullProducts(TEST_BRANCH, true);
    expect(await refreshStockLots(TEST_BRANCH, { force: true, quien: 'prueba', ahead })).toBe(1);
    expect(await lotQuantities()).toEqual([{ id: 'l-1', quantity_available: 4 }]);
    expect(await getsOf(fx, CHANGES)).toHaveLength(2);
  });

  const sale = { clientUuid: 'v-1', cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, customerId: null,
    exchangeRateUsdBs: 36.5, payload: bareSale('v-1', { items: [{ productId: 'p-1', quantity: 3 }] }) };
  test.each([
    { meanwhile: 'a sale takes units from a lot here', act: () => consumeLocalLotsFefo('p-1', TEST_BRANCH, 1), why: 'la caja movió lotes' },
    { meanwhile: 'a waiting sale goes up', act: () => markSynced('v-1'), why: 'una venta en cola subió' },
  ])('is read again when $meanwhile after it was read, and the newer answer is stored', async ({ act, why }) => {
    await catalogueOf(['p-1'], [wireLot('l-1', 'p-1', 10)]);
    await refreshStockLots(TEST_BRANCH, { force: true, quien: 'prueba' });
    await enqueuePendingTicket(sale);
    const older = { productIds: null, lots: [wireLot('l-1', 'p-1', 10)], asOf: new Date().toISOString() };
    await fx.sim.arm({ route: `GET ${CHANGES}`, status: 200, times: 1, body: older });
    const ahead = readStockLotsAhead(TEST_BRANCH, { force: true, quien: 'prueba' });
    await ahead.answer;
    await act();
    await fx.sim.arm({ route: `GET ${CHANGES}`, status: 200, times: 1, body: { ...older, lots: [wireLot('l-1', 'p-1', 6)] } });
    await refreshStockLots(TEST_BRANCH, { force: true, quien: 'prueba', ahead });
    const stillQueued = why.startsWith('la caja') ? 3 : 0;
    expect(await lotQuantities()).toEqual([{ id: 'l-1', quantity_available: 6 - stillQueued }]);
    expect(console.info).toHaveBeenCalledWith(expect.stringContaining(`[prueba] los lotes leídos por adelantado se vuelven a pedir: ${why}`));
  });
});
