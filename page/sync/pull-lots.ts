// The branch's lots, first expiry first out: the changes since the cursor (or everything),
// stored, then the units of sales still queued taken off again so the counter never offers
// what it already sold. One refresh at a time; a forced one waits for the one in flight.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus } from '../backend/errors';
import { applyLotPlan, planLocalSaleLots, replacePulledLots, type LocalLotRow } from '../local-db/lots';
import { unsyncedSaleItems } from '../local-db/sale-queue';
import { deltaCursor, FULL_PULL_MAX_AGE_MS, saveDeltaCursor } from './delta-cursor';
import { wireNumber, wireRows, wireText, withIds, type WireRow } from './pull-pages';

export interface RefreshLotsOptions {
  force?: boolean;
  /** The caller's tag for the log lines ("bootstrap", "stock"). */
  quien: string;
}

const cursorKey = (branchId: string) => `lots:${branchId}`;

const ChangesSchema = z.object({
  productIds: z.array(z.string()).nullable(),
  lots: z.array(z.unknown()),
  asOf: z.string().nullish(),
});

interface LotsAnswer {
  /** Null: the whole stock of the branch. */
  productIds: string[] | null;
  lots: WireRow[];
  asOf: string | null;
}

/** The whole-stock list, as a bare list or inside `data` / `lots`. */
const fullListOf = (body: unknown): WireRow[] => {
  if (Array.isArray(body)) return wireRows(body);
  const object = (typeof body === 'object' && body !== null ? body : {}) as WireRow;
  if (Array.isArray(object.data)) return wireRows(object.data);
  if (Array.isArray(object.lots)) return wireRows(object.lots);
  throw new Error(`${API_ENDPOINTS.inventory.stockFefo}: la respuesta no trae una lista de lotes.`);
};

async function fetchLots(branchId: string, since: string | null): Promise<LotsAnswer> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.inventory.stockFefoChanges, {
      params: { branchId, sellableOnly: true, ...(since ? { since } : {}) },
    });
    const parsed = ChangesSchema.safeParse(data);
    if (!parsed.success) throw new Error(`${API_ENDPOINTS.inventory.stockFefoChanges}: respuesta ilegible.`);
    return { productIds: parsed.data.productIds, lots: wireRows(parsed.data.lots), asOf: parsed.data.asOf ?? null };
  } catch (error) {
    if (getHttpStatus(error) !== 404) throw error;
    // A back end without the changes path: every refresh is a full one.
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.inventory.stockFefo, { params: { branchId, sellableOnly: true } });
    return { productIds: null, lots: fullListOf(data), asOf: null };
  }
}

export function lotFromWire(l: WireRow, branchId: string): LocalLotRow {
  return {
    id: String(l.id),
    product_id: String(l.productId),
    branch_id: wireText(l.branchId) ?? branchId,
    lot_number: wireText(l.lotNumber),
    expiration_date: wireText(l.expirationDate),
    quantity_available: wireNumber(l.quantityAvailable) ?? 0,
    sale_price: wireNumber(l.salePrice),
    status: wireText(l.status) ?? 'available',
    expiry_signal: wireText(l.expirySignal),
  };
}

/** Takes the queued sales' units (of `products` when given) off the fresh stock; logs, never fails. */
async function deductQueuedSales(branchId: string, products: ReadonlySet<string> | null, quien: string): Promise<void> {
  try {
    const lines = (await unsyncedSaleItems(branchId)).filter((line) => !products || products.has(line.productId));
    if (!lines.length) return;
    await applyLotPlan(await planLocalSaleLots(lines, branchId, { allowShortfall: true }));
    console.info(`[${quien}] ${lines.length} línea(s) en cola descontadas de la foto de stock.`);
  } catch (error) {
    console.warn(`[${quien}] no se pudo descontar lo vendido sin subir:`, error instanceof Error ? error.message : error);
  }
}

async function refresh(branchId: string, { force, quien }: RefreshLotsOptions): Promise<number> {
  const key = cursorKey(branchId);
  const cursor = await deltaCursor(key, force === true, FULL_PULL_MAX_AGE_MS.lots);
  const answer = await fetchLots(branchId, cursor);
  const full = answer.productIds === null;
  const lots = withIds(answer.lots, quien).filter((l) => typeof l.productId === 'string' && l.productId !== '');
  const { skipped } = await replacePulledLots(branchId, answer.productIds, lots.map((l) => lotFromWire(l, branchId)));
  if (skipped) console.warn(`[${quien}] ${skipped} lote(s) de productos que esta caja no tiene se dejaron fuera.`);
  if (full || answer.productIds?.length) await deductQueuedSales(branchId, full ? null : new Set(answer.productIds), quien);
  await saveDeltaCursor(key, answer.asOf, full);
  return answer.lots.length;
}

let inFlight: Promise<number> | null = null;
let queue: Promise<unknown> = Promise.resolve();

/**
 * Answers the lots received. A call while a refresh runs gets that refresh; a forced
 * call runs after it, so it always reads the back end after the call was made.
 */
export function refreshStockLots(branchId: string, options: RefreshLotsOptions): Promise<number> {
  if (inFlight && !options.force) return inFlight;
  const run = queue.then(() => refresh(branchId, options), () => refresh(branchId, options));
  const settled = () => {
    if (inFlight === run) inFlight = null;
  };
  run.then(settled, settled);
  inFlight = run;
  queue = run;
  return run;
}
