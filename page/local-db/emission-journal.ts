// The emission journal (`pending_emissions`): an intent row before every fiscal print,
// failed prints kept for retry, and what the back office is told. A row that is "orphan"
// or "done", or holds a thermal number, keeps its number: overwriting it could give one
// sale two fiscal documents.
import { execute, select } from './db';
import { cutError } from './error-text';

export interface EmissionRow {
  client_uuid: string;
  ticket_client_uuid: string;
  method_key: string;
  port: string | null;
  commands_json: string;
  status: string;
  attempts: number;
  last_error: string | null;
  document_number: string | null;
  created_at: string;
  updated_at: string;
  counter_before: number | null;
  counter_kind: string | null;
  machine_serial: string | null;
  sale_payload_json: string | null;
  subida_rev: string | null;
  numero_reservado: number | null;
}

/** Millisecond time: `updated_at` is the revision the back-office report compares. */
export const NOW_MS = "strftime('%Y-%m-%d %H:%M:%f', 'now')";

/**
 * Only these rows may be overwritten by a new attempt (never one holding a thermal number).
 * A discarded row is one found or declared not printed: the sale may print again.
 */
const OVERWRITABLE =
  "pending_emissions.status IN ('in_flight','pending','failed','descartada') AND pending_emissions.numero_reservado IS NULL";

export interface EmissionAttempt {
  clientUuid: string;
  ticketClientUuid: string;
  methodKey: string;
  port: string | null;
  counterBefore: number | null;
  counterKind: string | null;
  machineSerial: string | null;
  salePayload: unknown;
}

/**
 * Writes the intent row before printing. Returns false when the document's row is
 * already "orphan"/"done" or holds a thermal number: nothing was changed and the caller
 * must not print again.
 */
export async function beginEmissionAttempt(a: EmissionAttempt): Promise<boolean> {
  const rows = await select<{ client_uuid: string }>(
    `INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, port, commands_json, status, attempts,
       last_error, document_number, counter_before, counter_kind, machine_serial, sale_payload_json, numero_reservado,
       created_at, updated_at)
     VALUES (?, ?, ?, ?, '[]', 'in_flight', 0, NULL, NULL, ?, ?, ?, ?, NULL, ${NOW_MS}, ${NOW_MS})
     ON CONFLICT(client_uuid) DO UPDATE SET ticket_client_uuid = excluded.ticket_client_uuid,
       method_key = excluded.method_key, port = excluded.port, commands_json = '[]', status = 'in_flight',
       attempts = 0, last_error = NULL, document_number = NULL, counter_before = excluded.counter_before,
       counter_kind = excluded.counter_kind, machine_serial = excluded.machine_serial,
       sale_payload_json = excluded.sale_payload_json, created_at = excluded.created_at, updated_at = excluded.updated_at
     WHERE ${OVERWRITABLE}
     RETURNING client_uuid`,
    [a.clientUuid, a.ticketClientUuid, a.methodKey, a.port, a.counterBefore, a.counterKind, a.machineSerial,
      a.salePayload === undefined ? null : JSON.stringify(a.salePayload)],
  );
  return rows.length > 0;
}

/** Keeps a failed print for manual retry. False when the row was protected (orphan, done or thermal). */
export async function enqueuePendingEmission(e: {
  clientUuid: string;
  ticketClientUuid: string;
  methodKey: string;
  port: string | null;
  commands: readonly string[];
  error: unknown;
}): Promise<boolean> {
  const rows = await select<{ client_uuid: string }>(
    `INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, port, commands_json, status, attempts,
       last_error, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, 'pending', 0, ?, ${NOW_MS}, ${NOW_MS})
     ON CONFLICT(client_uuid) DO UPDATE SET ticket_client_uuid = excluded.ticket_client_uuid,
       method_key = excluded.method_key, port = excluded.port, commands_json = excluded.commands_json,
       status = 'pending', attempts = 0, last_error = excluded.last_error, document_number = NULL,
       counter_before = NULL, counter_kind = NULL, machine_serial = NULL, sale_payload_json = NULL, subida_rev = NULL,
       created_at = excluded.created_at, updated_at = excluded.updated_at
     WHERE ${OVERWRITABLE}
     RETURNING client_uuid`,
    [e.clientUuid, e.ticketClientUuid, e.methodKey, e.port, JSON.stringify(e.commands), cutError(e.error)],
  );
  return rows.length > 0;
}

export async function listInFlightEmissions(): Promise<EmissionRow[]> {
  return select<EmissionRow>("SELECT * FROM pending_emissions WHERE status IN ('in_flight','orphan') ORDER BY created_at, rowid");
}

export async function markEmissionOrphan(clientUuid: string, documentNumber: string | null): Promise<void> {
  await execute(`UPDATE pending_emissions SET status = 'orphan', document_number = ?, updated_at = ${NOW_MS} WHERE client_uuid = ?`, [
    documentNumber,
    clientUuid,
  ]);
}

export async function markEmissionDone(clientUuid: string, documentNumber: string | null): Promise<void> {
  await execute(`UPDATE pending_emissions SET status = 'done', document_number = ?, updated_at = ${NOW_MS} WHERE client_uuid = ?`, [
    documentNumber,
    clientUuid,
  ]);
}

export async function markEmissionFailed(clientUuid: string, error: unknown): Promise<void> {
  await execute(
    `UPDATE pending_emissions SET status = 'failed', attempts = attempts + 1, last_error = ?, updated_at = ${NOW_MS} WHERE client_uuid = ?`,
    [cutError(error), clientUuid],
  );
}

/** An in-flight attempt that will not print: kept as "descartada" if the office saw it, else deleted. */
export async function discardEmissionAttempt(clientUuid: string): Promise<void> {
  await execute(
    `UPDATE pending_emissions SET status = 'descartada', updated_at = ${NOW_MS}
      WHERE client_uuid = ? AND status = 'in_flight' AND subida_rev IS NOT NULL`,
    [clientUuid],
  );
  await execute("DELETE FROM pending_emissions WHERE client_uuid = ? AND status = 'in_flight' AND subida_rev IS NULL", [clientUuid]);
}

export async function listPendingEmissions(): Promise<EmissionRow[]> {
  return select<EmissionRow>("SELECT * FROM pending_emissions WHERE status IN ('pending','failed') ORDER BY created_at, rowid");
}

export async function countPendingEmissions(): Promise<number> {
  const [row] = await select<{ n: number }>(
    "SELECT COUNT(*) AS n FROM pending_emissions WHERE status IN ('pending','failed','in_flight','orphan')",
  );
  return row?.n ?? 0;
}

/** Rows whose current version the back office has not seen: orphans, in flight for 2 minutes, or reported before. */
export async function emisionesParaLaOficina(limit = 50): Promise<EmissionRow[]> {
  return select<EmissionRow>(
    `SELECT * FROM pending_emissions
      WHERE (subida_rev IS NULL OR subida_rev <> updated_at)
        AND (status = 'orphan'
             OR (status = 'in_flight' AND created_at <= strftime('%Y-%m-%d %H:%M:%f', 'now', '-2 minutes'))
             OR subida_rev IS NOT NULL)
      ORDER BY created_at, rowid LIMIT ?`,
    [limit],
  );
}

/** The version read is the one reported: a row changed since stays due. */
export async function marcarEmisionesSubidas(rows: readonly Pick<EmissionRow, 'client_uuid' | 'updated_at'>[]): Promise<void> {
  for (const row of rows) {
    await execute('UPDATE pending_emissions SET subida_rev = ? WHERE client_uuid = ?', [row.updated_at, row.client_uuid]);
  }
}

/** The sale's row of the journal, whatever its status; null when it has none. */
export async function emissionOfSale(clientUuid: string): Promise<EmissionRow | null> {
  const [row] = await select<EmissionRow>('SELECT * FROM pending_emissions WHERE client_uuid = ?', [clientUuid]);
  return row ?? null;
}

/**
 * Whether a row waits for the recovery, read from the journal alone (the printer is not
 * asked): in flight or orphan, except a receipt reservation that never got its number.
 */
export async function hayEmisionesPorRecuperar(): Promise<boolean> {
  const [row] = await select<{ hay: number }>(
    `SELECT EXISTS (SELECT 1 FROM pending_emissions
                     WHERE status IN ('in_flight','orphan')
                       AND NOT (method_key = 'thermal_receipt' AND document_number IS NULL)) AS hay`,
  );
  return row?.hay === 1;
}

/** Another sale's fiscal number in the journal: printed ("orphan") or registered ("done") on the same machine. */
export async function numeroFiscalDeOtraEmision(
  numero: string, clientUuid: string, serial: string | null, counterKind: string | null = 'invoice',
): Promise<boolean> {
  // Invoices, credit notes and debit notes count apart on the printer: N° 8 of one kind says
  // nothing of N° 8 of another. Rows written before the kind was kept are invoices.
  const [row] = await select<{ hay: number }>(
    `SELECT EXISTS (SELECT 1 FROM pending_emissions
                     WHERE client_uuid <> ? AND method_key = 'hka_fiscal' AND status IN ('orphan','done')
                       AND COALESCE(counter_kind, 'invoice') = COALESCE(?, 'invoice')
                       AND CAST(document_number AS INTEGER) = CAST(? AS INTEGER)
                       AND (? IS NULL OR machine_serial IS NULL OR UPPER(TRIM(machine_serial)) = UPPER(TRIM(?)))) AS hay`,
    [clientUuid, counterKind, numero, serial, serial],
  );
  return row?.hay === 1;
}

export interface VeredictoDelSupervisor {
  /** The fiscal number read on the paper or the X report; null when the document did not print. */
  numero: string | null;
  autorizadoPor: string;
  cajeroId: string | null;
  anotadoEl: string;
}

/**
 * A supervisor's verdict on a fiscal row the printer can no longer tell, in one statement:
 * printed makes it "orphan" with the number, not printed "descartada"; the verdict, who gave
 * it and when stay in the snapshot. Only while the row is still in flight.
 */
export async function anotarVeredictoDelSupervisor(clientUuid: string, v: VeredictoDelSupervisor): Promise<boolean> {
  const veredicto = { salio: v.numero !== null, numero: v.numero, autorizadoPor: v.autorizadoPor, cajeroId: v.cajeroId, anotadoEl: v.anotadoEl };
  const result = await execute(
    `UPDATE pending_emissions
        SET status = CASE WHEN ? IS NULL THEN 'descartada' ELSE 'orphan' END,
            document_number = ?,
            sale_payload_json = json_set(COALESCE(CASE WHEN json_valid(sale_payload_json) THEN sale_payload_json END, '{}'),
                                         '$.veredictoDelSupervisor', json(?)),
            updated_at = ${NOW_MS}
      WHERE client_uuid = ? AND status = 'in_flight' AND numero_reservado IS NULL`,
    [v.numero, v.numero, JSON.stringify(veredicto), clientUuid],
  );
  return result.rowsAffected > 0;
}
