// Keeps each cart line's promotion in step with its quantity: one run per change of the
// lines' products and quantities, the branch or the end of return mode. A newer run
// supersedes an older one; a line whose lookup fails keeps what it had. A line's choice is
// remembered for a minute by what decides it, so a scan asks only about its own line, and
// a line just scanned takes its offers from the scan's read.
import { useCallback, useEffect, useRef } from 'react';
import { findApplicablePromotions, type PromotionResult } from '../local-db/promotions';
import { getLocalSettingNumber } from '../local-db/settings';
import {
  chooseLinePromotion, lineCapFromSetting, linePromoUpdate, type LinePromotion, type LinePromoUpdate, type PromotedLine,
} from './line-promotions';

export const LINE_CAP_SETTING = 'promotions_max_line_discount_pct';

/** How long (ms) a line's remembered choice stands: offers start, end and arrive by the clock. */
export const LINE_CHOICE_TTL_MS = 60_000;

/** The offers for a line already read with its scan, or null to read them now. */
export type HeldOffers = (productId: string, priceUsd: number, quantity: number) => PromotionResult[] | null;

/** Choices by product, quantity, price, cap and branch, with when each was read. */
export type LineChoiceMemo = Map<string, { choice: LinePromotion; at: number }>;

const choiceKey = (line: PromotedLine, cap: number | null, branchId: string | null) =>
  [line.productId, line.quantity, line.unitPrice, cap, branchId].join('|');

/**
 * One run over the lines; `apply` is called per line that must change, while `current()` holds.
 * With a memo, a line whose product, quantity, price, cap and branch were weighed less than
 * LINE_CHOICE_TTL_MS ago takes that choice without reading the promotions again.
 */
export async function runLinePromotions(
  lines: readonly PromotedLine[], branchId: string | null, current: () => boolean, apply: (u: LinePromoUpdate) => void,
  memo?: LineChoiceMemo, now: () => number = Date.now, held?: HeldOffers, onCap?: (cap: number | null) => void,
): Promise<void> {
  let cap: number | null = null;
  try {
    cap = lineCapFromSetting(await getLocalSettingNumber(LINE_CAP_SETTING));
    onCap?.(cap);
  } catch (e) {
    console.error('[promociones]', 'no se pudo leer el tope por línea', e);
  }
  if (memo) for (const [key, kept] of memo) if (now() - kept.at >= LINE_CHOICE_TTL_MS) memo.delete(key);
  for (const line of lines) {
    if (!current()) return;
    try {
      const key = choiceKey(line, cap, branchId);
      let choice = memo?.get(key)?.choice;
      if (!choice) {
        const offers = held?.(line.productId, line.unitPrice, line.quantity)
          ?? await findApplicablePromotions({ productId: line.productId, priceUsd: line.unitPrice, quantity: line.quantity, branchId });
        if (!current()) return;
        choice = chooseLinePromotion(line.unitPrice * line.quantity, cap, offers, line.quantity);
        memo?.set(key, { choice, at: now() });
      }
      const update = linePromoUpdate(line, choice);
      if (update) apply(update);
    } catch (e) {
      console.error('[promociones]', `línea ${line.productId}: promociones no leídas`, e);
    }
  }
}

/**
 * Keeps the lines' promotions in step; returns `settle`, which weighs one line at once from
 * offers already held (a scan's read) and the cap last read, so a scanned unit and its
 * line's promotion change in one render. The run that follows finds that choice remembered.
 */
export function useLinePromotions(
  lines: readonly PromotedLine[], branchId: string | null, returnMode: boolean, apply: (u: LinePromoUpdate) => void,
  held?: HeldOffers,
): (line: PromotedLine) => void {
  const heldRef = useRef(held);
  heldRef.current = held;
  const linesRef = useRef(lines);
  linesRef.current = lines;
  const applyRef = useRef(apply);
  applyRef.current = apply;
  const runRef = useRef(0);
  const memo = useRef<LineChoiceMemo>(new Map());
  // The cap of the latest run (undefined until one has read it), and what `settle` weighs against.
  const capRef = useRef<number | null | undefined>(undefined);
  const scope = useRef({ branchId, returnMode });
  scope.current = { branchId, returnMode };
  const signature = lines.map((l) => `${l.productId}:${l.quantity}`).join('|');

  useEffect(() => {
    if (returnMode) return;
    const run = ++runRef.current;
    void runLinePromotions(linesRef.current, branchId, () => runRef.current === run, (u) => applyRef.current(u), memo.current,
      Date.now, (...a) => heldRef.current?.(...a) ?? null, (cap) => { capRef.current = cap; });
  }, [signature, branchId, returnMode]);

  return useCallback((line: PromotedLine) => {
    const cap = capRef.current;
    const { branchId: branch, returnMode: returning } = scope.current;
    if (cap === undefined || returning) return;
    const offers = heldRef.current?.(line.productId, line.unitPrice, line.quantity);
    if (!offers) return;
    try {
      const choice = chooseLinePromotion(line.unitPrice * line.quantity, cap, offers, line.quantity);
      memo.current.set(choiceKey(line, cap, branch), { choice, at: Date.now() });
      const update = linePromoUpdate(line, choice);
      if (update) applyRef.current(update);
    } catch (e) {
      console.error('[promociones]', `línea ${line.productId}: promociones no leídas`, e);
    }
  }, []);
}
