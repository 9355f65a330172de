// The catalogue benchmark's data set: a seeded chain-sized catalogue written into a
// migrated pos.db, and the inputs both sides of the run time (the same on every run).
import Database from 'better-sqlite3';
import { buildSearchText } from '../../page/local-db/search-text';
import { prng } from '../../tools/prng';
import type { Inputs } from './timing';

export const PRODUCTS = 100_000;
export const LOTS = 300_000;
export const BARCODES = 200_000;
export const PROMOTIONS = 5_000;
export const BRANCH = 'suc-1';
const OTHER_BRANCH = 'suc-2';
const CATEGORIES = 200;
const BRANDS = 400;

// ---------------------------------------------------------------- data set

const rand = prng(20260417);
const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)] as T;

const INGREDIENTS = ['AMOXICILINA', 'ÁCIDO CLAVULÁNICO', 'IBUPROFENO', 'PARACETAMOL', 'LOSARTÁN', 'METFORMINA', 'OMEPRAZOL',
  'ATORVASTATINA', 'LORATADINA', 'CETIRIZINA', 'DICLOFENACO', 'AZITROMICINA', 'CIPROFLOXACINA', 'ENALAPRIL', 'AMLODIPINO',
  'SALBUTAMOL', 'PREDNISONA', 'DEXAMETASONA', 'CLONAZEPAM', 'ALPRAZOLAM', 'RANITIDINA', 'METRONIDAZOL', 'FLUCONAZOL',
  'KETOROLACO', 'NAPROXENO', 'CEFALEXINA', 'LEVOTIROXINA', 'SIMVASTATINA', 'GLIBENCLAMIDA', 'VALSARTÁN'];
const FORMS = ['TABLETAS', 'CÁPSULAS', 'SUSPENSIÓN', 'JARABE', 'GOTAS', 'CREMA', 'AMPOLLAS', 'SOBRES'];
const STRENGTHS = ['5 MG', '10 MG', '20 MG', '50 MG', '100 MG', '250 MG', '500 MG', '875 MG', '1 G', '120 ML'];
const USES = ['ANALGÉSICO', 'ANTIBIÓTICO', 'ANTIHIPERTENSIVO', 'ANTIHISTAMÍNICO', 'ANTIDIABÉTICO', 'ANSIOLÍTICO', 'ANTIINFLAMATORIO'];
const BRAND_NAMES = Array.from({ length: BRANDS }, (_, i) => `LABORATORIO ${['NORTE', 'SUR', 'ANDES', 'LLANO', 'COSTA'][i % 5]} ${i}`);

const productId = (i: number) => `prod-${i}`;
const barcodeOf = (i: number) => `759${String(i).padStart(10, '0')}`;

export function generate(file: string): void {
  const db = new Database(file);
  db.pragma('journal_mode = WAL');
  db.pragma('synchronous = OFF');
  const insertProduct = db.prepare(`INSERT INTO products (id, ean, internal_code, description, short_name, category_id,
    category_name, brand_id, brand_name, presentation, current_price_usd, requires_recipe, is_controlled, is_active,
    active_ingredients, therapeutic_uses, search_text, product_type)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
  const insertBarcode = db.prepare('INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES (?, ?, ?, ?)');
  const insertLot = db.prepare(`INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date,
    quantity_available, sale_price, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`);
  const insertPromotion = db.prepare(`INSERT INTO promotions (id, name, type, value, buy_quantity, get_quantity, min_quantity,
    max_uses, uses_count, priority, stackable, effective_from, effective_to, is_active, max_discount_percent, discount_mode,
    days_of_week, hour_from, hour_to) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
  const insertScope = db.prepare('INSERT INTO promotion_scopes (id, promotion_id, scope_type, scope_id, category_ids) VALUES (?, ?, ?, ?, ?)');

  db.transaction(() => {
    for (let i = 0; i < PRODUCTS; i++) {
      const ingredient = pick(INGREDIENTS);
      const description = `${ingredient} ${pick(STRENGTHS)} ${pick(FORMS)} X ${1 + Math.floor(rand() * 60)} #${i}`;
      const brand = Math.floor(rand() * BRANDS);
      const category = Math.floor(rand() * CATEGORIES);
      const uses = pick(USES);
      const internal = `INT-${i}`;
      insertProduct.run(productId(i), barcodeOf(i * 2), internal, description, ingredient.slice(0, 12), `cat-${category}`,
        `CATEGORÍA ${category}`, `brand-${brand}`, BRAND_NAMES[brand], pick(FORMS), Math.round(rand() * 5000) / 100,
        rand() < 0.1 ? 1 : 0, rand() < 0.02 ? 1 : 0, rand() < 0.97 ? 1 : 0, ingredient, uses,
        buildSearchText([description, ingredient.slice(0, 12), BRAND_NAMES[brand], internal, barcodeOf(i * 2), ingredient, uses]),
        rand() < 0.01 ? 'service' : 'product');
    }
    for (let i = 0; i < BARCODES; i++) insertBarcode.run(`bc-${i}`, productId(Math.floor(i / 2)), barcodeOf(i), i % 2 === 0 ? 1 : 0);
    for (let i = 0; i < LOTS; i++) {
      const product = Math.floor(i / 3);
      // Expiry from a year ago to three years ahead: some lots already expired.
      const expiry = new Date(Date.UTC(2025, 11, 1) + Math.floor(rand() * 4 * 365) * 86_400_000).toISOString().slice(0, 10);
      insertLot.run(`lot-${i}`, productId(product), i % 3 === 2 ? OTHER_BRANCH : BRANCH, `L${i}`, rand() < 0.05 ? null : expiry,
        Math.floor(rand() * 40), Math.round(rand() * 5000) / 100, rand() < 0.95 ? 'available' : 'blocked');
    }
    let scope = 0;
    for (let i = 0; i < PROMOTIONS; i++) {
      const type = pick(['percentage', 'fixed_amount', 'buy_x_get_y']);
      const scheduled = rand() < 0.2;
      insertPromotion.run(`promo-${i}`, `PROMOCIÓN ${i}`, type, type === 'percentage' ? 5 + Math.floor(rand() * 30) : 0.5,
        type === 'buy_x_get_y' ? 2 : null, type === 'buy_x_get_y' ? 1 : null, 1, rand() < 0.1 ? 100 : null,
        Math.floor(rand() * 50), Math.floor(rand() * 10), rand() < 0.5 ? 1 : 0, '2025-01-01T04:00:00.000Z',
        rand() < 0.3 ? '2025-06-01T04:00:00.000Z' : null, rand() < 0.9 ? 1 : 0, type === 'percentage' ? 40 : null,
        pick(['SUMA', 'FIJO', 'EXCLUYE', 'BASE']), scheduled ? '[1,2,3,4,5]' : null, scheduled ? '08:00' : null,
        scheduled ? '20:00' : null);
      const kind = rand();
      if (kind < 0.6) {
        for (let k = 0; k < 1 + Math.floor(rand() * 20); k++)
          insertScope.run(`scope-${scope++}`, `promo-${i}`, 'product', productId(Math.floor(rand() * PRODUCTS)), null);
      } else if (kind < 0.85) {
        insertScope.run(`scope-${scope++}`, `promo-${i}`, 'category', `cat-${Math.floor(rand() * CATEGORIES)}`, null);
      } else {
        insertScope.run(`scope-${scope++}`, `promo-${i}`, 'brand', `brand-${Math.floor(rand() * BRANDS)}`, null);
      }
      if (rand() < 0.3) insertScope.run(`scope-${scope++}`, `promo-${i}`, 'branch', rand() < 0.5 ? BRANCH : OTHER_BRANCH, null);
    }
  })();
  db.pragma('wal_checkpoint(TRUNCATE)');
  db.exec('ANALYZE');
  db.close();
}

// ---------------------------------------------------------------- inputs (same for both sides)

export function makeInputs(count: number): Inputs {
  const words = INGREDIENTS.map((w) => w.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase());
  const cut = (n: number) => Array.from({ length: count }, () => pick(words).slice(0, n));
  return {
    barcodes: Array.from({ length: count }, () => barcodeOf(Math.floor(rand() * BARCODES))),
    searches: { 3: cut(3), 5: cut(5), 8: cut(8) },
    carts: Array.from({ length: count }, () => Array.from({ length: 10 }, () => ({
      productId: productId(Math.floor(rand() * PRODUCTS)),
      quantity: 1 + Math.floor(rand() * 3),
      priceUsd: 1 + Math.round(rand() * 2000) / 100,
    }))),
  };
}
