// Catalogue reads, FEFO lot plans and scheduled prices over real SQLite.
import { describe, expect, test, vi } from 'vitest';
import { execute, select } from './db';
import { findLocalAlternatives, findLocalProductByBarcode, findLocalProductsByIds, parseLocationsText, searchLocalProducts } from './catalogue';
import { applyLotPlan, consumeLocalLotsFefo, findLocalLotsFefo, planLocalSaleLots } from './lots';
import { aplicarPreciosQueEntraronEnVigencia, guardarPreciosProgramados } from './scheduled-prices';
import { buildSearchText } from './search-text';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

interface P { id: string; description: string; price?: number | null; type?: string | null; code?: string; atc?: string; ingredients?: string; uses?: string; recipe?: 1 | 0 }
async function product(p: P) {
  await execute(
    `INSERT INTO products (id, description, internal_code, current_price_usd, product_type, atc_code, active_ingredients,
       therapeutic_uses, requires_recipe, search_text, total_stock) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 999)`,
    [p.id, p.description, p.code ?? null, p.price === undefined ? 5 : p.price, p.type ?? null, p.atc ?? null,
      p.ingredients ?? null, p.uses ?? null, p.recipe ?? 0, buildSearchText([p.description, p.code])],
  );
}
async function lot(id: string, productId: string, qty: number, expires: string | null, branch = 'b1') {
  await execute('INSERT INTO inventory_lots (id, product_id, branch_id, expiration_date, quantity_available) VALUES (?, ?, ?, ?, ?)',
    [id, productId, branch, expires, qty]);
}
const qtyOf = async (id: string) =>
  (await select<{ q: number }>('SELECT quantity_available AS q FROM inventory_lots WHERE id = ?', [id]))[0]?.q;

// 2025-03-10 22:00 in Caracas is already 03-11 in UTC.
const LATE_EVENING = new Date('2025-03-11T02:00:00Z');

describe('FEFO lot plan', () => {
  test('2.5 units over lots of 1 (earlier expiry) and 3 plan [1, 1.5] and one statement subtracts them', async () => {
    await product({ id: 'amox', description: 'Amoxicilina' });
    await lot('late', 'amox', 3, '2091-01-01');
    await lot('early', 'amox', 1, '2090-06-01');
    const plan = await planLocalSaleLots([{ productId: 'amox', quantity: 2 }, { productId: 'amox', quantity: 0.5 }], 'b1');
    expect(plan).toEqual([{ lotId: 'early', productId: 'amox', quantity: 1 }, { lotId: 'late', productId: 'amox', quantity: 1.5 }]);
    await applyLotPlan(plan);
    expect([await qtyOf('early'), await qtyOf('late')]).toEqual([0, 1.5]);
  });

  test.each([
    { name: 'a shortfall of 0.0005 is ignored', want: 1.0005, options: {}, authorised: false, error: null, warns: false },
    { name: 'a shortfall of 0.002 refuses the sale', want: 1.002, options: {}, authorised: false,
      error: 'Sin stock suficiente de «Losartán»: faltan 0.002 unidades en esta sucursal.', warns: false },
    { name: 'an authorised line proceeds with a warning', want: 1.002, options: {}, authorised: true, error: null, warns: true },
    { name: 'allowShortfall proceeds with a warning', want: 3, options: { allowShortfall: true }, authorised: false, error: null, warns: true },
  ])('$name', async ({ want, options, authorised, error, warns }) => {
    await product({ id: 'los', description: 'Losartán' });
    await lot('l1', 'los', 1, null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const planning = planLocalSaleLots([{ productId: 'los', quantity: want, quantityAuthorizedByUserId: authorised ? 'sup' : null }], 'b1', options);
    if (error) {
      await expect(planning).rejects.toThrow(error);
      expect(await qtyOf('l1')).toBe(1);
    } else {
      expect(await planning).toEqual([{ lotId: 'l1', productId: 'los', quantity: 1 }]);
    }
    expect(warn.mock.calls.some(([m]) => String(m).startsWith('[stock] se despacharon'))).toBe(warns);
    warn.mockRestore();
  });

  test('a service plans nothing even with no lot; a missing product is named generically', async () => {
    await product({ id: 'svc', description: 'Toma de tensión', type: 'service' });
    expect(await planLocalSaleLots([{ productId: 'svc', quantity: 4 }], 'b1')).toEqual([]);
    await expect(planLocalSaleLots([{ productId: 'ghost', quantity: 1 }], 'b1'))
      .rejects.toThrow('Sin stock suficiente de «un producto de la venta»: faltan 1 unidades en esta sucursal.');
  });

  test('expiry is a Caracas date: sellable all of its day, never after; expired stock still counts in searches', async () => {
    await product({ id: 'ibu', description: 'Ibuprofeno' });
    await lot('yesterday', 'ibu', 5, '2025-03-09');
    await lot('today', 'ibu', 2, '2025-03-10');
    await lot('other-branch', 'ibu', 7, '2090-12-01', 'b2');
    expect((await findLocalLotsFefo('ibu', 'b1', LATE_EVENING)).map((l) => l.id)).toEqual(['today']);
    await expect(consumeLocalLotsFefo('ibu', 'b1', 3, LATE_EVENING)).rejects.toThrow('Sin stock suficiente: faltan 1 unidades en esta sucursal.');
    expect(await qtyOf('today')).toBe(2);
    expect(await consumeLocalLotsFefo('ibu', 'b1', 2, LATE_EVENING)).toEqual([{ lotId: 'today', productId: 'ibu', quantity: 2 }]);
    const { data } = await searchLocalProducts('ibu', 'b1');
    expect(data[0]).toMatchObject({ id: 'ibu', total_stock: 5, stock_other_branches: 7 });
  });
});

describe('search and look-up', () => {
  test('accent-free search finds the accented name; in-stock first, then prefix matches; total counts all', async () => {
    await product({ id: 'a', description: 'Ácido clavulánico genérico' });
    await product({ id: 'b', description: 'Amoxicilina + CLAVULÁNICO' });
    await product({ id: 'c', description: 'CLAVULÁNICO jarabe' });
    await product({ id: 'd', description: 'Zzz clavulanico con stock' });
    await lot('l', 'd', 4, null);
    const result = await searchLocalProducts('clavulanico', 'b1', 3);
    expect(result.data.map((r) => r.id)).toEqual(['d', 'c', 'b']);
    expect(result.total).toBe(4);
    // The computed stock, not the pull's stored 999.
    expect(result.data.map((r) => r.total_stock)).toEqual([4, 0, 0]);
  });

  // Typed text of 3+ characters takes its candidates from the trigram index kept by
  // triggers; wildcards and shorter text scan. Either way the LIKE conditions decide.
  test.each([
    { query: 'ibuprofen', ids: ['renamed'] },
    { query: 'ibu', ids: ['renamed'] },
    { query: 'iB', ids: ['renamed'] },
    { query: 'aspirina', ids: [] },
    { query: 'nuevo nom', ids: ['replaced'] },
    { query: 'viejo', ids: [] },
    { query: 'borrado', ids: [] },
    { query: 'sin texto', ids: ['raw'] },
    { query: '4471', ids: [] },
    { query: '759999', ids: ['bar'] },
    { query: '7594447', ids: [] },
    { query: 'cod%x', ids: ['wild'] },
    { query: 'codig_ x', ids: ['wild'] },
    { query: '"', ids: ['quote'] },
  ])('search "$query" after renames, replacements and deletions finds $ids', async ({ query, ids }) => {
    await product({ id: 'renamed', description: 'Aspirina 500' });
    await execute("UPDATE products SET description = 'Ibuprofeno 400', search_text = ? WHERE id = 'renamed'", [buildSearchText(['Ibuprofeno 400'])]);
    await product({ id: 'replaced', description: 'Viejo nombre' });
    await execute(`INSERT OR REPLACE INTO products (id, description, search_text) VALUES ('replaced', 'Nuevo nombre', ?)`,
      [buildSearchText(['Nuevo nombre'])]);
    await product({ id: 'gone', description: 'Borrado' });
    await execute("DELETE FROM products WHERE id = 'gone'");
    await execute("INSERT INTO products (id, description, search_text) VALUES ('raw', 'Sin texto de búsqueda', NULL)");
    await product({ id: 'bar', description: 'Gasas' });
    await execute("INSERT INTO product_barcodes (id, product_id, barcode) VALUES ('g', 'bar', '759444712'), ('h', 'bar', '111')");
    await execute("UPDATE product_barcodes SET barcode = '759999' WHERE id = 'h'");
    await execute("DELETE FROM product_barcodes WHERE id = 'g'");
    await product({ id: 'wild', description: 'Codigo xl' });
    await product({ id: 'quote', description: 'Crema 2" tubo' });
    expect((await searchLocalProducts(query, 'b1')).data.map((r) => r.id).sort()).toEqual(ids);
  });

  test('a common prefix: total counts every match, the limit keeps the ranked head, ties in stored order', async () => {
    for (let i = 0; i < 40; i++) await product({ id: `m${i}`, description: i % 2 ? 'Amoxicilina igual' : `Amoxicilina ${String(i).padStart(2, '0')}` });
    await product({ id: 'mid', description: 'Con amoxicilina dentro' });
    await lot('l', 'mid', 1, null);
    await lot('lb2', 'm3', 1, null, 'b2');
    const first = await searchLocalProducts('amo', 'b1', 5);
    expect(first.total).toBe(41);
    expect(first.data.map((r) => r.id)).toEqual(['mid', 'm0', 'm2', 'm4', 'm6']);
    const ties = await searchLocalProducts('amo', 'b1', 30);
    expect(ties.data.slice(21).map((r) => r.id)).toEqual(['m1', 'm3', 'm5', 'm7', 'm9', 'm11', 'm13', 'm15', 'm17']);
    expect(ties.data.find((r) => r.id === 'm3')).toMatchObject({ total_stock: 0, stock_other_branches: 1 });
  });

  test('an empty search lists only priced products in stock or services', async () => {
    await product({ id: 'stock', description: 'B con stock' });
    await product({ id: 'svc', description: 'A servicio', type: 'service' });
    await product({ id: 'nostock', description: 'C sin stock' });
    await product({ id: 'noprice', description: 'D sin precio', price: null });
    await lot('l1', 'stock', 1, null);
    await lot('l2', 'noprice', 1, null);
    expect((await searchLocalProducts('  ', 'b1')).data.map((r) => r.id)).toEqual(['svc', 'stock']);
  });

  test('barcode or internal code in any letter case; barcodes primary first; locations parsed', async () => {
    await product({ id: 'p1', description: 'Loratadina', code: 'LOR-10' });
    await execute(`INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES
      ('x1', 'p1', '7591', 0), ('x2', 'p1', '7592', 1)`);
    await execute(`INSERT INTO product_locations (product_id, branch_id, codes, habitual) VALUES ('p1', 'b1', 'A1,B2', 'A1')`);
    expect((await findLocalProductByBarcode('lor-10'))?.id).toBe('p1');
    const row = await findLocalProductByBarcode('7591', 'b1');
    expect(row).toMatchObject({ id: 'p1', barcodes_csv: '7592,7591', ubicaciones: 'A1;A1,B2' });
    expect(parseLocationsText(row?.ubicaciones)).toEqual({ habitual: 'A1', codigos: ['A1', 'B2'] });
    expect(parseLocationsText('C3, ,D4')).toEqual({ habitual: null, codigos: ['C3', 'D4'] });
    expect(await findLocalProductByBarcode('nada')).toBeNull();
    expect((await findLocalProductsByIds(['p1', 'zz'])).map((r) => r.id)).toEqual(['p1']);
    // A barcode beats another product's internal code of the same text; inactive products never answer.
    await product({ id: 'p2', description: 'Otro', code: '7591' });
    expect((await findLocalProductByBarcode('7591'))?.id).toBe('p1');
    await execute("UPDATE products SET is_active = 0 WHERE id = 'p1'");
    expect((await findLocalProductByBarcode('7591'))?.id).toBe('p2');
  });

  test('alternatives: same ingredient before same use, cheapest first; never by use for a prescription product', async () => {
    const uses = 'Hipertensión | Cardiología';
    await product({ id: 'orig', description: 'Losartán marca', atc: 'C09CA01', ingredients: 'LOSARTAN', uses });
    await product({ id: 'gen-cheap', description: 'Losartán gen', price: 2, atc: 'C09CA01' });
    await product({ id: 'gen-dear', description: 'Losartán otro', price: 4, ingredients: 'LOSARTAN' });
    await product({ id: 'use', description: 'Valsartán', price: 1, uses: 'Hipertensión arterial' });
    await product({ id: 'nostock', description: 'Sin stock', price: 1, atc: 'C09CA01' });
    for (const id of ['gen-cheap', 'gen-dear', 'use']) await lot(`l-${id}`, id, 1, null);
    const found = await findLocalAlternatives('orig', 'b1');
    expect(found.map((r) => [r.id, r.match_type])).toEqual([['gen-cheap', 'ingredient'], ['gen-dear', 'ingredient'], ['use', 'therapeutic']]);
    await execute("UPDATE products SET requires_recipe = 1 WHERE id = 'orig'");
    expect((await findLocalAlternatives('orig', 'b1')).map((r) => r.id)).toEqual(['gen-cheap', 'gen-dear']);
  });
});

describe('scheduled prices', () => {
  test('due prices apply once (N then 0); a future price stays; zones are compared as instants', async () => {
    await product({ id: 'p1', description: 'Uno', price: 1 });
    await product({ id: 'p2', description: 'Dos', price: 1 });
    const at = new Date('2025-03-10T12:00:00Z');
    await guardarPreciosProgramados(['p1', 'p2'], [
      { productId: 'p1', desde: '2025-03-10T07:00:00-04:00', priceUsd: 2 }, // 11:00 UTC: due
      { productId: 'p1', desde: '2025-03-09T00:00:00Z', priceUsd: 1.5 },
      // 08:30 in Caracas is 12:30 UTC: as text "2025-03-10T08:30" sorts before the instant, yet it is not due.
      { productId: 'p2', desde: '2025-03-10T08:30:00-04:00', priceUsd: 9 },
    ]);
    expect(await aplicarPreciosQueEntraronEnVigencia(at)).toBe(1);
    expect(await aplicarPreciosQueEntraronEnVigencia(at)).toBe(0);
    const prices = await select<{ id: string; current_price_usd: number }>('SELECT id, current_price_usd FROM products ORDER BY id');
    expect(prices.map((p) => p.current_price_usd)).toEqual([2, 1]);
    expect(await select('SELECT product_id, effective_from FROM scheduled_prices'))
      .toEqual([{ product_id: 'p2', effective_from: '2025-03-10T12:30:00.000Z' }]);
  });

  test('replacing keeps the other products\' prices and refuses a bad date before writing', async () => {
    await guardarPreciosProgramados(['p1', 'p2'], [
      { productId: 'p1', desde: '2030-01-01T00:00:00Z', priceUsd: 1 },
      { productId: 'p2', desde: '2030-01-01T00:00:00Z', priceUsd: 2 },
    ]);
    await guardarPreciosProgramados(['p1'], [{ productId: 'p1', desde: '2031-01-01T00:00:00Z', priceUsd: 3 }]);
    await expect(guardarPreciosProgramados(['p2'], [{ productId: 'p2', desde: 'mañana', priceUsd: 3 }])).rejects.toThrow('Fecha no válida');
    expect(await select('SELECT product_id, price_usd FROM scheduled_prices ORDER BY product_id'))
      .toEqual([{ product_id: 'p1', price_usd: 3 }, { product_id: 'p2', price_usd: 2 }]);
  });
});
