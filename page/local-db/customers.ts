// The customer cache, customers created or reactivated offline, their clinical patches
// and the queues that carry those to the back end; the move from a local id to the
// server's. Every write is one statement.
import { execute, insertRowsInChunks, select } from './db';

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
  const payload = JSON.stringify(patch);
  await execute(
    `INSERT INTO pending_customer_updates (id, payload_json, sync_status, attempts, updated_at)
     VALUES (?, ?, 'pending', 0, datetime('now'))
     ON CONFLICT (id) DO UPDATE SET payload_json = CASE WHEN json_valid(payload_json)
         THEN json_patch(payload_json, excluded.payload_json) ELSE excluded.payload_json END,
       sync_status = 'pending', attempts = 0, last_error = NULL, updated_at = excluded.updated_at`,
    [id, payload]);
}
