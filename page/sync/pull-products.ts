// The catalogue pull: products of the branch in pages of 1,000 (the list's largest), each
// page written as one batch: its products in one statement (the rows as one JSON value),
// then its scheduled prices and barcodes. Incremental once a full pull is on record.
import { API_ENDPOINTS } from '../backend/endpoints';
import { buildSearchText } from '../local-db/search-text';
import type { SqlStatement } from '../local-db/db';
import { deleteProductsNotIn, pulledPageStatements, writePulledStatements, type PulledBarcode, type PulledProductRow } from '../local-db/pulled-catalogue';
import type { ScheduledPrice } from '../local-db/scheduled-prices';
import { readSyncMetadata, writeSyncMetadata } from '../local-db/sync-metadata';
import { fetchNumberedPages, nestedName, wireFlag, wireNumber, wireRows, wireText, withIds, type WireRow } from './pull-pages';

/** Fewer, larger pages: each is one bridge call and one commit (the trigram indexes flush once a page). */
export const PRODUCTS_PAGE_SIZE = 1000;
/** A page's products in one statement: its rows travel as one JSON text, a single bound value. */
export const PRODUCTS_PER_STATEMENT = PRODUCTS_PAGE_SIZE;
/** Written by every full pull; its presence lets the next pull be incremental. */
export const FULL_PRODUCT_PULL_ROW = 'products_sin_escaneo';

let productsAsOf: string | null = null;

/** The back end's `asOf` of the last product pull of this page's life (for the bootstrap run). */
export function lastProductsAsOf(): string | null {
  return productsAsOf;
}

const distinctJoined = (names: readonly (string | null)[]): string | null => {
  const kept = [...new Set(names.filter((n): n is string => !!n))];
  return kept.length ? kept.join(' | ') : null;
};

/** The row as `products` stores it, in the order of the pulled columns. */
export function productRowFromWire(p: WireRow): PulledProductRow {
  const ingredients = wireRows(p.activeIngredients);
  const activeIngredients = distinctJoined(ingredients.map((i) => wireText(i.name)));
  const therapeuticUses = distinctJoined(ingredients.flatMap((i) => wireRows(i.therapeuticUses).map((u) => wireText(u.name))));
  const atcCode = ingredients.map((i) => wireText(i.atcCode)).find((code) => !!code) ?? null;
  const description = wireText(p.description) ?? '';
  const shortName = wireText(p.shortName);
  const brandName = nestedName(p.brand);
  const internalCode = wireText(p.internalCode);
  const ean = wireText(p.ean);
  const dailyDose = wireNumber(p.dailyDose);
  return [
    String(p.id), ean, internalCode, description, shortName, wireText(p.categoryId), nestedName(p.category),
    wireText(p.brandId), brandName, wireText(p.presentation), wireText(p.taxType) ?? 'general', wireNumber(p.pmvpUsd),
    wireFlag(p.requiresRecipe), wireFlag(p.isControlled), wireFlag(p.isAntibiotic), wireText(p.unitOfMeasure) ?? 'UND',
    p.isActive === false ? 0 : 1, wireNumber(p.currentPriceUsd), activeIngredients, therapeuticUses, atcCode,
    wireNumber(p.totalStock) ?? 0, wireFlag(p.sellsFractioned), wireNumber(p.unitsPerPackage), wireText(p.productType),
    buildSearchText([description, shortName, brandName, internalCode, ean, activeIngredients, therapeuticUses]),
    wireFlag(p.isChronicUse), dailyDose !== null && dailyDose > 0 ? dailyDose : null, wireFlag(p.sinEscaneo),
  ];
}

function pricesOf(p: WireRow): ScheduledPrice[] {
  return wireRows(p.proximosPrecios).flatMap((entry) => {
    const desde = wireText(entry.desde);
    const priceUsd = wireNumber(entry.priceUsd);
    return desde && priceUsd !== null ? [{ productId: String(p.id), desde, priceUsd }] : [];
  });
}

function barcodesOf(p: WireRow): PulledBarcode[] {
  return wireRows(p.barcodes).flatMap((b) => {
    const barcode = wireText(b.barcode);
    return barcode ? [{ id: String(b.id ?? `${String(p.id)}:${barcode}`), productId: String(p.id), barcode, isPrimary: b.isPrimary === true }] : [];
  });
}

/** A page made ready to store: its product ids and its one batch of statements. */
interface ReadyPage {
  ids: string[];
  statements: SqlStatement[];
}

/**
 * A page's products, scheduled prices and barcodes as one batch (one bridge call and one
 * commit a page, all of the page or none of it); mapped as soon as the page arrives.
 */
function preparePage(page: readonly WireRow[]): ReadyPage {
  const rows = withIds(page, 'productos');
  const ids = rows.map((p) => String(p.id));
  return {
    ids,
    statements: pulledPageStatements({
      products: rows.map(productRowFromWire),
      productIds: ids,
      prices: rows.flatMap(pricesOf),
      barcodes: rows.flatMap(barcodesOf),
    }, PRODUCTS_PER_STATEMENT),
  };
}

/**
 * A forced pull may delete what it did not receive only when it received, at least
 * once, every product the back end counted, on pages that agreed on that count; a page
 * that shifted under the pull or an empty answer must not empty the counter.
 */
async function deleteUnlisted(received: ReadonlySet<string>, totals: readonly number[]): Promise<void> {
  const total = totals[0];
  const agreed = total !== undefined && totals.every((t) => t === total);
  if (!agreed || received.size === 0 || received.size !== total) {
    console.warn(`[productos] descarga forzada sin borrar productos locales: llegaron ${received.size} distintos`
      + ` y el servidor cuenta ${agreed ? total : `totales distintos (${totals.join(', ') || 'ninguno'})`}.`);
    return;
  }
  const deleted = await deleteProductsNotIn(received);
  if (deleted) console.info(`[productos] ${deleted} producto(s) que el servidor ya no lista se borraron de la caja.`);
}

/** Answers the products received. Failures of the back end or the database reach the caller. */
export async function pullProducts(branchId: string, forced: boolean): Promise<number> {
  const incremental = !forced && (await readSyncMetadata(FULL_PRODUCT_PULL_ROW)) !== null;
  const cursor = incremental
    ? ((await readSyncMetadata('products_delta')) ?? (await readSyncMetadata('products')))?.last_pulled_at ?? null
    : null;
  const received = new Set<string>();
  const params: Record<string, unknown> = { branchId, isActive: true, sellableOnly: true, sellableProductOnly: true };
  if (cursor) params.updatedSince = cursor;
  const fetched = await fetchNumberedPages(API_ENDPOINTS.products.root, params, PRODUCTS_PAGE_SIZE, async (page: ReadyPage) => {
    await writePulledStatements(page.statements);
    for (const id of page.ids) received.add(id);
  }, preparePage);
  productsAsOf = fetched.asOf;
  if (forced) await deleteUnlisted(received, fetched.totals);
  if (!incremental) await writeSyncMetadata(FULL_PRODUCT_PULL_ROW, new Date().toISOString(), fetched.received);
  return fetched.received;
}
