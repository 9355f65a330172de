// One payment of a sale as the cart, parked sales and emission requests keep it, and
// the few facts of a payment method that the cart reads.

export interface PaymentBill {
  denomination: number;
  serial?: string;
}

export interface Payment {
  /** Creation time in milliseconds plus a random whole number below 1000; unique within a sale. */
  id: number;
  method: string;
  methodLabel: string;
  /** Dollars, up to 4 decimals, whatever the payment's currency. */
  amountUSD: number;
  /** Foreign currency: IGTF applies. */
  isFx: boolean;
  details: string;
  enteredBs?: number;
  terminalChargeBs?: number;
  /** The card-charge journal row; a payment carrying one is a charge of its own and never merges. */
  terminalChargeId?: string;
  cardType?: 'debito' | 'credito';
  cardLast4?: string;
  batchNumber?: string;
  posTerminalCode?: string;
  referenceNumber?: string;
  paymentValidationId?: string;
  bills?: PaymentBill[];
  granoUsd?: number;
}

/** The optional fields a payment entry may carry. */
export type PaymentExtra = Partial<Omit<Payment, 'id' | 'method' | 'methodLabel' | 'amountUSD' | 'isFx' | 'details'>>;

/** What the cart reads of a payment method. */
export interface PaymentMethodFacts {
  code: string;
  label: string;
  isFx: boolean;
  currency?: string;
  kind?: string | null;
}

const FX_WITHOUT_CONFIG = new Set(['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE']);

/** The method's IGTF flag; for a code missing from the list, the foreign cash and Zelle. */
export function isForeignMethod(code: string, methods: readonly PaymentMethodFacts[]): boolean {
  const method = methods.find((m) => m.code === code);
  return method ? method.isFx : FX_WITHOUT_CONFIG.has(code);
}
