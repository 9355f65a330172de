// The till's current shift (`local_cash_sessions`), the pairing of local and server shift
// ids (`session_id_map`) and the shift operations made offline (`pending_cash_ops`).
import { execute, select } from './db';
import { cutError } from './error-text';

export const APERTURA_SIN_SUBIR = 'La apertura de este turno todavía no subió.';

export interface CashSessionInput {
  id: string; terminalId: string; branchId: string; status: string; openedAt: string; closedAt: string | null;
  openingAmountUsd: number; openingAmountBs: number; closingDeclaredUsd: number | null; closingDeclaredBs: number | null;
  payload: unknown; syncStatus?: string;
}

export interface LocalCashSessionRow {
  id: string; terminal_id: string; branch_id: string; status: string; opened_at: string; closed_at: string | null;
  opening_amount_usd: number; opening_amount_bs: number; closing_declared_usd: number | null;
  closing_declared_bs: number | null; payload_json: string; sync_status: string; cached_at: string;
}

/** The id itself and every local or server id paired with it. */
export async function sessionIdsAlike(id: string): Promise<string[]> {
  const rows = await select<{ other: string }>(
    `SELECT backend_id AS other FROM session_id_map WHERE local_id = ?
     UNION SELECT local_id FROM session_id_map WHERE backend_id = ?`,
    [id, id],
  );
  return [id, ...rows.map((r) => r.other).filter((o) => o !== id)];
}

export async function findLocalCashSessionByTerminal(terminalId: string): Promise<LocalCashSessionRow | null> {
  const [row] = await select<LocalCashSessionRow>('SELECT * FROM local_cash_sessions WHERE terminal_id = ?', [terminalId]);
  return row ?? null;
}

export async function findLocalCashSessionById(id: string): Promise<LocalCashSessionRow | null> {
  const [row] = await select<LocalCashSessionRow>('SELECT * FROM local_cash_sessions WHERE id = ?', [id]);
  return row ?? null;
}

/** One shift per till: the till's earlier row goes (REPLACE on the unique till). */
export async function upsertLocalCashSession(s: CashSessionInput): Promise<void> {
  await execute(
    `INSERT OR REPLACE INTO local_cash_sessions (id, terminal_id, branch_id, status, opened_at, closed_at,
       opening_amount_usd, opening_amount_bs, closing_declared_usd, closing_declared_bs, payload_json, sync_status, cached_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))`,
    [s.id, s.terminalId, s.branchId, s.status, s.openedAt, s.closedAt, s.openingAmountUsd, s.openingAmountBs,
      s.closingDeclaredUsd, s.closingDeclaredBs, JSON.stringify(s.payload), s.syncStatus ?? 'synced'],
  );
}

export async function rememberSessionId(localId: string | null, backendId: string | null): Promise<void> {
  if (!localId || !backendId || localId === backendId) return;
  await execute(
    `INSERT INTO session_id_map (local_id, backend_id) VALUES (?, ?)
     ON CONFLICT(local_id) DO UPDATE SET backend_id = excluded.backend_id`,
    [localId, backendId],
  );
}

export async function resolveSessionId(localId: string): Promise<string | null> {
  const [row] = await select<{ backend_id: string }>('SELECT backend_id FROM session_id_map WHERE local_id = ?', [localId]);
  return row?.backend_id ?? null;
}

/** The shift took the server's id: remember the pair and move its bills (due for upload again). */
export async function markLocalCashSessionSynced(clientUuid: string, backendId: string): Promise<void> {
  await execute("UPDATE local_cash_sessions SET id = ?, sync_status = 'synced' WHERE id = ?", [backendId, clientUuid]);
  await rememberSessionId(clientUuid, backendId);
  if (clientUuid !== backendId) {
    await execute('UPDATE cash_bills SET cash_session_id = ?, synced_at = NULL WHERE cash_session_id = ?', [backendId, clientUuid]);
  }
}

export async function clearLocalCashSession(terminalId: string): Promise<void> {
  await execute('DELETE FROM local_cash_sessions WHERE terminal_id = ?', [terminalId]);
}

export async function aperturaSinSubir(localSessionId: string): Promise<boolean> {
  const [row] = await select(
    "SELECT 1 FROM pending_cash_ops WHERE local_session_id = ? AND op_type = 'open' AND sync_status IN ('pending','syncing','failed') LIMIT 1",
    [localSessionId],
  );
  return !!row;
}

/** A close of this till still waiting in the queue: its shift is closing, not open. */
export async function cierreEnCola(terminalId: string): Promise<boolean> {
  const [row] = await select(
    "SELECT 1 FROM pending_cash_ops WHERE terminal_id = ? AND op_type = 'close' AND sync_status IN ('pending','syncing','failed') LIMIT 1",
    [terminalId],
  );
  return !!row;
}

export async function enqueuePendingCashOp(op: {
  clientUuid: string; opType: string; terminalId: string; branchId: string; payload: unknown; localSessionId: string;
}): Promise<void> {
  await execute(
    `INSERT INTO pending_cash_ops (client_uuid, op_type, terminal_id, branch_id, payload_json, local_session_id, sync_status, sync_attempts)
     VALUES (?, ?, ?, ?, ?, ?, 'pending', 0)`,
    [op.clientUuid, op.opType, op.terminalId, op.branchId, JSON.stringify(op.payload), op.localSessionId],
  );
}

export async function listPendingCashOps(): Promise<Record<string, unknown>[]> {
  return select("SELECT * FROM pending_cash_ops WHERE sync_status IN ('pending','syncing','failed') ORDER BY created_at, rowid");
}

export async function markCashOpSyncing(clientUuid: string): Promise<void> {
  await execute("UPDATE pending_cash_ops SET sync_status = 'syncing', sync_attempts = sync_attempts + 1 WHERE client_uuid = ?", [clientUuid]);
}

export async function markCashOpSynced(clientUuid: string): Promise<void> {
  await execute('DELETE FROM pending_cash_ops WHERE client_uuid = ?', [clientUuid]);
}

export async function devolverOperacionALaCola(clientUuid: string): Promise<void> {
  await execute("UPDATE pending_cash_ops SET sync_status = 'pending', last_error = NULL WHERE client_uuid = ?", [clientUuid]);
}

export async function markCashOpFailed(clientUuid: string, error: unknown): Promise<void> {
  await execute("UPDATE pending_cash_ops SET sync_status = 'failed', last_error = ? WHERE client_uuid = ?", [cutError(error), clientUuid]);
}
