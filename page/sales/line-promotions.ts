// Which promotion a cart line gets: the competing base offers are weighed here (a stack
// of stackable offers against the best single one, under the line's cap), then the
// store's modes (EXCLUYE, FIJO, BASE, SUMA) decide around that. Pure; no SQL, no React.
import { combineLinePromotions, type PromotionResult } from '../local-db/promotions';

export interface LinePromotion {
  chosen: PromotionResult[];
  discountUsd: number;
  /** discountUsd / gross, 0..1. */
  fraction: number;
  freeUnits: number;
  /** The single offer's name, or "<n> promos"; null when nothing is granted. */
  promoName: string | null;
}

const NONE: LinePromotion = { chosen: [], discountUsd: 0, fraction: 0, freeUnits: 0, promoName: null };

function nameOf(chosen: readonly PromotionResult[]): string | null {
  if (chosen.length === 0) return null;
  const [only] = chosen;
  return chosen.length === 1 && only ? only.promotionName : `${chosen.length} promos`;
}

function finish(chosen: PromotionResult[], discount: number, gross: number): LinePromotion {
  const d = Math.min(discount, gross);
  if (!(d > 0)) return { ...NONE, chosen: [] };
  return {
    chosen,
    discountUsd: d,
    fraction: d / gross,
    freeUnits: chosen.reduce((s, p) => s + (p.freeUnits ?? 0), 0),
    promoName: nameOf(chosen),
  };
}

/**
 * The base offers of a line against each other: every stackable offer applied in turn
 * (free units first, fixed amounts on the paid share, percentages last) or the best
 * non-stackable one alone; a tie goes to the stack. The cap never cuts free units.
 */
export function combineCompetingPromotions(
  gross: number, lineCapPct: number | null, offers: readonly PromotionResult[], quantity: number,
): LinePromotion {
  const usable = offers.filter((p) => p.applicable && p.discountUsd > 0);
  if (usable.length === 0 || !(gross > 0)) return { ...NONE, chosen: [] };
  const stackable = usable.filter((p) => p.stackable === true);
  const singles = usable.filter((p) => p.stackable !== true);
  const ordered = [...stackable.filter((p) => p.type !== 'percentage'), ...stackable.filter((p) => p.type === 'percentage')];

  const freeOffers = stackable.filter((p) => p.type === 'buy_x_get_y');
  const freeUnits = freeOffers.reduce((s, p) => s + (p.freeUnits ?? 0), 0);
  const paidShare = quantity > 0 ? Math.max(0, quantity - freeUnits) / quantity : 0;
  const freeDiscount = freeOffers.reduce((s, p) => s + p.discountUsd, 0);
  const afterFree = Math.max(0, gross - freeDiscount);
  let remaining = afterFree;
  for (const p of ordered) {
    if (p.type === 'percentage') remaining *= 1 - p.discountUsd / gross;
    else if (p.type === 'fixed_amount') remaining -= p.discountUsd * paidShare;
  }
  const capUsd = lineCapPct === null ? null : (lineCapPct / 100) * gross;
  const cut = (d: number) => (capUsd === null ? d : Math.min(d, capUsd));
  const stackedTotal = Math.min(freeDiscount + cut(Math.max(0, afterFree - remaining)), gross);

  const best = singles.reduce<PromotionResult | null>((a, b) => (a === null || b.discountUsd > a.discountUsd ? b : a), null);
  const bestValue = best === null ? 0 : best.type === 'buy_x_get_y' ? best.discountUsd : cut(best.discountUsd);

  if (stackable.length > 0 && stackedTotal >= bestValue) return finish(stackable, stackedTotal, gross);
  if (best === null) return { ...NONE, chosen: [] };
  return finish([best], bestValue, gross);
}

/** The promotion of a line: the store's modes around the competing base offers. */
export function chooseLinePromotion(
  gross: number, lineCapPct: number | null, offers: readonly PromotionResult[], quantity: number,
): LinePromotion {
  const combined = combineLinePromotions({
    gross,
    lineCapPct,
    promos: offers,
    combinarBase: (g, base) => combineCompetingPromotions(g, lineCapPct, base, quantity),
  });
  if (!(combined.fraction > 0)) return { ...NONE, chosen: [] };
  return { chosen: combined.chosen, discountUsd: combined.discountUsd, fraction: combined.fraction,
    freeUnits: combined.freeUnits, promoName: nameOf(combined.chosen) };
}

/** The line cap of the promotions setting: used when 0 or more, else no cap. */
export function lineCapFromSetting(value: number | null): number | null {
  return value !== null && Number.isFinite(value) && value >= 0 ? value : null;
}

/** The manual-discount ceiling a supervisor may authorise: the setting when above 0, else 100. */
export function maxManualPercentFromSetting(value: number | null): number {
  return value !== null && Number.isFinite(value) && value > 0 ? value : 100;
}

export interface PromotedLine {
  productId: string;
  quantity: number;
  unitPrice: number;
  discount: number;
  promotionId?: string | null;
  promotionIds?: string[];
  promoName?: string | null;
  promoFreeUnits?: number;
}

export interface LinePromoUpdate {
  productId: string;
  fraction: number;
  promotionId: string | null;
  promotionIds: string[];
  promoName: string | null;
  freeUnits: number;
}

/** The promotion a line should carry, or null when it already carries it. */
export function linePromoUpdate(line: PromotedLine, choice: LinePromotion): LinePromoUpdate | null {
  const granted = choice.fraction > 0;
  const update: LinePromoUpdate = {
    productId: line.productId,
    fraction: choice.fraction,
    promotionId: granted ? (choice.chosen[0]?.promotionId ?? null) : null,
    promotionIds: granted ? choice.chosen.map((p) => p.promotionId) : [],
    promoName: choice.promoName,
    freeUnits: choice.freeUnits,
  };
  const same = Math.abs(line.discount - update.fraction) <= 1e-6 && (line.promotionId ?? null) === update.promotionId
    && (line.promotionIds ?? []).join(',') === update.promotionIds.join(',') && (line.promoName ?? null) === update.promoName
    && (line.promoFreeUnits ?? 0) === update.freeUnits;
  return same ? null : update;
}
