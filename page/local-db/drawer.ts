// The drawer's own account: every foreign bill in and out by serial (`cash_bills`), the
// deposits, payouts, debt payments and debit notes taken in the drawer (`cash_ledger`),
// and the server's last picture of the shift's movements (`server_cash_movements`).
import { execute, insertRowsInChunks, select, type SqlValue } from './db';
import { placeholders } from './error-text';
import { DEFAULT_UPLOAD_LIMIT, DUE, markUploadedByIds, phaseCondition } from './journal-uploads';

export interface CashBillRow {
  id?: string;
  cashSessionId: string | null;
  clientUuid?: string | null;
  provisionalNumber?: string | null;
  customerDoc?: string | null;
  customerName?: string | null;
  currency: string;
  denomination: number;
  serial?: string | null;
  direction: 'in' | 'out';
  reason: string;
  notes?: string | null;
  fromBillId?: string | null;
  chosenBy?: string | null;
  destination?: string | null;
  terminalId?: string | null;
}

const BILL_COLUMNS = `id, cash_session_id, client_uuid, provisional_number, customer_doc, customer_name, currency,
  denomination, serial, direction, reason, notes, from_bill_id, chosen_by, destination, terminal_id`;

/** 16 values a row: 56 bills per statement. A failing chunk leaves the earlier ones written. */
export async function recordCashBills(bills: readonly CashBillRow[]): Promise<void> {
  const rows: SqlValue[][] = bills.map((b) => [
    b.id ?? crypto.randomUUID(), b.cashSessionId, b.clientUuid ?? null, b.provisionalNumber ?? null,
    b.customerDoc ?? null, b.customerName ?? null, b.currency, b.denomination,
    b.serial && b.serial.trim() ? b.serial.trim() : null, b.direction, b.reason, b.notes ?? null,
    b.fromBillId ?? null, b.chosenBy ?? null, b.destination ?? null, b.terminalId ?? null,
  ]);
  await insertRowsInChunks(`INSERT INTO cash_bills (${BILL_COLUMNS}) VALUES`, `(${placeholders(16)})`, rows);
}

export interface FloatBill {
  id: string;
  cash_session_id: string;
  currency: string;
  denomination: number;
  serial: string | null;
  created_at: string;
}

/** Bills the till's last close left as float that no opening has received yet. */
export async function fondoPendienteLocal(terminalId: string): Promise<FloatBill[]> {
  return select<FloatBill>(
    `SELECT id, cash_session_id, currency, denomination, serial, created_at FROM cash_bills c
      WHERE terminal_id = ? AND reason = 'close' AND destination = 'fondo'
        AND cash_session_id = (SELECT cash_session_id FROM cash_bills WHERE terminal_id = ? AND reason = 'close'
                                ORDER BY created_at DESC, rowid DESC LIMIT 1)
        AND NOT EXISTS (SELECT 1 FROM cash_bills r WHERE r.from_bill_id = c.id)
      ORDER BY currency DESC, denomination DESC, created_at, rowid`,
    [terminalId, terminalId],
  );
}

export async function fondoYaRecibido(billIds: readonly string[]): Promise<Set<string>> {
  if (billIds.length === 0) return new Set();
  const rows = await select<{ id: string }>(
    `SELECT DISTINCT from_bill_id AS id FROM cash_bills WHERE from_bill_id IN (${placeholders(billIds.length)})`,
    [...billIds],
  );
  return new Set(rows.map((r) => r.id));
}

export async function cierreDeBilletesAnotado(cashSessionId: string): Promise<boolean> {
  const [row] = await select("SELECT 1 FROM cash_bills WHERE cash_session_id = ? AND reason = 'close' LIMIT 1", [cashSessionId]);
  return !!row;
}

/** The very bills still inside: "in" rows no "out" row has taken. */
export async function billetesEnGaveta(cashSessionId: string, currency = 'USD'): Promise<
  { id: string; denomination: number; serial: string | null; customer_name: string | null; created_at: string }[]
> {
  return select(
    `SELECT id, denomination, serial, customer_name, created_at FROM cash_bills b
      WHERE cash_session_id = ? AND currency = ? AND direction = 'in'
        AND NOT EXISTS (SELECT 1 FROM cash_bills o WHERE o.direction = 'out' AND o.from_bill_id = b.id)
      ORDER BY denomination DESC, created_at, rowid`,
    [cashSessionId, currency],
  );
}

export async function billetesDelTurno(cashSessionId: string, currency = 'USD'): Promise<{
  entradas: { denomination: number; id: string; serial: string | null }[];
  salidas: { chosenBy: string | null; denomination: number; fromBillId: string | null; id: string }[];
}> {
  const rows = await select<{ id: string; direction: string; denomination: number; serial: string | null; from_bill_id: string | null; chosen_by: string | null }>(
    `SELECT id, direction, denomination, serial, from_bill_id, chosen_by FROM cash_bills
      WHERE cash_session_id = ? AND currency = ? ORDER BY created_at, rowid`,
    [cashSessionId, currency],
  );
  return {
    entradas: rows.filter((r) => r.direction === 'in').map((r) => ({ denomination: r.denomination, id: r.id, serial: r.serial })),
    salidas: rows.filter((r) => r.direction === 'out').map((r) => ({ chosenBy: r.chosen_by, denomination: r.denomination, fromBillId: r.from_bill_id, id: r.id })),
  };
}

/** The bills the close chose for its "out" rows; each becomes due for upload again. */
export async function asentarEleccionDelCierre(choices: readonly { salidaId: string; fromBillId: string; serial: string | null }[]): Promise<void> {
  for (const c of choices) {
    await execute(
      "UPDATE cash_bills SET from_bill_id = ?, serial = ?, chosen_by = 'cierre', synced_at = NULL WHERE id = ? AND direction = 'out'",
      [c.fromBillId, c.serial && c.serial.trim() ? c.serial.trim() : null, c.salidaId],
    );
  }
}

export async function getBillStock(cashSessionId: string): Promise<{ currency: string; denomination: number; count: number }[]> {
  return select(
    `SELECT currency, denomination, SUM(CASE direction WHEN 'in' THEN 1 ELSE -1 END) AS count
       FROM cash_bills WHERE cash_session_id = ? GROUP BY currency, denomination HAVING count > 0
      ORDER BY currency, denomination DESC`,
    [cashSessionId],
  );
}

/** Serial search: the text is bound, and LIKE wildcards typed by the operator are taken literally. */
export async function findBillBySerial(text: string): Promise<Record<string, unknown>[]> {
  const t = text.trim();
  if (!t) return [];
  const escaped = t.replace(/[\\%_]/g, (c) => `\\${c}`);
  return select(
    "SELECT * FROM cash_bills WHERE serial LIKE ? ESCAPE '\\' ORDER BY created_at DESC, rowid DESC LIMIT 50",
    [`%${escaped}%`],
  );
}

export async function listBillsForSale(clientUuid: string): Promise<Record<string, unknown>[]> {
  return select('SELECT * FROM cash_bills WHERE client_uuid = ? ORDER BY created_at, rowid', [clientUuid]);
}

export async function billetesSinSubir(limit = DEFAULT_UPLOAD_LIMIT, setAside = false): Promise<Record<string, unknown>[]> {
  return select(
    `SELECT * FROM cash_bills WHERE ${DUE.cash_bills} AND ${phaseCondition(setAside)} ORDER BY created_at, rowid LIMIT ?`,
    [limit],
  );
}

export const marcarBilletesSubidos = (ids: readonly string[]) => markUploadedByIds('cash_bills', ids);

export interface LedgerEntry {
  id: string;
  kind: string;
  paymentMethod: string;
  amountUsd: number;
  amountBs: number;
  posTerminalCode?: string | null;
  cardType?: string | null;
}

/** The same fact (same id) is never counted twice. */
export async function anotarEnLaGaveta(cashSessionId: string, e: LedgerEntry): Promise<void> {
  await execute(
    `INSERT OR IGNORE INTO cash_ledger (id, session_id, kind, payment_method, amount_usd, amount_bs, pos_terminal_code, card_type)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    [e.id, cashSessionId, e.kind, e.paymentMethod, e.amountUsd, e.amountBs, e.posTerminalCode ?? null, e.cardType ?? null],
  );
}

export interface ServerMovement {
  id: string;
  type: string;
  paymentMethod: string;
  amountUsd: unknown;
  amountBs: unknown;
  referenceType?: string | null;
  referenceId?: string | null;
  clientUuid?: string | null;
  createdAt: string;
  posTerminalCode?: string | null;
  cardType?: string | null;
}

const amount = (x: unknown): number => {
  const n = typeof x === 'number' ? x : typeof x === 'string' && x.trim() !== '' ? Number(x) : NaN;
  return Number.isFinite(n) ? n : 0;
};

/** Replaces the shift's snapshot of the server's movements (12 values a row, 75 rows per statement). */
export async function guardarFotoDeLaGaveta(cashSessionId: string, movements: readonly ServerMovement[]): Promise<void> {
  await execute('DELETE FROM server_cash_movements WHERE session_id = ?', [cashSessionId]);
  await insertRowsInChunks(
    `INSERT OR REPLACE INTO server_cash_movements (id, session_id, type, payment_method, amount_usd, amount_bs,
       reference_type, reference_id, client_uuid, created_at, pos_terminal_code, card_type) VALUES`,
    `(${placeholders(12)})`,
    movements.map((m) => [m.id, cashSessionId, m.type, m.paymentMethod, amount(m.amountUsd), amount(m.amountBs),
      m.referenceType ?? null, m.referenceId ?? null, m.clientUuid ?? null, m.createdAt, m.posTerminalCode ?? null,
      m.cardType ?? null]),
  );
}
