// Card charges (`terminal_charges`), batch reports and closes (`terminal_batches`) and
// supervisor authorisations (`local_authorizations`): written before or as they happen,
// uploaded later. Every update of a charge raises its revision (trigger), so it goes up again.
import { roundCents } from '../model/money';
import { execute, select } from './db';
import { cutError, placeholders } from './error-text';
import { maskCardData, maskCardText } from './card-mask';
import { DEFAULT_UPLOAD_LIMIT, DUE, markUploadedByIds, phaseCondition } from './journal-uploads';

export interface TerminalChargeRow {
  id: string;
  client_uuid: string | null;
  provisional_number: string | null;
  provider: string;
  method_code: string | null;
  card_type: string;
  amount_bs: number;
  status: string;
  outcome: string | null;
  reference: string | null;
  auth_code: string | null;
  batch: string | null;
  card_last4: string | null;
  card_brand: string | null;
  card_bank: string | null;
  acquirer_bank: string | null;
  tx_type: string | null;
  message: string | null;
  voucher: string | null;
  raw_json: string | null;
  awaiting_return: number;
  receivable_ref: string | null;
  created_at: string;
  updated_at: string;
  sync_rev: number;
  synced_rev: number | null;
  sync_error: string | null;
  sync_error_at: string | null;
}

const maskedJson = (raw: unknown): string | null => (raw === undefined || raw === null ? null : JSON.stringify(maskCardData(raw)));
const maskedText = (text: string | null | undefined): string | null => (text ? maskCardText(text) : text ?? null);

/** The attempt is journaled "in_flight" before the charge is sent: it may have been charged. */
export async function beginTerminalCharge(c: {
  id: string; clientUuid: string | null; provisionalNumber: string | null; provider: string;
  methodCode: string | null; cardType: string; amountBs: number;
}): Promise<void> {
  await execute(
    `INSERT INTO terminal_charges (id, client_uuid, provisional_number, provider, method_code, card_type, amount_bs, status)
     VALUES (?, ?, ?, ?, ?, ?, ?, 'in_flight')`,
    [c.id, c.clientUuid, c.provisionalNumber, c.provider, c.methodCode, c.cardType, c.amountBs],
  );
}

export interface ChargeAnswer {
  id: string; status: string; outcome?: string | null; reference?: string | null; authCode?: string | null;
  batch?: string | null; cardLast4?: string | null; cardBrand?: string | null; cardBank?: string | null;
  acquirerBank?: string | null; txType?: string | null; message?: string | null; voucher?: string | null; raw?: unknown;
}

export async function resolveTerminalCharge(a: ChargeAnswer): Promise<void> {
  const last4 = a.cardLast4 ? a.cardLast4.replace(/\D/g, '').slice(-4) || null : null;
  await execute(
    `UPDATE terminal_charges SET status = ?, outcome = ?, reference = ?, auth_code = ?, batch = ?, card_last4 = ?,
       card_brand = ?, card_bank = ?, acquirer_bank = ?, tx_type = ?, message = ?, voucher = ?, raw_json = ?,
       updated_at = datetime('now') WHERE id = ?`,
    [a.status, a.outcome ?? null, a.reference ?? null, a.authCode ?? null, a.batch ?? null, last4, a.cardBrand ?? null,
      a.cardBank ?? null, a.acquirerBank ?? null, a.txType ?? null, cutError(maskedText(a.message)),
      maskedText(a.voucher), maskedJson(a.raw), a.id],
  );
}

export async function settleTerminalCharges(ids: readonly string[], clientUuid: string): Promise<void> {
  if (ids.length === 0) return;
  await execute(
    `UPDATE terminal_charges SET status = 'settled', client_uuid = ?, updated_at = datetime('now') WHERE id IN (${placeholders(ids.length)})`,
    [clientUuid, ...ids],
  );
}

export async function settleChargeForReceivable(id: string, receivableRef: string): Promise<void> {
  await execute("UPDATE terminal_charges SET status = 'settled', receivable_ref = ?, updated_at = datetime('now') WHERE id = ?", [receivableRef, id]);
}

export async function markTerminalChargeNotCharged(id: string, message: unknown): Promise<void> {
  await execute("UPDATE terminal_charges SET status = 'failed', message = ?, updated_at = datetime('now') WHERE id = ?", [cutError(message), id]);
}

export async function markTerminalChargeAccounted(id: string, message: unknown): Promise<void> {
  await execute("UPDATE terminal_charges SET status = 'settled', message = ?, updated_at = datetime('now') WHERE id = ?", [cutError(message), id]);
}

export async function markTerminalChargeVoided(id: string, awaitingReturn = false): Promise<void> {
  await execute("UPDATE terminal_charges SET status = 'voided', awaiting_return = ?, updated_at = datetime('now') WHERE id = ?", [awaitingReturn ? 1 : 0, id]);
}

/**
 * A void made by operation number (the provider's menu): that provider's charge with that
 * reference, leading zeros aside, is voided unless it already was.
 */
export async function markTerminalChargeVoidedByReference(provider: string, reference: string): Promise<number> {
  const rows = await select<{ id: string }>(
    `SELECT id FROM terminal_charges WHERE lower(provider) = lower(?) AND status <> 'voided'
       AND reference IS NOT NULL AND ltrim(trim(reference), '0') = ltrim(trim(?), '0') ORDER BY created_at DESC, rowid DESC LIMIT 1`,
    [provider, reference],
  );
  const id = rows[0]?.id;
  if (!id) return 0;
  await markTerminalChargeVoided(id);
  return 1;
}

export async function settleVoidedForReturn(ids: readonly string[]): Promise<void> {
  if (ids.length === 0) return;
  await execute(`UPDATE terminal_charges SET awaiting_return = 0, updated_at = datetime('now') WHERE id IN (${placeholders(ids.length)})`, [...ids]);
}

export async function listChargesAwaitingReturn(): Promise<TerminalChargeRow[]> {
  return select<TerminalChargeRow>('SELECT * FROM terminal_charges WHERE awaiting_return = 1 ORDER BY created_at, rowid');
}

/** True while a charge of this sale's number is still without an answer: the agent may have charged it. */
export async function hasChargeInFlight(provisionalNumber: string): Promise<boolean> {
  const rows = await select<{ id: string }>(
    "SELECT id FROM terminal_charges WHERE status = 'in_flight' AND provisional_number = ? LIMIT 1", [provisionalNumber]);
  return rows.length > 0;
}

export async function listUnresolvedTerminalCharges(): Promise<TerminalChargeRow[]> {
  return select<TerminalChargeRow>("SELECT * FROM terminal_charges WHERE status IN ('in_flight','approved') ORDER BY created_at, rowid");
}

const BATCH_CLOSED = `EXISTS (SELECT 1 FROM terminal_batches b WHERE b.kind = 'close' AND b.ok = 1
  AND b.provider = terminal_charges.provider AND b.batch = terminal_charges.batch)`;

/**
 * The charges of a sale. A provisional number is shared by tills whose codes share
 * digits, so it is only used when the sale's client UUID is not known.
 */
export async function listSaleTerminalCharges(
  clientUuid: string | null,
  provisionalNumber: string | null,
): Promise<(TerminalChargeRow & { batch_closed: number })[]> {
  if (!clientUuid && !provisionalNumber) return [];
  const [column, value] = clientUuid ? ['client_uuid', clientUuid] : ['provisional_number', provisionalNumber];
  return select(
    `SELECT *, CASE WHEN ${BATCH_CLOSED} THEN 1 ELSE 0 END AS batch_closed FROM terminal_charges
      WHERE ${column} = ? ORDER BY created_at, rowid`,
    [value],
  );
}

export async function listRecentTerminalCharges(count = 3): Promise<TerminalChargeRow[]> {
  return select<TerminalChargeRow>('SELECT * FROM terminal_charges ORDER BY created_at DESC, rowid DESC LIMIT ?', [count]);
}

export async function sumSettledChargesBs(): Promise<{ count: number; totalBs: number }> {
  const [row] = await select<{ count: number; totalBs: number | null }>(
    "SELECT COUNT(*) AS count, SUM(amount_bs) AS totalBs FROM terminal_charges WHERE status IN ('approved','settled')",
  );
  return { count: row?.count ?? 0, totalBs: roundCents(row?.totalBs ?? 0) };
}

export async function listClosedBatchChargeIds(ids: readonly string[]): Promise<Set<string>> {
  if (ids.length === 0) return new Set();
  const rows = await select<{ id: string }>(
    `SELECT id FROM terminal_charges WHERE id IN (${placeholders(ids.length)}) AND ${BATCH_CLOSED}`,
    [...ids],
  );
  return new Set(rows.map((r) => r.id));
}

export interface TerminalBatchInput {
  id: string; kind: string; provider: string; acquirer: string; methodCode: string | null; ok: boolean;
  outcome: string | null; message: string | null; terminal: string | null; batch: string | null;
  creditBs: number | null; debitBs: number | null; totalBs: number | null; creditCount: number | null;
  debitCount: number | null; verifierCode: string | null; systemTotalBs: number | null; systemCount: number | null;
  voucher: string | null; raw: unknown;
}

export async function recordTerminalBatch(b: TerminalBatchInput): Promise<void> {
  await execute(
    `INSERT INTO terminal_batches (id, kind, provider, acquirer, method_code, ok, outcome, message, terminal, batch,
       credit_bs, debit_bs, total_bs, credit_count, debit_count, verifier_code, system_total_bs, system_count, voucher, raw_json)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    [b.id, b.kind, b.provider, b.acquirer, b.methodCode, b.ok ? 1 : 0, b.outcome, cutError(maskedText(b.message)),
      b.terminal, b.batch, b.creditBs, b.debitBs, b.totalBs, b.creditCount, b.debitCount, b.verifierCode,
      b.systemTotalBs, b.systemCount, maskedText(b.voucher), maskedJson(b.raw)],
  );
}

export async function listRecentTerminalBatches(count = 20): Promise<Record<string, unknown>[]> {
  return select('SELECT * FROM terminal_batches ORDER BY created_at DESC, rowid DESC LIMIT ?', [count]);
}

export interface OpenBatchGroup {
  provider: string; batch: string; methodCodes: string; count: number; totalBs: number;
  creditBs: number; debitBs: number; creditCount: number; debitCount: number;
}

const IS_CREDIT = "instr(upper(COALESCE(tx_type, card_type)), 'CRED') > 0";

/**
 * Charges of batches not yet closed. A manual (transcribed) close never hides a pin pad's batch of the same number.
 * Read every few seconds during a till close over years of charges: the distinct batch numbers are walked one
 * index seek each, and only the rows of batches left open are read.
 */
export async function listOpenBatchGroups(): Promise<OpenBatchGroup[]> {
  const rows = await select<OpenBatchGroup>(
    `WITH RECURSIVE numbers(batch) AS (
       SELECT MIN(batch) FROM terminal_charges WHERE batch > ''
       UNION ALL
       SELECT (SELECT MIN(batch) FROM terminal_charges WHERE batch > numbers.batch) FROM numbers WHERE numbers.batch IS NOT NULL
     ),
     open_numbers(batch) AS (
       SELECT batch FROM numbers WHERE batch IS NOT NULL
          AND batch NOT IN (SELECT batch FROM terminal_batches
                             WHERE kind = 'close' AND ok = 1 AND provider <> 'manual' AND batch IS NOT NULL)
     )
     SELECT provider, batch, group_concat(DISTINCT method_code) AS methodCodes, COUNT(*) AS count,
            SUM(amount_bs) AS totalBs,
            COALESCE(SUM(CASE WHEN ${IS_CREDIT} THEN amount_bs END), 0) AS creditBs,
            COALESCE(SUM(CASE WHEN NOT ${IS_CREDIT} THEN amount_bs END), 0) AS debitBs,
            SUM(CASE WHEN ${IS_CREDIT} THEN 1 ELSE 0 END) AS creditCount,
            SUM(CASE WHEN NOT ${IS_CREDIT} THEN 1 ELSE 0 END) AS debitCount
       FROM terminal_charges
      WHERE batch IN (SELECT batch FROM open_numbers) AND status IN ('approved','settled')
      GROUP BY provider, batch ORDER BY provider, batch`,
  );
  return rows.map((r) => ({ ...r, methodCodes: r.methodCodes ?? '', totalBs: roundCents(r.totalBs), creditBs: roundCents(r.creditBs), debitBs: roundCents(r.debitBs) }));
}

/** A close transcribed by hand from a stand-alone terminal; `subido` when it was already registered online. */
export async function anotarCierreTranscrito(c: {
  id: string; metodo: string; lote: string; creditoBs: number; debitoBs: number; cajeroId: string | null;
  cantidad: number; subido: boolean;
}): Promise<void> {
  await execute(
    `INSERT OR IGNORE INTO terminal_batches (id, kind, provider, acquirer, method_code, ok, outcome, batch,
       credit_bs, debit_bs, total_bs, raw_json, synced_at)
     VALUES (?, 'close', 'manual', 'manual', ?, 1, 'manual', ?, ?, ?, ?, ?, CASE WHEN ? THEN datetime('now') END)`,
    [c.id, c.metodo, c.lote, c.creditoBs, c.debitoBs, roundCents(c.creditoBs + c.debitoBs),
      JSON.stringify({ cajeroId: c.cajeroId ?? null, cantidad: c.cantidad }), c.subido ? 1 : 0],
  );
}

export async function ultimosCierresTranscritos(): Promise<{ punto: string; at: string }[]> {
  return select(
    `SELECT method_code AS punto, MAX(created_at) AS at FROM terminal_batches
      WHERE provider = 'manual' AND kind = 'close' AND ok = 1 AND method_code IS NOT NULL GROUP BY method_code`,
  );
}

const CHARGE_UPLOAD_COLUMNS = `id, client_uuid, provisional_number, provider, method_code, card_type, amount_bs, status,
  outcome, reference, auth_code, batch, card_last4, card_brand, card_bank, acquirer_bank, tx_type, message, voucher,
  raw_json, awaiting_return, receivable_ref, created_at, updated_at, sync_rev, sync_error`;

export async function cobrosPorSubir(limit = DEFAULT_UPLOAD_LIMIT, setAside = false): Promise<TerminalChargeRow[]> {
  return select<TerminalChargeRow>(
    `SELECT ${CHARGE_UPLOAD_COLUMNS} FROM terminal_charges WHERE ${DUE.terminal_charges} AND ${phaseCondition(setAside)}
      ORDER BY created_at, rowid LIMIT ?`,
    [limit],
  );
}

/** Uploaded up to the revision read: a charge changed meanwhile stays due. */
export async function marcarCobrosSubidos(rows: readonly Pick<TerminalChargeRow, 'id' | 'sync_rev'>[]): Promise<void> {
  for (const row of rows) {
    await execute(
      'UPDATE terminal_charges SET synced_rev = ?, sync_error = NULL, sync_error_at = NULL WHERE id = ?',
      [row.sync_rev, row.id],
    );
  }
}

export async function lotesPorSubir(limit = DEFAULT_UPLOAD_LIMIT, setAside = false): Promise<Record<string, unknown>[]> {
  return select(
    `SELECT id, kind, provider, acquirer, method_code, ok, outcome, message, terminal, batch, credit_bs, debit_bs,
            total_bs, credit_count, debit_count, verifier_code, system_total_bs, system_count, voucher, raw_json,
            created_at, sync_error
       FROM terminal_batches WHERE ${DUE.terminal_batches} AND ${phaseCondition(setAside)}
      ORDER BY created_at, rowid LIMIT ?`,
    [limit],
  );
}

export const marcarLotesSubidos = (ids: readonly string[]) => markUploadedByIds('terminal_batches', ids);

export async function autorizacionesPorSubir(limit = DEFAULT_UPLOAD_LIMIT, setAside = false): Promise<Record<string, unknown>[]> {
  return select(
    `SELECT id, permission, reason, authorized_by, cashier_id, occurred_at, sync_error FROM local_authorizations
      WHERE ${DUE.local_authorizations} AND ${phaseCondition(setAside)} ORDER BY occurred_at, rowid LIMIT ?`,
    [limit],
  );
}

export const marcarAutorizacionesSubidas = (ids: readonly string[]) => markUploadedByIds('local_authorizations', ids);

/**
 * Journals a supervisor's authorisation. The authorisation proceeds even if this fails,
 * but the failure is logged, never silently dropped; the result says whether it was kept.
 */
export async function anotarAutorizacion(a: {
  permission: string | null; reason: string; authorizedBy: string | null; cashierId: string | null;
}): Promise<boolean> {
  try {
    await execute(
      'INSERT INTO local_authorizations (id, permission, reason, authorized_by, cashier_id) VALUES (?, ?, ?, ?, ?)',
      [crypto.randomUUID(), a.permission, cutError(a.reason) ?? '', a.authorizedBy, a.cashierId],
    );
    return true;
  } catch (error) {
    console.error('[local-db]', 'no se pudo anotar la autorización del supervisor:', a.permission, error instanceof Error ? error.message : error);
    return false;
  }
}
