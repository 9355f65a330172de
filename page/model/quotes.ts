// Quoted prices, pure: the discount that charges a quote's price on today's list price.
// The quotes screen and the recovery of a parked sale both use it.

export interface QuotedDiscountInput {
  currentUnitPriceUsd: number;
  quotedUnitPriceUsd: number;
  /** The quote's own discount on its unit price, in percent. */
  quotedDiscountPercent: number;
  expired: boolean;
}

/**
 * The fraction (0..1) that brings today's price down to the quoted one. A price that went
 * down since the quote is charged as it is today (0), and so is an expired quote.
 */
export function quotedDiscountFraction({
  currentUnitPriceUsd, quotedUnitPriceUsd, quotedDiscountPercent, expired,
}: QuotedDiscountInput): number {
  if (expired || !(currentUnitPriceUsd > 0)) return 0;
  const quoted = quotedUnitPriceUsd * (1 - (Number.isFinite(quotedDiscountPercent) ? quotedDiscountPercent : 0) / 100);
  if (!(quoted > 0) || !(quoted < currentUnitPriceUsd)) return 0;
  return Math.min(1, Math.max(0, 1 - quoted / currentUnitPriceUsd));
}
