// Keeps each cart line's promotion in step with its quantity: one run per change of the
// lines' products and quantities, the branch or the end of return mode. A newer run
// supersedes an older one; a line whose lookup fails keeps what it had.
import { useEffect, useRef } from 'react';
import { findApplicablePromotions } from '../local-db/promotions';
import { getLocalSettingNumber } from '../local-db/settings';
import { chooseLinePromotion, lineCapFromSetting, linePromoUpdate, type LinePromoUpdate, type PromotedLine } from './line-promotions';

export const LINE_CAP_SETTING = 'promotions_max_line_discount_pct';

/** One run over the lines; `apply` is called per line that must change, while `current()` holds. */
export async function runLinePromotions(
  lines: readonly PromotedLine[], branchId: string | null, current: () => boolean, apply: (u: LinePromoUpdate) => void,
): Promise<void> {
  let cap: number | null = null;
  try {
    cap = lineCapFromSetting(await getLocalSettingNumber(LINE_CAP_SETTING));
  } catch (e) {
    console.error('[promociones]', 'no se pudo leer el tope por línea', e);
  }
  for (const line of lines) {
    if (!current()) return;
    try {
      const offers = await findApplicablePromotions({ productId: line.productId, priceUsd: line.unitPrice, quantity: line.quantity, branchId });
      if (!current()) return;
      const update = linePromoUpdate(line, chooseLinePromotion(line.unitPrice * line.quantity, cap, offers, line.quantity));
      if (update) apply(update);
    } catch (e) {
      console.error('[promociones]', `línea ${line.productId}: promociones no leídas`, e);
    }
  }
}

export function useLinePromotions(
  lines: readonly PromotedLine[], branchId: string | null, returnMode: boolean, apply: (u: LinePromoUpdate) => void,
): void {
  const linesRef = useRef(lines);
  linesRef.current = lines;
  const applyRef = useRef(apply);
  applyRef.current = apply;
  const runRef = useRef(0);
  const signature = lines.map((l) => `${l.productId}:${l.quantity}`).join('|');

  useEffect(() => {
    if (returnMode) return;
    const run = ++runRef.current;
    void runLinePromotions(linesRef.current, branchId, () => runRef.current === run, (u) => applyRef.current(u));
  }, [signature, branchId, returnMode]);
}
