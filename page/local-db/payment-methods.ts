// Offline copies of the tenant's payment methods and of the pharmacy's own bank
// accounts, as the payment screens read them.
import { select, type SqlValue } from './db';
import { flag, replaceRowsById, textOrNull } from './replace-rows';

export interface PaymentMethodRow {
  id: string;
  code: string;
  label: string;
  currency: string;
  kind: string;
  applies_igtf: number;
  requires_reference: number;
  requires_card_last4: number;
  icon: string | null;
  sort_order: number;
  is_active: number;
  is_system: number;
  /** JSON array of extra fields to ask. */
  custom_fields: string;
  bank_account_id: string | null;
  acquiring_bank: string | null;
  pos_provider: string | null;
  affiliation_number: string | null;
  terminal_serial: string | null;
  commission_debit: number;
  commission_credit: number;
  /** Fiscal payment medium 1 to 24; null = default by code and kind. */
  fiscal_medium: number | null;
  pos_driver: string | null;
}

export interface IncomingPaymentMethod {
  id: string;
  code: string;
  label: string;
  currency?: string | null;
  kind?: string | null;
  appliesIgtf?: boolean | null;
  requiresReference?: boolean | null;
  requiresCardLast4?: boolean | null;
  icon?: string | null;
  sortOrder?: number | null;
  isActive?: boolean | null;
  isSystem?: boolean | null;
  customFields?: unknown[] | null;
  bankAccountId?: string | null;
  acquiringBank?: string | null;
  posProvider?: string | null;
  affiliationNumber?: string | null;
  terminalSerial?: string | null;
  /** The back end may send decimals as text. */
  commissionDebit?: number | string | null;
  commissionCredit?: number | string | null;
  fiscalMedium?: number | null;
  posDriver?: string | null;
}

export interface BankAccountRow {
  id: string;
  bank: string;
  sudeban_code: string | null;
  account_number: string;
  currency: string;
  account_type: string;
  holder_name: string | null;
  holder_doc: string | null;
  phone: string | null;
  is_active: number;
}

export interface IncomingBankAccount {
  id: string;
  bank: string;
  sudebanCode?: string | null;
  accountNumber: string;
  currency?: string | null;
  accountType?: string | null;
  holderName?: string | null;
  holderDoc?: string | null;
  phone?: string | null;
  isActive?: boolean | null;
}

/** A commission as a number; 0 when what came is not one. */
function rate(value: number | string | null | undefined): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** Active methods by `sort_order`, then `label`. */
export function findActiveLocalPaymentMethods(): Promise<PaymentMethodRow[]> {
  return select<PaymentMethodRow>('SELECT * FROM payment_methods WHERE is_active = 1 ORDER BY sort_order, label');
}

/** Makes the local methods exactly `methods`, never passing through an empty table. */
export async function replaceLocalPaymentMethods(methods: readonly IncomingPaymentMethod[]): Promise<void> {
  await replaceRowsById({
    table: 'payment_methods',
    columns: [
      'id', 'code', 'label', 'currency', 'kind', 'applies_igtf', 'requires_reference', 'requires_card_last4',
      'icon', 'sort_order', 'is_active', 'is_system', 'custom_fields', 'bank_account_id', 'acquiring_bank',
      'pos_provider', 'affiliation_number', 'terminal_serial', 'commission_debit', 'commission_credit',
      'fiscal_medium', 'pos_driver',
    ],
    rows: methods.map((m): SqlValue[] => [
      m.id, m.code, m.label, m.currency ?? 'VES', m.kind ?? 'otro',
      flag(m.appliesIgtf, 0), flag(m.requiresReference, 0), flag(m.requiresCardLast4, 0),
      textOrNull(m.icon), m.sortOrder ?? 100, flag(m.isActive, 1), flag(m.isSystem, 0),
      JSON.stringify(m.customFields ?? []), textOrNull(m.bankAccountId), textOrNull(m.acquiringBank),
      textOrNull(m.posProvider), textOrNull(m.affiliationNumber), textOrNull(m.terminalSerial),
      rate(m.commissionDebit), rate(m.commissionCredit), m.fiscalMedium ?? null, textOrNull(m.posDriver),
    ]),
  });
}

/** Active accounts by bank. */
export function findActiveLocalBankAccounts(): Promise<BankAccountRow[]> {
  return select<BankAccountRow>('SELECT * FROM bank_accounts WHERE is_active = 1 ORDER BY bank');
}

/** Makes the local accounts exactly `accounts`, never passing through an empty table. */
export async function replaceLocalBankAccounts(accounts: readonly IncomingBankAccount[]): Promise<void> {
  await replaceRowsById({
    table: 'bank_accounts',
    columns: [
      'id', 'bank', 'sudeban_code', 'account_number', 'currency', 'account_type',
      'holder_name', 'holder_doc', 'phone', 'is_active',
    ],
    rows: accounts.map((a) => [
      a.id, a.bank, textOrNull(a.sudebanCode), a.accountNumber, a.currency ?? 'VES', a.accountType ?? 'corriente',
      textOrNull(a.holderName), textOrNull(a.holderDoc), textOrNull(a.phone), flag(a.isActive, 1),
    ]),
  });
}
