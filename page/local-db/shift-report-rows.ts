// The rows the offline X report is built from: the shift's opening, the server's last
// snapshot of its drawer movements, the local ledger and the payment methods' families.
// The report's arithmetic and printed lines live in page/cash.
import { select } from './db';

export interface SnapshotRow {
  type: string; payment_method: string; amount_usd: number; amount_bs: number; reference_type: string | null;
  reference_id: string | null; client_uuid: string | null; pos_terminal_code: string | null; card_type: string | null;
}
export interface LedgerRow {
  id: string; kind: string; payment_method: string; amount_usd: number; amount_bs: number;
  pos_terminal_code: string | null; card_type: string | null; created_at: string;
}
export interface PaymentMethodFamilyRow { code: string; kind: string; applies_igtf: number }

export async function findShiftOpening(shiftId: string): Promise<{ opening_amount_usd: number; opening_amount_bs: number } | null> {
  const [shift] = await select<{ opening_amount_usd: number; opening_amount_bs: number }>(
    'SELECT opening_amount_usd, opening_amount_bs FROM local_cash_sessions WHERE id = ?',
    [shiftId],
  );
  return shift ?? null;
}

export async function listSnapshotMovements(sessionIds: readonly string[]): Promise<SnapshotRow[]> {
  const marks = sessionIds.map(() => '?').join(',');
  return select<SnapshotRow>(`SELECT * FROM server_cash_movements WHERE session_id IN (${marks}) ORDER BY created_at, rowid`, [...sessionIds]);
}

export async function listLedgerEntries(sessionIds: readonly string[]): Promise<LedgerRow[]> {
  const marks = sessionIds.map(() => '?').join(',');
  return select<LedgerRow>(`SELECT * FROM cash_ledger WHERE session_id IN (${marks}) ORDER BY created_at, rowid`, [...sessionIds]);
}

export async function listPaymentMethodFamilies(): Promise<PaymentMethodFamilyRow[]> {
  return select<PaymentMethodFamilyRow>('SELECT code, kind, applies_igtf FROM payment_methods');
}
