// The customer pull: keyset pages of 1,000 after an id (`afterId` / `siguiente`), with a
// checkpoint so that a first full pull cut short resumes where it stopped, and the old
// numbered pages of 500 for a back end that does not page by key. The one-customer
// pull for the sales screen lives here too.
import { API_ENDPOINTS } from '../backend/endpoints';
import { reapplyPendingCustomerUpdates, upsertLocalCustomers, type IncomingCustomer } from '../local-db/customers';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { deltaCursor, FULL_PULL_MAX_AGE_MS, saveDeltaCursor } from './delta-cursor';
import { fetchNumberedPages, getList, wireNumber, wireRows, wireText, withIds, type WireRow } from './pull-pages';
import { storePrescriptionsOfCustomer } from './pull-prescriptions';

const KEYSET_LIMIT = 1000;
const NUMBERED_LIMIT = 500;
const FIRST_AFTER_ID = '00000000-0000-0000-0000-000000000000';

const cursorKey = (branchId: string) => `customers:${branchId}`;
export const customerCheckpointMark = (branchId: string) => `delta:${cursorKey(branchId)}:a-medias`;

interface Checkpoint {
  cursor: string;
  asOf: string | null;
}

const nullableText = (value: unknown): string | null => wireText(value);

export function customerFromWire(c: WireRow): IncomingCustomer {
  return {
    id: String(c.id),
    fullName: wireText(c.fullName) ?? '',
    document: nullableText(c.documentNumber),
    docType: nullableText(c.documentType),
    phone: nullableText(c.phone),
    email: nullableText(c.email),
    address: nullableText(c.address),
    customerType: nullableText(c.customerType),
    allergies: nullableText(c.allergies),
    chronicConditions: nullableText(c.chronicConditions),
    birthDate: nullableText(c.birthDate),
    isActive: typeof c.isActive === 'boolean' ? c.isActive : null,
    creditLimitUsd: wireNumber(c.creditLimitUsd) ?? 0,
    creditDays: wireNumber(c.creditDays),
    defaultDiscountPercent: wireNumber(c.defaultDiscountPercent),
    outstandingBalanceUsd: wireNumber(c.outstandingBalanceUsd),
    storeCreditUsd: wireNumber(c.storeCreditUsd) ?? 0,
    conditions: wireRows(c.clinicalConditions).map((k) => ({ id: k.id, type: k.type, name: k.name })),
    refillRemindersOptOut: c.refillRemindersOptOut === true,
  };
}

async function storePage(rows: readonly WireRow[]): Promise<void> {
  await upsertLocalCustomers(withIds(rows, 'clientes').map(customerFromWire));
}

async function readCheckpoint(branchId: string): Promise<Checkpoint | null> {
  try {
    const text = await leerMarca(customerCheckpointMark(branchId));
    if (!text) return null;
    const parsed = JSON.parse(text) as Partial<Checkpoint>;
    return typeof parsed.cursor === 'string' && parsed.cursor
      ? { cursor: parsed.cursor, asOf: typeof parsed.asOf === 'string' ? parsed.asOf : null }
      : null;
  } catch (error) {
    console.warn('[clientes] punto de reanudación ilegible; se empieza de cero:', error instanceof Error ? error.message : error);
    return null;
  }
}

async function quietly(what: string, step: () => Promise<void>): Promise<void> {
  try {
    await step();
  } catch (error) {
    console.warn(`[clientes] ${what}:`, error instanceof Error ? error.message : error);
  }
}

/**
 * Answers the customers received. A failing page leaves the earlier pages stored and
 * the cursor where it was; during a full pull the checkpoint names the next page.
 */
export async function pullCustomers(branchId: string, forced: boolean): Promise<number> {
  const key = cursorKey(branchId);
  const checkpoint = await readCheckpoint(branchId);
  const cursor = checkpoint ? null : await deltaCursor(key, forced, FULL_PULL_MAX_AGE_MS.customers);
  const full = cursor === null;
  const since = cursor ? { updatedSince: cursor } : {};
  let afterId = checkpoint?.cursor ?? FIRST_AFTER_ID;
  let asOf = checkpoint?.asOf ?? null;
  let received = 0;
  for (;;) {
    const answer = await getList(API_ENDPOINTS.customers.root, { isActive: 'todos', afterId, limit: KEYSET_LIMIT, ...since });
    if (answer.siguiente === undefined) {
      // A back end that pages the old way ignores afterId: start again by page number.
      const numbered = await fetchNumberedPages(API_ENDPOINTS.customers.root, { isActive: 'todos', ...since }, NUMBERED_LIMIT, storePage);
      await quietly('no se pudieron reaplicar los cambios clínicos pendientes', reapplyPendingCustomerUpdates);
      await saveDeltaCursor(key, numbered.asOf, full);
      return numbered.received;
    }
    asOf ??= answer.asOf ?? null;
    await storePage(answer.data);
    received += answer.data.length;
    const next = answer.siguiente ?? '';
    if (!next || !answer.data.length) break;
    afterId = next;
    if (full) {
      const mark: Checkpoint = { cursor: next, asOf };
      await quietly('no se pudo guardar el punto de reanudación', () => guardarMarca(customerCheckpointMark(branchId), JSON.stringify(mark)));
    }
  }
  await quietly('no se pudieron reaplicar los cambios clínicos pendientes', reapplyPendingCustomerUpdates);
  await saveDeltaCursor(key, asOf, full);
  if (checkpoint || full) await guardarMarca(customerCheckpointMark(branchId), '');
  return received;
}

/** One customer brought to the till (found or not), then their open prescriptions. */
export async function traerClienteALaCaja(customerId: string): Promise<void> {
  const answer = await getList(API_ENDPOINTS.customers.root, { id: customerId, isActive: 'todos', limit: 1 });
  const customer = withIds(answer.data, 'clientes').find((c) => c.id === customerId);
  if (!customer) return;
  await upsertLocalCustomers([customerFromWire(customer)]);
  await quietly('no se pudieron reaplicar los cambios clínicos pendientes', reapplyPendingCustomerUpdates);
  await storePrescriptionsOfCustomer(String(customer.id));
}
