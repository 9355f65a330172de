// Prescriptions and their dispensed counts, the queue of prescriptions captured here.
// A prescription still waiting in the queue is never dropped by a full replacement:
// losing it would let a controlled prescription be dispensed twice.
import { execute, insertRowsInChunks, select } from './db';
import { toStoredInstantOrNull } from './server-instant';

export interface IncomingPrescriptionItem {
  id: string; productId: string; quantityPrescribed: number | string; quantityDispensed?: number | string | null;
  notes?: string | null; posology?: string | null; product?: { description?: string | null; shortName?: string | null } | null;
}
export interface IncomingPrescription {
  id: string; customerId?: string | null; doctorName?: string | null; doctorIdNumber?: string | null;
  issuedAt?: string | null; expiresAt?: string | null; status?: string | null; notes?: string | null;
  prescriptionNumber?: string | null; createdAt?: string | null; items?: IncomingPrescriptionItem[] | null;
}

/** A prescription item counts as fully dispensed within this many units. */
export const DISPENSED_EPSILON = 0.001;

export async function upsertLocalPrescriptions(list: readonly IncomingPrescription[], options: { replaceAll?: boolean } = {}): Promise<void> {
  for (const p of list) {
    await execute(
      `INSERT OR REPLACE INTO prescriptions (id, customer_id, doctor_name, doctor_id_number, issued_at, expires_at, status, notes,
         prescription_number, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))`,
      [p.id, p.customerId ?? null, p.doctorName ?? null, p.doctorIdNumber ?? null, p.issuedAt ?? null,
        toStoredInstantOrNull(p.expiresAt, 'el vencimiento del récipe'), p.status || 'active', p.notes ?? null,
        p.prescriptionNumber ?? null, p.createdAt ?? null]);
    // The REPLACE above removed the old items through the foreign key.
    const items = p.items ?? [];
    await insertRowsInChunks(
      `INSERT OR REPLACE INTO prescription_items (id, prescription_id, product_id, quantity_prescribed, quantity_dispensed, notes,
         posology, product_description, product_short_name) VALUES`, '(?, ?, ?, ?, ?, ?, ?, ?, ?)',
      items.map((i) => [i.id, p.id, i.productId, Number(i.quantityPrescribed) || 0, Number(i.quantityDispensed ?? 0) || 0,
        i.notes ?? null, i.posology ?? null, i.product?.description ?? null, i.product?.shortName ?? null]));
  }
  if (options.replaceAll) {
    // After the new list is in (no gap), drop the rest except those still waiting to go up.
    const keep = JSON.stringify(list.map((p) => p.id));
    const stale = `SELECT id FROM prescriptions WHERE id NOT IN (SELECT value FROM json_each(?))
      AND id NOT IN (SELECT id FROM pending_prescriptions)`;
    await execute(`DELETE FROM prescription_items WHERE prescription_id IN (${stale})`, [keep]);
    await execute(`DELETE FROM prescriptions WHERE id IN (${stale})`, [keep]);
  }
}

export async function deleteLocalPrescriptions(ids: readonly string[]): Promise<void> {
  for (let i = 0; i < ids.length; i += 500) {
    const slice = JSON.stringify(ids.slice(i, i + 500));
    await execute('DELETE FROM prescription_items WHERE prescription_id IN (SELECT value FROM json_each(?))', [slice]);
    await execute('DELETE FROM prescriptions WHERE id IN (SELECT value FROM json_each(?))', [slice]);
  }
}

export interface LocalPrescriptionItem {
  id: string; prescription_id: string; product_id: string; quantity_prescribed: number; quantity_dispensed: number;
  posology: string | null; product_description: string | null; product_short_name: string | null;
}
export interface LocalPrescription {
  id: string; customer_id: string | null; doctor_name: string | null; doctor_id_number: string | null; issued_at: string | null;
  expires_at: string | null; status: string; prescription_number: string | null; items: LocalPrescriptionItem[];
}

/** Active or partly dispensed and not expired at `now`, oldest issue first, with items (two queries). */
export async function findActivePrescriptionsByCustomer(customerId: string, now: Date = new Date()): Promise<LocalPrescription[]> {
  const rows = await select<Omit<LocalPrescription, 'items'>>(
    `SELECT id, customer_id, doctor_name, doctor_id_number, issued_at, expires_at, status, prescription_number FROM prescriptions
     WHERE customer_id = ? AND status IN ('active', 'partially_dispensed') AND (expires_at IS NULL OR expires_at > ?)
     ORDER BY issued_at, rowid`, [customerId, now.toISOString()]);
  if (!rows.length) return [];
  const items = await select<LocalPrescriptionItem>(
    `SELECT i.id, i.prescription_id, i.product_id, i.quantity_prescribed, i.quantity_dispensed, i.posology,
       COALESCE(i.product_description, p.description) AS product_description, COALESCE(i.product_short_name, p.short_name) AS product_short_name
     FROM prescription_items i LEFT JOIN products p ON p.id = i.product_id
     WHERE i.prescription_id IN (SELECT value FROM json_each(?)) ORDER BY i.rowid`, [JSON.stringify(rows.map((r) => r.id))]);
  return rows.map((r) => ({ ...r, items: items.filter((i) => i.prescription_id === r.id) }));
}

/** One statement: the item's new count, then its prescription's status from every item. */
async function changeDispensed(itemId: string, expression: string, quantity: number): Promise<void> {
  await execute(`UPDATE prescription_items SET quantity_dispensed = ${expression} WHERE id = ?`, [quantity, itemId]);
  await execute(
    `UPDATE prescriptions SET updated_at = datetime('now'), status = CASE
       WHEN NOT EXISTS (SELECT 1 FROM prescription_items i WHERE i.prescription_id = prescriptions.id
         AND i.quantity_dispensed < i.quantity_prescribed - ${DISPENSED_EPSILON}) THEN 'fully_dispensed'
       WHEN EXISTS (SELECT 1 FROM prescription_items i WHERE i.prescription_id = prescriptions.id
         AND i.quantity_dispensed > 0 AND i.quantity_dispensed < i.quantity_prescribed) THEN 'partially_dispensed'
       ELSE 'active' END
     WHERE id = (SELECT prescription_id FROM prescription_items WHERE id = ?)`, [itemId]);
}

export const incrementLocalPrescriptionItemDispensed = (itemId: string, quantity: number) =>
  changeDispensed(itemId, 'MIN(quantity_prescribed, quantity_dispensed + ?)', quantity);
export const decrementLocalPrescriptionItemDispensed = (itemId: string, quantity: number) =>
  changeDispensed(itemId, 'MAX(0, quantity_dispensed - ?)', quantity);

export async function countLocalPrescriptions(): Promise<number> {
  const [row] = await select<{ n: number }>("SELECT COUNT(*) AS n FROM prescriptions WHERE status IN ('active', 'partially_dispensed')");
  return row?.n ?? 0;
}

const compactId = (s: string) => s.trim().toUpperCase().replace(/[\s.-]/g, '');

export async function findLocalPrescriptionByNumber(
  number: string, physician: { idNumber?: string | null; name?: string | null },
): Promise<Omit<LocalPrescription, 'items'> | null> {
  const rows = await select<Omit<LocalPrescription, 'items'>>(
    `SELECT id, customer_id, doctor_name, doctor_id_number, issued_at, expires_at, status, prescription_number FROM prescriptions
     WHERE UPPER(TRIM(prescription_number)) = ? AND status <> 'cancelled' ORDER BY rowid`, [number.trim().toUpperCase()]);
  const givenId = physician.idNumber ? compactId(physician.idNumber) : '';
  return rows.find((r) => (givenId && r.doctor_id_number?.trim()
    ? compactId(r.doctor_id_number) === givenId
    : (r.doctor_name ?? '').trim().toUpperCase() === (physician.name ?? '').trim().toUpperCase())) ?? null;
}

export async function enqueuePendingPrescription(id: string, payload: unknown): Promise<void> {
  await execute(`INSERT OR REPLACE INTO pending_prescriptions (id, payload_json, sync_status, attempts, updated_at)
    VALUES (?, ?, 'pending', 0, datetime('now'))`, [id, JSON.stringify(payload)]);
}
export async function listPendingPrescriptions(): Promise<{ id: string; payload_json: string; attempts: number; last_error: string | null; created_at: string }[]> {
  return select("SELECT id, payload_json, attempts, last_error, created_at FROM pending_prescriptions WHERE sync_status = 'pending' ORDER BY created_at, rowid");
}
export async function countPendingPrescriptions(): Promise<number> {
  const [row] = await select<{ n: number }>("SELECT COUNT(*) AS n FROM pending_prescriptions WHERE sync_status = 'pending'");
  return row?.n ?? 0;
}
export async function markPrescriptionSynced(id: string): Promise<void> {
  await execute('DELETE FROM pending_prescriptions WHERE id = ?', [id]);
}
export async function markPrescriptionFailed(id: string, error: string): Promise<void> {
  await execute(`UPDATE pending_prescriptions SET sync_status = 'pending', attempts = attempts + 1, last_error = ?, updated_at = datetime('now')
    WHERE id = ?`, [error.slice(0, 500), id]);
}
