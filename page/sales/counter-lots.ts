// Which lots a product's units come from at the counter: the lots (local when offline or
// when the local copy is fresh and holds plenty, else the back end's), the plan that walks
// them first expiry first, and the product's stock in the other branches.
import { findLocalLotsFefo, type LocalLotRow } from '../local-db/lots';
import { listLocalBranches } from '../local-db/till-store';
import { isCurrentlyOnline } from '../sync/connectivity';
import { fetchStockByBranch, fetchStockFefo, type CounterLot } from './counter-api';
import { alDia } from './freshness';

export interface LotPlan {
  lotes: { lote: string; vence: string | null; cantidad: number }[];
  /** Units no lot covers; 0 when covered. */
  falta: number;
}

export interface LotLine {
  productId: string;
  quantity: number;
}

/** The expiry the far-future placeholder stands for: no expiry to show. */
const NO_EXPIRY = '2099-12-31';
const round3 = (n: number): number => Math.round(n * 1000) / 1000;

/** The lot's number as shown; "Sin número" when it has none. */
export const lotLabel = (lotNumber: string | null | undefined): string => lotNumber?.trim() || 'Sin número';

/** The day a lot expires, as shown; null for none or the placeholder. */
export function expiryShown(date: string | null | undefined): string | null {
  const day = (date ?? '').slice(0, 10);
  return day && day !== NO_EXPIRY ? day : null;
}

export function toCounterLot(row: LocalLotRow): CounterLot {
  return {
    id: row.id,
    productId: row.product_id,
    branchId: row.branch_id,
    lotNumber: row.lot_number ?? '',
    expirationDate: row.expiration_date ?? '',
    quantityAvailable: row.quantity_available,
    status: row.status,
    expirySignal: row.expiry_signal || 'GREEN',
  };
}

async function localLots(productId: string, branchId: string | null | undefined): Promise<CounterLot[]> {
  if (!branchId) return [];
  try {
    return (await findLocalLotsFefo(productId, branchId)).map(toCounterLot);
  } catch (error) {
    console.warn('[lotes] no se pudieron leer los lotes locales:', error instanceof Error ? error.message : error);
    return [];
  }
}

/**
 * The product's lots, first expiry first. With a quantity and a fresh local copy, the local
 * lots answer when they hold the quantity plus a margin (the larger of 5 and the quantity),
 * so a scan never waits on the network while stock is plentiful. `readLocal` gives the local
 * lots when the caller already holds them.
 */
export async function findLotsForProduct(
  productId: string, branchId?: string | null, quantity?: number,
  readLocal: () => Promise<CounterLot[]> = () => localLots(productId, branchId),
): Promise<CounterLot[]> {
  if (!isCurrentlyOnline()) return readLocal();
  if (branchId && quantity !== undefined && (await alDia('inventory_lots'))) {
    const lots = await readLocal();
    const available = lots.reduce((sum, l) => sum + l.quantityAvailable, 0);
    if (available >= quantity + Math.max(5, quantity)) return lots;
  }
  try {
    return await fetchStockFefo(productId, branchId);
  } catch (error) {
    console.warn('[lotes] el backend no dio los lotes; se usan los locales:', error instanceof Error ? error.message : error);
    return readLocal();
  }
}

/** Walks lots already in expiry order, skipping expired and empty ones. */
export function planLotes(lots: readonly CounterLot[], quantity: number): LotPlan {
  const lotes: LotPlan['lotes'] = [];
  let needed = round3(quantity);
  for (const lot of lots) {
    if (needed <= 0) break;
    if (lot.status === 'EXPIRED' || !(lot.quantityAvailable > 0)) continue;
    const cantidad = round3(Math.min(lot.quantityAvailable, needed));
    lotes.push({ lote: lotLabel(lot.lotNumber), vence: expiryShown(lot.expirationDate), cantidad });
    needed = round3(needed - cantidad);
  }
  return { lotes, falta: Math.max(0, needed) };
}

/** Quantities of the lines summed by product: two lines of one product draw on the same lots. */
export function quantitiesByProduct(lines: readonly LotLine[]): Map<string, number> {
  const wanted = new Map<string, number>();
  for (const line of lines) wanted.set(line.productId, round3((wanted.get(line.productId) ?? 0) + line.quantity));
  return wanted;
}

/** Product id -> the plan of its quantity over the local lots of the branch. */
export async function lotesAEntregar(lines: readonly LotLine[], branchId: string | null | undefined): Promise<Record<string, LotPlan>> {
  const plans: Record<string, LotPlan> = {};
  for (const [productId, quantity] of quantitiesByProduct(lines)) {
    plans[productId] = planLotes(await localLots(productId, branchId), quantity);
  }
  return plans;
}

export interface OtherBranchStock {
  branchId: string;
  branchName: string;
  quantity: number;
}

/** The product's stock in each branch that has some, largest first; empty on any failure. */
export async function findStockInOtherBranches(productId: string): Promise<OtherBranchStock[]> {
  try {
    const [entries, branches] = await Promise.all([fetchStockByBranch(productId), listLocalBranches()]);
    const names = new Map(branches.map((b) => [b.id, b.name]));
    return entries
      .filter((e) => e.totalQuantity > 0)
      .map((e) => ({ branchId: e.branchId, branchName: names.get(e.branchId) ?? 'Sucursal', quantity: e.totalQuantity }))
      .sort((a, b) => b.quantity - a.quantity);
  } catch (error) {
    console.warn('[lotes] no se pudo leer el stock de otras sucursales:', error instanceof Error ? error.message : error);
    return [];
  }
}
