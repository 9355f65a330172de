// The branch's lots, first expiry first out: the changes since the cursor (or everything),
// stored, then the units of sales still queued taken off again so the counter never offers
// what it already sold. One refresh at a time; a forced one waits for the one in flight.
// The answer may be read ahead (the bootstrap reads it while the products are written) and
// is then stored only if nothing it could be older than happened meanwhile.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus } from '../backend/errors';
import { applyLotPlan, localLotWrites, planLocalSaleLots, preparePulledLots, storePulledLots, type LocalLotRow, type PreparedLots } from '../local-db/lots';
import { unsyncedSaleItems, waitingSaleIds } from '../local-db/sale-queue';
import { deltaCursor, FULL_PULL_MAX_AGE_MS, saveDeltaCursor } from './delta-cursor';
import { wireNumber, wireRows, wireText, withIds, type WireRow } from './pull-pages';

export interface RefreshLotsOptions {
  force?: boolean;
  /** The caller's tag for the log lines ("bootstrap", "stock"). */
  quien: string;
  /** The answer read ahead by `readStockLotsAhead`, stored when still good; else the refresh reads its own. */
  ahead?: LotsReadAhead;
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

/** An answer read and made ready to store. */
interface ReadLots {
  full: boolean;
  productIds: string[] | null;
  asOf: string | null;
  received: number;
  prepared: PreparedLots;
}

/** Lets the page answer what waits (a products batch done, say) between two statements' rows. */
const breathe = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function readLots(branchId: string, force: boolean, quien: string): Promise<ReadLots> {
  const cursor = await deltaCursor(cursorKey(branchId), force, FULL_PULL_MAX_AGE_MS.lots);
  const answer = await fetchLots(branchId, cursor);
  const lots = withIds(answer.lots, quien).filter((l) => typeof l.productId === 'string' && l.productId !== '');
  return {
    full: answer.productIds === null,
    productIds: answer.productIds,
    asOf: answer.asOf,
    received: answer.lots.length,
    prepared: await preparePulledLots(branchId, answer.productIds, lots, (l) => lotFromWire(l, branchId), breathe),
  };
}

/** A lots answer read ahead of its refresh, with what the till held when it was asked for. */
export interface LotsReadAhead {
  branchId: string;
  force: boolean;
  /** `localLotWrites()` when the read began. */
  lotWrites: number;
  /** The sales waiting to go up when the read began: the answer counts none of their units. */
  waiting: Promise<string[]>;
  answer: Promise<ReadLots>;
}

/**
 * Starts reading the branch's lots answer (and preparing its statements) now, for a
 * refresh given it as `ahead` later: the bootstrap reads the lots while the products are
 * written. Never fails; a failed read is read again by the refresh.
 */
export function readStockLotsAhead(branchId: string, { force, quien }: Omit<RefreshLotsOptions, 'ahead'>): LotsReadAhead {
  const lotWrites = localLotWrites();
  const waiting = waitingSaleIds(branchId);
  // The queue is read before the back end, so every sale that leaves it later went up after the answer was made.
  const answer = waiting.then(() => readLots(branchId, force === true, quien));
  waiting.catch(() => undefined);
  answer.catch(() => undefined);
  return { branchId, force: force === true, lotWrites, waiting, answer };
}

/**
 * The answer read ahead, or null when it cannot be trusted: read for another branch or
 * mode, failed, or older than what the till did since (lots written here by a sale, a
 * return, a void or another refresh; a waiting sale gone up, whose units the answer
 * would give back to the counter).
 */
async function stillGood(ahead: LotsReadAhead, branchId: string, force: boolean, quien: string): Promise<ReadLots | null> {
  if (ahead.branchId !== branchId || ahead.force !== force) return null;
  let answer: ReadLots;
  let waiting: string[];
  try {
    [answer, waiting] = await Promise.all([ahead.answer, ahead.waiting]);
  } catch {
    return null;
  }
  const stale = (why: string) => {
    console.info(`[${quien}] los lotes leídos por adelantado se vuelven a pedir: ${why}.`);
    return null;
  };
  if (localLotWrites() !== ahead.lotWrites) return stale('la caja movió lotes mientras tanto');
  const still = new Set(await waitingSaleIds(branchId));
  if (waiting.some((id) => !still.has(id))) return stale('una venta en cola subió mientras tanto');
  return answer;
}

async function refresh(branchId: string, { force, quien, ahead }: RefreshLotsOptions): Promise<number> {
  const read = (ahead && (await stillGood(ahead, branchId, force === true, quien))) ?? (await readLots(branchId, force === true, quien));
  const { skipped } = await storePulledLots(read.prepared);
  if (skipped) console.warn(`[${quien}] ${skipped} lote(s) de productos que esta caja no tiene se dejaron fuera.`);
  if (read.full || read.productIds?.length) await deductQueuedSales(branchId, read.full ? null : new Set(read.productIds), quien);
  await saveDeltaCursor(cursorKey(branchId), read.asOf, read.full);
  return read.received;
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
