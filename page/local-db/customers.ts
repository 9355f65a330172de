// The customer cache, customers created or reactivated offline, their clinical patches
// and the queues that carry those to the back end; the move from a local id to the
// server's. Every write is one statement.
import { execute, insertRowsInChunks, select } from './db';
import { PAYLOAD_PATHS as P } from '../model/ticket-payload';

export interface LocalCustomerRow {
  id: string; full_name: string; document: string | null; doc_type: string | null; phone: string | null;
  email: string | null; address: string | null; customer_type: string; allergies: string | null;
  chronic_conditions: string | null; birth_date: string | null; is_active: number; credit_limit_usd: number;
  outstanding_balance_usd: number | null; store_credit_usd: number; conditions_json: string | null;
  refill_reminders_opt_out: number; credit_days: number; default_discount_percent: number | null;
}

export interface IncomingCustomer {
  id: string; fullName: string; document?: string | null; docType?: string | null; phone?: string | null;
  email?: string | null; address?: string | null; customerType?: string | null; allergies?: string | null;
  chronicConditions?: string | null; birthDate?: string | null; isActive?: boolean | null; creditLimitUsd?: number | null;
  outstandingBalanceUsd?: number | null; storeCreditUsd?: number | null; conditions?: unknown[] | null;
  refillRemindersOptOut?: boolean | null; creditDays?: number | null; defaultDiscountPercent?: number | null;
}

export interface ClinicalPatch {
  allergies: string | null; chronicConditions: string | null; birthDate: string | null;
  email?: string | null; address?: string | null; conditions?: unknown[] | null; refillRemindersOptOut?: boolean;
}

const CUSTOMER_COLUMNS = 'id, full_name, document, doc_type, phone, email, address, customer_type, allergies, chronic_conditions, birth_date, is_active, credit_limit_usd, outstanding_balance_usd, store_credit_usd, conditions_json, refill_reminders_opt_out, credit_days, default_discount_percent';
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export async function upsertLocalCustomers(list: readonly IncomingCustomer[]): Promise<void> {
  await insertRowsInChunks(
    `INSERT OR REPLACE INTO customers (${CUSTOMER_COLUMNS}, updated_at) VALUES`,
    `(${CUSTOMER_COLUMNS.split(',').map(() => '?').join(', ')}, datetime('now'))`,
    list.map((c) => [
      c.id, c.fullName, c.document ?? null, c.docType ?? null, c.phone ?? null, c.email ?? null, c.address ?? null,
      c.customerType || 'retail', c.allergies ?? null, c.chronicConditions ?? null, c.birthDate ?? null,
      c.isActive === false ? 0 : 1, finite(c.creditLimitUsd) ? c.creditLimitUsd : 0,
      finite(c.outstandingBalanceUsd) ? c.outstandingBalanceUsd : null, finite(c.storeCreditUsd) ? c.storeCreditUsd : 0,
      c.conditions?.length ? JSON.stringify(c.conditions) : null, c.refillRemindersOptOut ? 1 : 0,
      finite(c.creditDays) ? c.creditDays : 30,
      finite(c.defaultDiscountPercent) && c.defaultDiscountPercent > 0 ? c.defaultDiscountPercent : null,
    ]),
  );
}

export async function findLocalCustomerByDocument(
  docType: string, documentNumber: string, options: { conInactivos?: boolean } = {},
): Promise<LocalCustomerRow | null> {
  const [row] = await select<LocalCustomerRow>(
    `SELECT ${CUSTOMER_COLUMNS} FROM customers WHERE doc_type = ? AND document = ? ${options.conInactivos ? '' : 'AND is_active = 1'}
     ORDER BY is_active DESC LIMIT 1`,
    [docType, documentNumber]);
  return row ?? null;
}

export async function findLocalCustomerById(id: string): Promise<LocalCustomerRow | null> {
  const [row] = await select<LocalCustomerRow>(`SELECT ${CUSTOMER_COLUMNS} FROM customers WHERE id = ?`, [id]);
  return row ?? null;
}

export async function countLocalCustomers(): Promise<number> {
  const [row] = await select<{ n: number }>('SELECT COUNT(*) AS n FROM customers');
  return row?.n ?? 0;
}

async function applyClinicalPatch(id: string, patch: ClinicalPatch): Promise<void> {
  const given = (v: unknown) => (v === undefined ? 0 : 1);
  await execute(
    `UPDATE customers SET allergies = ?, chronic_conditions = ?, birth_date = ?,
       email = CASE WHEN ? THEN ? ELSE email END, address = CASE WHEN ? THEN ? ELSE address END,
       conditions_json = CASE WHEN ? THEN ? ELSE conditions_json END,
       refill_reminders_opt_out = CASE WHEN ? THEN ? ELSE refill_reminders_opt_out END, updated_at = datetime('now')
     WHERE id = ?`,
    [patch.allergies ?? null, patch.chronicConditions ?? null, patch.birthDate ?? null,
      given(patch.email), patch.email ?? null, given(patch.address), patch.address ?? null,
      given(patch.conditions), patch.conditions?.length ? JSON.stringify(patch.conditions) : null,
      given(patch.refillRemindersOptOut), patch.refillRemindersOptOut ? 1 : 0, id]);
}

/**
 * Applies the patch and queues it. A patch already queued for the customer is merged
 * under the new one in the same statement, so a second offline edit never drops
 * fields that only the first changed.
 */
export async function saveClinicalPatchOffline(id: string, patch: ClinicalPatch): Promise<void> {
  await applyClinicalPatch(id, patch);
  // Keys are this module's constants; values travel as JSON (null stays null: it clears).
  const keys = PATCH_KEYS.filter((k) => patch[k] !== undefined);
  const sets = keys.map((k) => `, '$.${k}', json(?)`).join('');
  await execute(
    `INSERT INTO pending_customer_updates (id, payload_json, sync_status, attempts, updated_at)
     VALUES (?, ?, 'pending', 0, datetime('now'))
     ON CONFLICT (id) DO UPDATE SET payload_json = CASE WHEN json_valid(payload_json)
         THEN json_set(payload_json${sets}) ELSE excluded.payload_json END,
       sync_status = 'pending', attempts = 0, last_error = NULL, updated_at = excluded.updated_at`,
    [id, JSON.stringify(patch), ...keys.map((k) => JSON.stringify(patch[k] ?? null))]);
}

const PATCH_KEYS = ['allergies', 'chronicConditions', 'birthDate', 'email', 'address', 'conditions', 'refillRemindersOptOut'] as const;

/** After a pull overwrote the rows: applies again every queued patch not yet synced; a failing one is skipped. */
export async function reapplyPendingCustomerUpdates(): Promise<void> {
  const rows = await select<{ id: string; payload_json: string }>(
    "SELECT id, payload_json FROM pending_customer_updates WHERE sync_status <> 'synced'");
  for (const row of rows) {
    try {
      await applyClinicalPatch(row.id, JSON.parse(row.payload_json) as ClinicalPatch);
    } catch (error) {
      console.warn('[clinico] no se pudo reaplicar un cambio clínico pendiente:', error instanceof Error ? error.message : error);
    }
  }
}

export interface PendingRow { id: string; payload_json: string; created_at: string; sync_status: string; attempts: number; last_error: string | null }

export async function listPendingCustomerUpdates(): Promise<PendingRow[]> {
  return select<PendingRow>(`SELECT id, payload_json, created_at, sync_status, attempts, last_error FROM pending_customer_updates
    WHERE sync_status IN ('pending', 'failed') ORDER BY created_at, rowid`);
}

const cut500 = (text: string) => text.slice(0, 500);
// Table names below are constants of this module.
async function markQueueFailed(table: string, id: string, error: string): Promise<void> {
  await execute(`UPDATE ${table} SET sync_status = 'pending', attempts = attempts + 1, last_error = ?, updated_at = datetime('now') WHERE id = ?`,
    [cut500(error), id]);
}

export const markCustomerUpdateSynced = (id: string) => execute('DELETE FROM pending_customer_updates WHERE id = ?', [id]).then(() => {});
export const markCustomerUpdateFailed = (id: string, error: string) => markQueueFailed('pending_customer_updates', id, error);

export interface OfflineCustomer {
  id: string; fullName: string; documentNumber: string; documentType: string; phone?: string | null;
  email?: string | null; address?: string | null; customerType?: string | null;
}

/**
 * Queues the customer, then writes its row. In this order a failure never leaves a
 * row that no upload will ever carry (the look-ups would hand out its id).
 */
export async function createCustomerOffline(c: OfflineCustomer, payload: unknown): Promise<void> {
  await enqueueCustomer(c.id, payload);
  await execute(
    `INSERT OR REPLACE INTO customers (id, full_name, document, doc_type, phone, email, address, customer_type, is_active, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, datetime('now'))`,
    [c.id, c.fullName, c.documentNumber, c.documentType, c.phone ?? null, c.email ?? null, c.address ?? null, c.customerType || 'retail']);
}

async function enqueueCustomer(id: string, payload: unknown): Promise<void> {
  await execute(`INSERT OR REPLACE INTO pending_customers (id, payload_json, sync_status, attempts, updated_at)
    VALUES (?, ?, 'pending', 0, datetime('now'))`, [id, JSON.stringify(payload)]);
}

export async function markLocalCustomerActive(id: string): Promise<void> {
  await execute("UPDATE customers SET is_active = 1, updated_at = datetime('now') WHERE id = ?", [id]);
}

export async function reactivateCustomerOffline(id: string): Promise<void> {
  await markLocalCustomerActive(id);
  await enqueueCustomer(id, { id, reactivar: true });
}

export async function listPendingCustomers(): Promise<PendingRow[]> {
  return select<PendingRow>(`SELECT id, payload_json, created_at, sync_status, attempts, last_error FROM pending_customers
    WHERE sync_status = 'pending' ORDER BY created_at, rowid`);
}
export const markCustomerSynced = (id: string) => execute('DELETE FROM pending_customers WHERE id = ?', [id]).then(() => {});
export const markCustomerFailed = (id: string, error: string) => markQueueFailed('pending_customers', id, error);

/**
 * The server answered a customer made here with its own id: every row and queued
 * payload that names the local id (sales, prescriptions, cash operations, quotes,
 * parked sales, the clinical patch) moves to the server's id, then the local row goes.
 * Each step can be repeated, so an interruption is finished by the next call.
 */
export async function remapLocalCustomerId(localId: string, serverId: string): Promise<void> {
  if (!localId || !serverId || localId === serverId) return;
  const others = CUSTOMER_COLUMNS.split(', ').filter((c) => c !== 'id').join(', ');
  await execute(`INSERT OR IGNORE INTO customers (id, ${others}, updated_at) SELECT ?, ${others}, datetime('now') FROM customers WHERE id = ?`,
    [serverId, localId]);
  await markLocalCustomerActive(serverId);
  // Only a top-level customerId equal to the local id is rewritten.
  const payloadTables: [string, string][] = [['pending_tickets', 'client_uuid'], ['pending_prescriptions', 'id'],
    ['pending_cash_ops', 'client_uuid'], ['local_quotes', 'id'], ['local_suspended_tickets', 'id']];
  for (const [table] of payloadTables) {
    await execute(
      `UPDATE ${table} SET payload_json = json_set(payload_json, '${P.customerId}', ?)
       WHERE instr(payload_json, ?) > 0 AND json_valid(payload_json) AND json_extract(payload_json, '${P.customerId}') = ?`,
      [serverId, localId, localId]);
    // Parked sales and quotes keep the whole customer object.
    await execute(
      `UPDATE ${table} SET payload_json = json_set(payload_json, '${P.customerRef}', ?)
       WHERE instr(payload_json, ?) > 0 AND json_valid(payload_json) AND json_extract(payload_json, '${P.customerRef}') = ?`,
      [serverId, localId, localId]);
  }
  for (const table of ['pending_tickets', 'local_quotes', 'local_sale_tickets', 'prescriptions']) {
    await execute(`UPDATE ${table} SET customer_id = ? WHERE customer_id = ?`, [serverId, localId]);
  }
  await execute(`INSERT OR REPLACE INTO pending_customer_updates (id, payload_json, sync_status, attempts, last_error, created_at, updated_at)
    SELECT ?, payload_json, sync_status, attempts, last_error, created_at, datetime('now') FROM pending_customer_updates WHERE id = ?`,
    [serverId, localId]);
  await execute('DELETE FROM pending_customer_updates WHERE id = ?', [localId]);
  await execute('DELETE FROM customers WHERE id = ?', [localId]);
}
