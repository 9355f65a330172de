// The most units a sale line may reach: the branch's stock plus the units reserved for this
// customer, unlimited under a supervisor's stock override, lowered to what a prescription
// still allows. Pure: the cart's add, scan, increment and typed quantity all measure by it.

/** The cap once a supervisor allowed selling beyond the recorded stock. */
export const UNLIMITED_QUANTITY = Number.MAX_SAFE_INTEGER;

export interface LineCapInput {
  /** Units of the product available in this branch (the cached catalogue's figure; absent counts as 0). */
  stock: number | null | undefined;
  /** Units set aside for this customer by a reservation being sold: they are not in `stock`. */
  apartadas?: number | null;
  overridden?: boolean;
  prescriptionAllowance?: number | null;
}

const units = (n: number | null | undefined): number => (typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : 0);

export function lineCap({ stock, apartadas, overridden, prescriptionAllowance }: LineCapInput): number {
  const fromStock = overridden ? UNLIMITED_QUANTITY : units(stock) + units(apartadas);
  return prescriptionAllowance !== undefined && prescriptionAllowance !== null ? Math.min(fromStock, prescriptionAllowance) : fromStock;
}
