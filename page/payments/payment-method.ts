// A payment method as the page uses it, and the pharmacy's bank account that receives a
// method's money, both built from their local rows.
import type { BankAccountRow, PaymentMethodRow } from '../local-db/payment-methods';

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
