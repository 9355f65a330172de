// The Z queue (`pending_fiscal_z`, key "serial:zNumber") and the note registrations
// (`pending_note_registrations`) the back end still has to hear of.
import { execute, select } from './db';
import { parseObject } from '../model/stored-json';
import { cutError } from './error-text';
import { PAYLOAD_PATHS as P } from '../model/ticket-payload';

export interface FiscalZRecord {
  machineSerial: string;
  zNumber: number;
  [key: string]: unknown;
}

export const zKey = (serial: string, zNumber: number | string): string => `${serial}:${zNumber}`;

export async function enqueueFiscalZ(z: FiscalZRecord): Promise<void> {
  await execute("INSERT OR IGNORE INTO pending_fiscal_z (id, payload_json, status) VALUES (?, ?, 'pending')", [
    zKey(z.machineSerial, z.zNumber),
    JSON.stringify(z),
  ]);
}

export async function listPendingFiscalZ(): Promise<{ id: string; payload_json: string; attempts: number; last_error: string | null; created_at: string }[]> {
  return select("SELECT * FROM pending_fiscal_z WHERE status = 'pending' ORDER BY created_at, rowid");
}

export async function markFiscalZSynced(id: string): Promise<void> {
  await execute("UPDATE pending_fiscal_z SET status = 'synced', updated_at = datetime('now') WHERE id = ?", [id]);
}

export async function markFiscalZFailed(id: string, error: unknown): Promise<void> {
  await execute("UPDATE pending_fiscal_z SET attempts = attempts + 1, last_error = ?, updated_at = datetime('now') WHERE id = ?", [
    cutError(error),
    id,
  ]);
}

/**
 * The newest Z of the machine. The serial is compared exactly (substr, not LIKE): a
 * serial may hold "_" or "%", which LIKE would read as wildcards.
 */
export async function findLastLocalFiscalZ(machineSerial: string): Promise<FiscalZRecord | null> {
  const prefix = `${machineSerial}:`;
  const rows = await select<{ payload_json: string }>(
    `SELECT payload_json FROM pending_fiscal_z WHERE substr(id, 1, ?) = ?
      ORDER BY CAST(substr(id, ? + 1) AS INTEGER) DESC, created_at DESC, rowid DESC`,
    [prefix.length, prefix, prefix.length],
  );
  for (const row of rows) {
    const z = parseObject(row.payload_json);
    if (z) return z as FiscalZRecord;
  }
  return null;
}

const ZERO_AMOUNTS = ['additionalRate3Sale', 'additionalRate3Tax', 'exemptSales', 'generalRate1Sale', 'generalRate1Tax',
  'reducedRate2Sale', 'reducedRate2Tax', 'totalDevolution', 'totalSalesGross', 'totalSalesNet', 'totalTax'] as const;

/** Marks where the machine's Z numbering stands on the server, without uploading anything. */
export async function recordarUltimoZDelServidor(
  machineSerial: string | null,
  last: { zNumber?: number | null; closedAt?: string | null; lastInvoiceNumber?: string | number | null } | null,
): Promise<void> {
  const zNumber = last?.zNumber;
  if (!machineSerial || zNumber === null || zNumber === undefined || !Number.isFinite(Number(zNumber))) return;
  const local = await findLastLocalFiscalZ(machineSerial);
  if (local && Number(local.zNumber) >= Number(zNumber)) return;
  const record = {
    ...Object.fromEntries(ZERO_AMOUNTS.map((k) => [k, 0])),
    closedAt: last?.closedAt ?? null,
    lastInvoiceNumber: last?.lastInvoiceNumber ?? null,
    machineSerial,
    zNumber: Number(zNumber),
  };
  await execute("INSERT OR IGNORE INTO pending_fiscal_z (id, payload_json, status) VALUES (?, ?, 'synced')", [
    zKey(machineSerial, Number(zNumber)),
    JSON.stringify(record),
  ]);
}

export interface NoteRegistration {
  clientUuid: string;
  kind: string;
  noteId: string | null;
  documentNumber: string | null;
  payload: unknown;
}

export async function enqueueNoteRegistration(n: NoteRegistration): Promise<void> {
  await execute(
    `INSERT OR IGNORE INTO pending_note_registrations (client_uuid, kind, note_id, document_number, payload_json, sync_status)
     VALUES (?, ?, ?, ?, ?, 'pending')`,
    [n.clientUuid, n.kind, n.noteId, n.documentNumber, JSON.stringify(n.payload)],
  );
}

/** A document the server already knows: kept as registered so it is never sent again. */
export async function anotarDocumentoYaRegistrado(n: NoteRegistration): Promise<void> {
  await execute(
    `INSERT OR IGNORE INTO pending_note_registrations (client_uuid, kind, note_id, document_number, payload_json, sync_status, synced_at)
     VALUES (?, ?, ?, ?, ?, 'synced', datetime('now'))`,
    [n.clientUuid, n.kind, n.noteId, n.documentNumber, JSON.stringify(n.payload)],
  );
}

export async function notasDeDebitoDeLaCaja(): Promise<{ kind: string; payload_json: string }[]> {
  return select("SELECT kind, payload_json FROM pending_note_registrations WHERE kind IN ('debit_pos','mark_emitted') ORDER BY created_at, rowid");
}

export async function listPendingNoteRegistrations(): Promise<Record<string, unknown>[]> {
  return select("SELECT * FROM pending_note_registrations WHERE sync_status IN ('pending','syncing','failed') ORDER BY created_at, rowid");
}

export async function markNoteRegistrationSyncing(clientUuid: string): Promise<void> {
  await execute("UPDATE pending_note_registrations SET sync_status = 'syncing', sync_attempts = sync_attempts + 1 WHERE client_uuid = ?", [clientUuid]);
}

export async function markNoteRegistrationSynced(clientUuid: string): Promise<void> {
  await execute("UPDATE pending_note_registrations SET sync_status = 'synced', synced_at = datetime('now'), last_error = NULL WHERE client_uuid = ?", [clientUuid]);
}

export async function markNoteRegistrationFailed(clientUuid: string, error: unknown): Promise<void> {
  await execute("UPDATE pending_note_registrations SET sync_status = 'failed', last_error = ? WHERE client_uuid = ?", [cutError(error), clientUuid]);
}

/** Whether the sale's fiscal document registration still waits in the queue (pending, syncing or failed). */
export async function documentoDeVentaEnCola(saleId: string): Promise<boolean> {
  const [row] = await select<{ one: number }>(
    `SELECT 1 AS one FROM pending_note_registrations
      WHERE kind = 'sale_document' AND sync_status IN ('pending','syncing','failed')
        AND (note_id = ? OR (json_valid(payload_json) AND (json_extract(payload_json, '$.ticketId') = ?
                                                          OR json_extract(payload_json, '$.clientUuid') = ?)))
      LIMIT 1`,
    [saleId, saleId, saleId],
  );
  return !!row;
}

/** Returns of this till still waiting to upload with no note printed: the office queues their credit note once they arrive. */
export async function countReturnsWithoutNote(): Promise<number> {
  const [row] = await select<{ n: number }>(
    `SELECT COUNT(*) AS n FROM pending_tickets
      WHERE type = 'return' AND sync_status IN ('pending','syncing','failed')
        AND NOT (json_valid(payload_json)
                 AND (COALESCE(CAST(json_extract(payload_json, '${P.emittedNoteNumber}') AS TEXT), '') <> ''
                      OR COALESCE(CAST(json_extract(payload_json, '${P.fiscalDocumentNumber}') AS TEXT), '') <> ''))`,
  );
  return row?.n ?? 0;
}
