// Replacement rates: the switch and the dated list the bootstrap stores in
// `app_settings`, and the rate that governs a given business day.
import { z } from 'zod';

export const CLAVE_BS_A_TASA_DE_REPOSICION = 'pos_bs_a_tasa_de_reposicion';
export const CLAVE_TASAS_DE_REPOSICION = 'caja.tasas_de_reposicion';

export interface ReplacementRate {
  rate: number;
  /** YYYY-MM-DD, compared as text. */
  effectiveDate: string;
}

const EntrySchema = z.object({ rate: z.coerce.number(), effectiveDate: z.string() }).loose();
const DATE = /^\d{4}-\d{2}-\d{2}$/;

/** The stored JSON list; entries without a rate above 0 or a YYYY-MM-DD date are dropped. */
export function parseReplacementRates(text: string | null | undefined): ReplacementRate[] {
  let raw: unknown;
  try {
    raw = JSON.parse(text ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(raw)) return [];
  const rates: ReplacementRate[] = [];
  for (const item of raw) {
    const entry = EntrySchema.safeParse(item);
    if (!entry.success) continue;
    const rate = entry.data.rate;
    const effectiveDate = entry.data.effectiveDate.slice(0, 10);
    if (Number.isFinite(rate) && rate > 0 && DATE.test(effectiveDate)) rates.push({ rate, effectiveDate });
  }
  return rates;
}

/** The rate of the latest entry effective on or before `date` (YYYY-MM-DD); null when none. */
export function replacementRateOn(list: readonly ReplacementRate[], date: string): number | null {
  let best: ReplacementRate | null = null;
  for (const entry of list) {
    if (entry.effectiveDate <= date && (best === null || entry.effectiveDate > best.effectiveDate)) best = entry;
  }
  return best?.rate ?? null;
}
