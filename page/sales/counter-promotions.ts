// The promotions that apply to a line: the local engine's answer when it finds any or
// when the local promotions are fresh; otherwise the back end's (nothing on failure).
// `readLocal` gives the local answer when the caller already holds it.
import { findApplicablePromotions, type PromotionResult } from '../local-db/promotions';
import { fetchApplicablePromotions } from './counter-api';
import { alDia } from './freshness';

export async function resolveApplicablePromotions(
  args: { productId: string; branchId?: string | null; quantity: number; priceUsd: number },
  readLocal: () => Promise<PromotionResult[]> = () => findApplicablePromotions(args),
): Promise<PromotionResult[]> {
  let local: PromotionResult[] = [];
  try {
    local = await readLocal();
  } catch (error) {
    console.warn('[promos] engine local falló:', error instanceof Error ? error.message : error);
  }
  if (local.length || (await alDia('promotions'))) return local;
  try {
    return await fetchApplicablePromotions(args);
  } catch (error) {
    console.warn('[promos] el backend no respondió las promociones:', error instanceof Error ? error.message : error);
    return [];
  }
}
