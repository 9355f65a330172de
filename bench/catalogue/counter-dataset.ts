// A branch's catalogue as the till holds it after a full pull: 100,000 products with one
// or two barcodes each, some scheduled prices (due and future) and 150,000 lots, from a
// fixed seed, and a chain's promotions (3,000, about 23,000 scopes). `counterCatalogue()`
// yields the records (for a simulator or a pull); `writeCounterCatalogue()` writes them
// into a migrated pos.db in one transaction; `writeCounterDatabase()` makes that pos.db.
import Database from 'better-sqlite3';
import { join } from 'node:path';
import { createNodeSql } from '../../page/local-db/testing/node-sql';
import { buildSearchText } from '../../page/local-db/search-text';
import { prng } from '../../tools/prng';

export const COUNTER_PRODUCTS = 100_000;
export const COUNTER_LOTS = 150_000;
export const COUNTER_BRANCH = 'suc-1';
const OTHER_BRANCH = 'suc-2';
/** One product in this many has scheduled prices: one already due, one in the future. */
const SCHEDULED_EVERY = 20;

const INGREDIENTS = ['AMOXICILINA', 'IBUPROFENO', 'PARACETAMOL', 'LOSARTÁN', 'METFORMINA', 'OMEPRAZOL', 'ATORVASTATINA',
  'LORATADINA', 'DICLOFENACO', 'AZITROMICINA', 'ENALAPRIL', 'AMLODIPINO', 'SALBUTAMOL', 'PREDNISONA', 'LEVOTIROXINA'];
const FORMS = ['TABLETAS', 'CÁPSULAS', 'SUSPENSIÓN', 'JARABE', 'GOTAS', 'CREMA'];
const USES = ['ANALGÉSICO', 'ANTIBIÓTICO', 'ANTIHIPERTENSIVO', 'ANTIHISTAMÍNICO', 'ANTIDIABÉTICO'];

export interface CounterProductRecord {
  id: string; ean: string; internalCode: string; description: string; shortName: string; categoryId: string;
  brandName: string; brandId: string; presentation: string; taxType: 'exempt' | 'general'; priceUsd: number; unitOfMeasure: string;
  isActive: boolean; isChronicUse: boolean; activeIngredients: string; therapeuticUses: string; atcCode: string;
  /** The first is the primary. */
  barcodes: string[];
}
export interface CounterLotRecord {
  id: string; productId: string; branchId: string; lotNumber: string; expirationDate: string | null;
  quantityAvailable: number; salePrice: number; status: 'available' | 'blocked';
}
export interface CounterScheduledPrice { productId: string; effectiveFrom: string; priceUsd: number }

export const counterProductId = (i: number): string => `prod-${i}`;
/** The primary barcode of product i; its second one (odd i) is this plus 1,000,000,000. */
export const counterBarcode = (i: number): string => `759${String(i).padStart(10, '0')}`;

/**
 * Every product holds 6 to 60 sellable units in the branch (one or two lots expiring from
 * 2027 on), so a scan of one unit over a fresh local copy is answered locally; the other
 * lots are in another branch, blocked or expired.
 */
export function* counterCatalogue(seed = 20261217): Generator<
  { product: CounterProductRecord; lots: CounterLotRecord[]; scheduled: CounterScheduledPrice[] }
> {
  const rand = prng(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)] as T;
  let lot = 0;
  for (let i = 0; i < COUNTER_PRODUCTS; i++) {
    const ingredient = pick(INGREDIENTS);
    const priceUsd = 1 + Math.round(rand() * 4000) / 100;
    const barcodes = [counterBarcode(i), ...(i % 2 ? [counterBarcode(1_000_000_000 + i)] : [])];
    const product: CounterProductRecord = {
      id: counterProductId(i), ean: barcodes[0]!, internalCode: `INT-${i}`,
      description: `${ingredient} ${5 * (1 + (i % 40))} MG ${pick(FORMS)} #${i}`, shortName: ingredient.slice(0, 12),
      categoryId: `cat-${i % 200}`, brandName: `LABORATORIO ${i % 400}`, brandId: `brand-${i % 400}`, presentation: pick(FORMS),
      taxType: rand() < 0.8 ? 'exempt' : 'general', priceUsd, unitOfMeasure: 'UND', isActive: rand() < 0.97,
      isChronicUse: rand() < 0.1, activeIngredients: ingredient, therapeuticUses: pick(USES), atcCode: `A${i % 100}`, barcodes,
    };
    // 150,000 lots over 100,000 products: one sellable lot each, a second for half of them.
    const lots: CounterLotRecord[] = [];
    const sellable = 6 + Math.floor(rand() * 55);
    const expiry = () => new Date(Date.UTC(2027, 0, 1) + Math.floor(rand() * 3 * 365) * 86_400_000).toISOString().slice(0, 10);
    lots.push({ id: `lot-${lot++}`, productId: product.id, branchId: COUNTER_BRANCH, lotNumber: `L${lot}`, expirationDate: expiry(),
      quantityAvailable: sellable, salePrice: priceUsd, status: 'available' });
    if (i % 2 === 0) {
      const kind = rand();
      lots.push({
        id: `lot-${lot++}`, productId: product.id, branchId: kind < 0.5 ? OTHER_BRANCH : COUNTER_BRANCH, lotNumber: `L${lot}`,
        expirationDate: kind < 0.8 ? expiry() : '2025-06-30', quantityAvailable: Math.floor(rand() * 40), salePrice: priceUsd,
        status: kind > 0.7 && kind < 0.8 ? 'blocked' : 'available',
      });
    }
    const scheduled: CounterScheduledPrice[] = i % SCHEDULED_EVERY === 0
      ? [{ productId: product.id, effectiveFrom: '2026-01-01T04:00:00.000Z', priceUsd: priceUsd + 1 },
        { productId: product.id, effectiveFrom: '2031-01-01T04:00:00.000Z', priceUsd: priceUsd + 2 }]
      : [];
    yield { product, lots, scheduled };
  }
}

export interface CounterPromotion {
  id: string; name: string; type: 'percentage' | 'fixed_amount' | 'buy_x_get_y'; value: number;
  buyQuantity: number | null; getQuantity: number | null; minQuantity: number; priority: number; stackable: boolean;
  effectiveFrom: string; effectiveTo: string | null; discountMode: string | null;
  scopes: { scopeType: string; scopeId: string; categoryIds: string[] | null }[];
}

export const COUNTER_PROMOTIONS = 3_000;

/**
 * A chain's promotions: most name 5 to 15 products, some a category (with the categories
 * under it), a brand, or nothing (every product); a third are also held to one branch;
 * 70 % are in force, the rest ended or not begun.
 */
export function* counterPromotions(seed = 20261217): Generator<CounterPromotion> {
  const rand = prng(seed + 1);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)] as T;
  for (let k = 0; k < COUNTER_PROMOTIONS; k++) {
    const kind = rand();
    const type = kind < 0.6 ? 'percentage' : kind < 0.8 ? 'fixed_amount' : 'buy_x_get_y';
    const when = rand();
    const [effectiveFrom, effectiveTo] = when < 0.7 ? ['2026-01-01T04:00:00.000Z', '2030-01-01T04:00:00.000Z']
      : when < 0.85 ? ['2025-01-01T04:00:00.000Z', '2025-06-01T04:00:00.000Z'] : ['2031-01-01T04:00:00.000Z', null];
    const mode = rand();
    const scopes: CounterPromotion['scopes'] = [];
    const reach = rand();
    if (reach < 0.7) {
      const n = 5 + Math.floor(rand() * 11);
      for (let j = 0; j < n; j++) scopes.push({ scopeType: 'product', scopeId: counterProductId(Math.floor(rand() * COUNTER_PRODUCTS)), categoryIds: null });
    } else if (reach < 0.85) {
      const top = Math.floor(rand() * 200);
      const under = Array.from({ length: Math.floor(rand() * 4) }, () => `cat-${Math.floor(rand() * 200)}`);
      scopes.push({ scopeType: 'category', scopeId: `cat-${top}`, categoryIds: [`cat-${top}`, ...under] });
    } else if (reach < 0.995) {
      scopes.push({ scopeType: pick(['brand', 'laboratory']), scopeId: `brand-${Math.floor(rand() * 400)}`, categoryIds: null });
    }
    if (rand() < 0.33) scopes.push({ scopeType: 'branch', scopeId: rand() < 0.5 ? COUNTER_BRANCH : OTHER_BRANCH, categoryIds: null });
    yield {
      id: `promo-${k}`, name: `Promoción ${k}`, type, value: type === 'percentage' ? 5 + Math.floor(rand() * 26) : type === 'fixed_amount' ? 0.5 : 0,
      buyQuantity: type === 'buy_x_get_y' ? 2 : null, getQuantity: type === 'buy_x_get_y' ? 1 : null, minQuantity: 1,
      priority: Math.floor(rand() * 10), stackable: rand() < 0.3,
      effectiveFrom, effectiveTo, discountMode: mode < 0.85 ? null : mode < 0.9 ? 'SUMA' : mode < 0.94 ? 'FIJO' : mode < 0.97 ? 'BASE' : 'EXCLUYE',
      scopes,
    };
  }
}

/** Writes the catalogue into `file` (already migrated) and marks products and lots as pulled at `pulledAt`. */
export function writeCounterCatalogue(
  file: string, pulledAt: string, seed?: number,
): { products: number; lots: number; scheduled: number; promotions: number; scopes: number } {
  const db = new Database(file);
  db.pragma('journal_mode = WAL');
  const product = db.prepare(`INSERT INTO products (id, ean, internal_code, description, short_name, category_id, brand_name,
    presentation, tax_type, current_price_usd, unit_of_measure, is_active, is_chronic_use, active_ingredients, therapeutic_uses,
    atc_code, search_text, brand_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
  const barcode = db.prepare('INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES (?, ?, ?, ?)');
  const lot = db.prepare(`INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date, quantity_available,
    sale_price, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`);
  const scheduled = db.prepare('INSERT INTO scheduled_prices (product_id, effective_from, price_usd) VALUES (?, ?, ?)');
  const mark = db.prepare('INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at, row_count) VALUES (?, ?, ?)');
  const promotion = db.prepare(`INSERT INTO promotions (id, name, type, value, buy_quantity, get_quantity, min_quantity, priority,
    stackable, effective_from, effective_to, is_active, discount_mode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)`);
  const scope = db.prepare('INSERT INTO promotion_scopes (id, promotion_id, scope_type, scope_id, category_ids) VALUES (?, ?, ?, ?, ?)');
  const counts = { products: 0, lots: 0, scheduled: 0, promotions: 0, scopes: 0 };
  db.transaction(() => {
    for (const entry of counterCatalogue(seed)) {
      const p = entry.product;
      product.run(p.id, p.ean, p.internalCode, p.description, p.shortName, p.categoryId, p.brandName, p.presentation, p.taxType,
        p.priceUsd, p.unitOfMeasure, p.isActive ? 1 : 0, p.isChronicUse ? 1 : 0, p.activeIngredients, p.therapeuticUses, p.atcCode,
        buildSearchText([p.description, p.shortName, p.brandName, p.internalCode, ...p.barcodes, p.activeIngredients, p.therapeuticUses]),
        p.brandId);
      p.barcodes.forEach((code, k) => barcode.run(`${p.id}-bc${k}`, p.id, code, k === 0 ? 1 : 0));
      for (const l of entry.lots) {
        lot.run(l.id, l.productId, l.branchId, l.lotNumber, l.expirationDate, l.quantityAvailable, l.salePrice, l.status);
      }
      for (const s of entry.scheduled) scheduled.run(s.productId, s.effectiveFrom, s.priceUsd);
      counts.products++;
      counts.lots += entry.lots.length;
      counts.scheduled += entry.scheduled.length;
    }
    for (const p of counterPromotions(seed)) {
      promotion.run(p.id, p.name, p.type, p.value, p.buyQuantity, p.getQuantity, p.minQuantity, p.priority, p.stackable ? 1 : 0,
        p.effectiveFrom, p.effectiveTo, p.discountMode);
      p.scopes.forEach((s, k) => scope.run(`${p.id}-s${k}`, p.id, s.scopeType, s.scopeId, s.categoryIds ? JSON.stringify(s.categoryIds) : null));
      counts.promotions++;
      counts.scopes += p.scopes.length;
    }
    mark.run('promotions', pulledAt, counts.promotions);
    mark.run('products', pulledAt, counts.products);
    mark.run('inventory_lots', pulledAt, counts.lots);
  })();
  db.close();
  return counts;
}

/** A pos.db in `folder`, migrated as the till migrates it, holding the catalogue pulled now. */
export async function writeCounterDatabase(
  folder: string,
): Promise<{ file: string; counts: ReturnType<typeof writeCounterCatalogue> }> {
  const nodeSql = createNodeSql({ folder, poolSize: 1 });
  await nodeSql.load('sqlite:pos.db');
  nodeSql.closeAll();
  const file = join(folder, 'pos.db');
  return { file, counts: writeCounterCatalogue(file, new Date().toISOString()) };
}

/** `count` barcodes to scan, spread over the catalogue, primaries and second codes mixed; same on every run. */
export function scanCodes(count: number, seed = 17): string[] {
  const rand = prng(seed);
  return Array.from({ length: count }, () => {
    const i = Math.floor(rand() * COUNTER_PRODUCTS);
    return i % 2 && rand() < 0.5 ? counterBarcode(1_000_000_000 + i) : counterBarcode(i);
  });
}
