// The prescription pull: open prescriptions of the chain ("active" and "partially_dispensed")
// in pages of 200, and the re-imputation of what queued sales dispensed, so a pull never
// gives back units the counter already handed over.
import { z } from 'zod';
import { API_ENDPOINTS } from '../backend/endpoints';
import {
  deleteLocalPrescriptions,
  incrementLocalPrescriptionItemDispensed,
  upsertLocalPrescriptions,
  type IncomingPrescription,
} from '../local-db/prescriptions';
import { unsyncedPrescriptionDispenses } from '../local-db/unsynced-figures';
import { deltaCursor, FULL_PULL_MAX_AGE_MS, saveDeltaCursor } from './delta-cursor';
import { fetchNumberedPages, type PagedFetch } from './pull-pages';

const PAGE_SIZE = 200;
const OPEN_STATUSES = ['active', 'partially_dispensed'] as const;

const cursorKey = (branchId: string) => `prescriptions:${branchId}`;

const text = z.string().nullish();
const quantity = z.union([z.number(), z.string()]);
const PrescriptionSchema = z.object({
  id: z.string().min(1), customerId: text, doctorName: text, doctorIdNumber: text, issuedAt: text, expiresAt: text,
  status: text, notes: text, prescriptionNumber: text, createdAt: text,
  items: z.array(z.object({
    id: z.string().min(1), productId: z.string().min(1), quantityPrescribed: quantity, quantityDispensed: quantity.nullish(),
    notes: text, posology: text, product: z.object({ description: text, shortName: text }).nullish(),
  })).nullish(),
});

/** The rows that read as prescriptions; the others are logged with their id and left out. */
function readPrescriptions(page: readonly unknown[]): IncomingPrescription[] {
  return page.flatMap((row) => {
    const parsed = PrescriptionSchema.safeParse(row);
    if (parsed.success) return [parsed.data];
    const id = typeof row === 'object' && row !== null ? String((row as { id?: unknown }).id) : '?';
    console.warn(`[recipes] récipe ${id} ilegible; se deja fuera:`, parsed.error.issues[0]?.message);
    return [];
  });
}

async function fetchAll(params: Record<string, unknown>): Promise<{ rows: IncomingPrescription[]; fetched: PagedFetch }> {
  const rows: IncomingPrescription[] = [];
  const fetched = await fetchNumberedPages(API_ENDPOINTS.prescriptions.root, params, PAGE_SIZE, async (page) => {
    rows.push(...readPrescriptions(page));
  });
  return { rows, fetched };
}

const isOpen = (p: IncomingPrescription) => (OPEN_STATUSES as readonly (string | null | undefined)[]).includes(p.status);

/** Adds back what queued sales dispensed (of `itemIds` when given); logs, never fails. */
async function reimputeQueuedDispenses(itemIds?: ReadonlySet<string>): Promise<void> {
  try {
    const dispensed = await unsyncedPrescriptionDispenses();
    let count = 0;
    for (const [itemId, quantity] of dispensed) {
      if (itemIds && !itemIds.has(itemId)) continue;
      await incrementLocalPrescriptionItemDispensed(itemId, quantity);
      count += 1;
    }
    console.info(`[recipes] ${count} ítem(s) de récipe re-imputados desde la cola.`);
  } catch (error) {
    console.warn('[recipes] no se pudo re-imputar lo dispensado sin subir:', error instanceof Error ? error.message : error);
  }
}

const itemIdsOf = (list: readonly IncomingPrescription[]) => new Set(list.flatMap((p) => (p.items ?? []).map((i) => i.id)));

/** Answers the prescriptions stored. */
export async function pullPrescriptions(branchId: string, forced: boolean): Promise<number> {
  const key = cursorKey(branchId);
  const cursor = await deltaCursor(key, forced, FULL_PULL_MAX_AGE_MS.prescriptions);
  if (cursor) {
    const { rows, fetched } = await fetchAll({ updatedSince: cursor });
    const open = rows.filter(isOpen);
    await upsertLocalPrescriptions(open);
    await deleteLocalPrescriptions(rows.filter((p) => !isOpen(p)).map((p) => p.id));
    await reimputeQueuedDispenses(itemIdsOf(open));
    await saveDeltaCursor(key, fetched.asOf, false);
    return open.length;
  }
  const active = await fetchAll({ status: 'active' });
  const partial = await fetchAll({ status: 'partially_dispensed' });
  const all = [...active.rows, ...partial.rows];
  await upsertLocalPrescriptions(all, { replaceAll: true });
  await reimputeQueuedDispenses();
  await saveDeltaCursor(key, active.fetched.asOf, true);
  return all.length;
}

/** The customer's open prescriptions stored, with what queued sales dispensed of them added back. */
export async function storePrescriptionsOfCustomer(customerId: string): Promise<void> {
  const lists = [];
  for (const status of OPEN_STATUSES) lists.push(...(await fetchAll({ customerId, status })).rows);
  await upsertLocalPrescriptions(lists);
  await reimputeQueuedDispenses(itemIdsOf(lists));
}
