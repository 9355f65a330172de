// The payment screens' records built from the local copies: payment methods, the
// pharmacy's bank accounts, the change policy; and the counter's exchange-rate record.
import type { BankAccountRow, PaymentMethodRow } from '../local-db/payment-methods';
import type { ExchangeRateRow } from '../local-db/rates';
import type { RateForDay } from '../payments/governing-rate';

export interface PaymentMethod {
  code: string;
  label: string;
  currency: string;
  kind: string;
  isFx: boolean;
  requiresReference: boolean;
  requiresCardLast4: boolean;
  sortOrder: number;
  customFields: unknown[];
  bankAccountId: string | null;
  acquiringBank: string | null;
  posDriver: string | null;
  posProvider: string | null;
  affiliationNumber: string | null;
  terminalSerial: string | null;
  commissionDebit: number;
  commissionCredit: number;
  fiscalMedium: number | null;
}

function jsonList(text: string | null | undefined): unknown[] {
  try {
    const value: unknown = JSON.parse(text ?? '');
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

const numberOr0 = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);

export function toPaymentMethod(row: PaymentMethodRow): PaymentMethod {
  return {
    code: row.code,
    label: row.label,
    currency: row.currency,
    kind: row.kind,
    isFx: row.applies_igtf === 1,
    requiresReference: row.requires_reference === 1,
    requiresCardLast4: row.requires_card_last4 === 1,
    sortOrder: row.sort_order,
    customFields: jsonList(row.custom_fields),
    bankAccountId: row.bank_account_id ?? null,
    acquiringBank: row.acquiring_bank ?? null,
    posDriver: row.pos_driver ?? null,
    posProvider: row.pos_provider ?? null,
    affiliationNumber: row.affiliation_number ?? null,
    terminalSerial: row.terminal_serial ?? null,
    commissionDebit: numberOr0(row.commission_debit),
    commissionCredit: numberOr0(row.commission_credit),
    fiscalMedium: typeof row.fiscal_medium === 'number' ? row.fiscal_medium : null,
  };
}

export interface BankAccount {
  id: string;
  bank: string;
  accountNumber: string;
  currency: string;
  accountType: string;
  holderName: string | null;
  holderDoc: string | null;
  phone: string | null;
}

export function toBankAccount(row: BankAccountRow): BankAccount {
  return {
    id: row.id,
    bank: row.bank,
    accountNumber: row.account_number,
    currency: row.currency,
    accountType: row.account_type,
    holderName: row.holder_name,
    holderDoc: row.holder_doc,
    phone: row.phone,
  };
}

export interface ChangePolicy {
  /** Who keeps the bolivars that cannot be given: the store, the customer, or the nearest amount. */
  policy: 'store' | 'customer' | 'nearest';
  /** The smallest bolivar amount the drawer can give. */
  minBs: number;
}

export const DEFAULT_CHANGE_POLICY: Readonly<ChangePolicy> = Object.freeze({ policy: 'store', minBs: 1 });

const POLICIES: readonly ChangePolicy['policy'][] = ['store', 'customer', 'nearest'];

/** From the settings "change_rounding_policy" and "min_givable_denomination:VES"; defaults otherwise. */
export function toChangePolicy(policy: string | null | undefined, minBs: number | null | undefined): ChangePolicy {
  const chosen = POLICIES.find((p) => p === policy?.trim()) ?? DEFAULT_CHANGE_POLICY.policy;
  return { policy: chosen, minBs: typeof minBs === 'number' && minBs > 0 ? minBs : DEFAULT_CHANGE_POLICY.minBs };
}

export interface RateRecord {
  id: string;
  currencyFrom: string;
  currencyTo: string;
  source: string;
  rate: number;
  effectiveDate: string;
  isOverridden: boolean;
  createdAt: string;
  /** The business day whose rate was asked for. */
  fechaRequerida: string;
  diaHabil: boolean;
  /** An earlier day's rate stands in until the asked day's is known. */
  provisional: boolean;
}

/** The governing rate of a day as the counter's record; null when no rate governs. */
export function toRateRecord(governing: RateForDay<ExchangeRateRow>): RateRecord | null {
  const row = governing.tasa;
  if (!row) return null;
  return {
    id: row.id,
    currencyFrom: row.currency_from,
    currencyTo: row.currency_to,
    source: row.source,
    rate: row.rate,
    effectiveDate: row.effective_date,
    isOverridden: row.is_overridden === 1,
    createdAt: row.created_at,
    fechaRequerida: governing.fechaRequerida,
    diaHabil: governing.diaHabil,
    provisional: governing.provisional,
  };
}

/** The rate as a number when above 0; null otherwise. */
export function positiveRate(record: { rate: unknown } | null | undefined): number | null {
  const n = Number(record?.rate);
  return Number.isFinite(n) && n > 0 ? n : null;
}
