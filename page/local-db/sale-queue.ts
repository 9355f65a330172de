// The sale queue (`pending_tickets`) and the counts over every upload queue: what waits,
// what the server refused, and whether the till may be paired again.
import { execute, select } from './db';
import { cutError } from './error-text';
import { contarLoDeLaCajaSinSubir, contarRechazadosDeLaCaja } from './journal-uploads';
import { getLocalSetting } from './settings';
import { readQueuedPayload } from './stored-payloads';

export const CLAVE_CAJA_EMPAREJADA = 'pos_caja_emparejada';
const WAITING = "('pending','syncing','failed')";

export interface PendingTicketInput {
  clientUuid: string;
  cashSessionId: string;
  terminalId: string;
  branchId: string;
  customerId: string | null;
  exchangeRateUsdBs: number;
  payload: unknown;
  type?: 'sale' | 'return';
}

export interface PendingTicketRow {
  client_uuid: string;
  cash_session_id: string;
  terminal_id: string;
  branch_id: string;
  customer_id: string | null;
  exchange_rate_usd_bs: number;
  payload_json: string;
  sync_status: string;
  sync_attempts: number;
  last_error: string | null;
  created_at: string;
  type: string;
  provisional_number: string | null;
}

/** Queues a sale or return once: a second row with the same client UUID fails on the key. */
export async function enqueuePendingTicket(t: PendingTicketInput): Promise<void> {
  const payload = t.payload as { provisionalNumber?: unknown } | null;
  const provisional = typeof payload?.provisionalNumber === 'string' ? payload.provisionalNumber : null;
  await execute(
    `INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, customer_id,
       exchange_rate_usd_bs, payload_json, sync_status, sync_attempts, type, provisional_number)
     VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', 0, ?, ?)`,
    [t.clientUuid, t.cashSessionId, t.terminalId, t.branchId, t.customerId, t.exchangeRateUsdBs,
      JSON.stringify(t.payload), t.type ?? 'sale', provisional],
  );
}

/** True while a row of this client UUID is in the queue, whatever its state. */
export async function isTicketQueued(clientUuid: string): Promise<boolean> {
  const rows = await select<{ one: number }>('SELECT 1 AS one FROM pending_tickets WHERE client_uuid = ?', [clientUuid]);
  return rows.length > 0;
}

export async function listPendingTickets(): Promise<PendingTicketRow[]> {
  return select<PendingTicketRow>(
    `SELECT * FROM pending_tickets WHERE sync_status IN ${WAITING} ORDER BY created_at, rowid`,
  );
}

export async function markSyncing(clientUuid: string): Promise<void> {
  await execute(
    "UPDATE pending_tickets SET sync_status = 'syncing', sync_attempts = sync_attempts + 1 WHERE client_uuid = ?",
    [clientUuid],
  );
}

export async function markSynced(clientUuid: string): Promise<void> {
  await execute('DELETE FROM pending_tickets WHERE client_uuid = ?', [clientUuid]);
}

export async function markFailed(clientUuid: string, error: unknown): Promise<void> {
  await execute("UPDATE pending_tickets SET sync_status = 'failed', last_error = ? WHERE client_uuid = ?", [
    cutError(error),
    clientUuid,
  ]);
}

export async function devolverALaCola(clientUuid: string): Promise<void> {
  await execute("UPDATE pending_tickets SET sync_status = 'pending', last_error = NULL WHERE client_uuid = ?", [
    clientUuid,
  ]);
}

const QUEUE_COUNTS = `
  (SELECT COUNT(*) FROM pending_tickets WHERE sync_status IN ${WAITING})
  + (SELECT COUNT(*) FROM pending_cash_ops WHERE sync_status IN ${WAITING})
  + (SELECT COUNT(*) FROM pending_fiscal_z WHERE status <> 'synced')
  + (SELECT COUNT(*) FROM pending_note_registrations WHERE sync_status IN ${WAITING})
  + (SELECT COUNT(*) FROM pending_customers WHERE sync_status = 'pending')
  + (SELECT COUNT(*) FROM pending_customer_updates WHERE sync_status IN ('pending','failed'))
  + (SELECT COUNT(*) FROM pending_prescriptions WHERE sync_status = 'pending')
  + (SELECT COUNT(*) FROM local_quotes WHERE sync_status IN ('pending','failed'))`;

async function journalsOrZero(count: () => Promise<number>): Promise<number> {
  try {
    return await count();
  } catch (error) {
    console.warn('[local-db]', 'no se pudo contar lo de la caja sin subir:', error instanceof Error ? error.message : error);
    return 0;
  }
}

/** Every row still to upload, over all queues and the till-control journals. */
export async function countPendingTickets(): Promise<number> {
  const [row] = await select<{ n: number }>(`SELECT ${QUEUE_COUNTS} AS n`);
  return (row?.n ?? 0) + (await journalsOrZero(contarLoDeLaCajaSinSubir));
}

/** What changes the till's count: waiting sales, cash operations and note registrations. */
export async function contarLoQueCambiaElArqueo(): Promise<number> {
  const [row] = await select<{ n: number }>(
    `SELECT (SELECT COUNT(*) FROM pending_tickets WHERE sync_status IN ${WAITING})
          + (SELECT COUNT(*) FROM pending_cash_ops WHERE sync_status IN ${WAITING})
          + (SELECT COUNT(*) FROM pending_note_registrations WHERE sync_status IN ${WAITING}) AS n`,
  );
  return row?.n ?? 0;
}

export async function contarDocumentosSinSubir(): Promise<number> {
  const [row] = await select<{ n: number }>(
    `SELECT (SELECT COUNT(*) FROM pending_tickets WHERE sync_status IN ${WAITING})
          + (SELECT COUNT(*) FROM pending_note_registrations WHERE sync_status IN ${WAITING}) AS n`,
  );
  return row?.n ?? 0;
}

export interface ResumenDeLaCola {
  pendientes: number;
  rechazados: number;
  desde: string | null;
}

export async function resumenDeLaCola(): Promise<ResumenDeLaCola> {
  const pendientes = await countPendingTickets();
  const [row] = await select<{ rechazados: number; desde: string | null }>(
    `SELECT (SELECT COUNT(*) FROM pending_tickets WHERE sync_status = 'failed')
          + (SELECT COUNT(*) FROM pending_cash_ops WHERE sync_status = 'failed')
          + (SELECT COUNT(*) FROM pending_note_registrations WHERE sync_status = 'failed')
          + (SELECT COUNT(*) FROM local_quotes WHERE sync_status = 'failed')
          + (SELECT COUNT(*) FROM pending_customer_updates WHERE sync_status = 'failed') AS rechazados,
            (SELECT MIN(created_at) FROM (
               SELECT created_at FROM pending_tickets WHERE sync_status IN ${WAITING}
               UNION ALL SELECT created_at FROM pending_cash_ops WHERE sync_status IN ${WAITING}
               UNION ALL SELECT created_at FROM pending_note_registrations WHERE sync_status IN ${WAITING})) AS desde`,
  );
  const journals = await journalsOrZero(contarRechazadosDeLaCaja);
  return { pendientes, rechazados: (row?.rechazados ?? 0) + journals, desde: row?.desde ?? null };
}

async function quietly<T>(read: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await read();
  } catch {
    return fallback;
  }
}

/** A message that forbids pairing with `terminalId` while another till's work waits; null to go ahead. */
export async function motivoParaNoEmparejar(terminalId: string): Promise<string | null> {
  const n = await countPendingTickets();
  if (n === 0) return null;
  const paired = await quietly(() => getLocalSetting(CLAVE_CAJA_EMPAREJADA), null);
  const queued = await select<{ terminal_id: string }>(
    `SELECT DISTINCT terminal_id FROM pending_tickets WHERE sync_status IN ${WAITING} ORDER BY terminal_id`,
  );
  const other = [paired, ...queued.map((r) => r.terminal_id)].find((id) => id && id !== terminalId);
  if (!other) return null;
  const code = await quietly(async () => {
    const [row] = await select<{ code: string }>('SELECT code FROM local_terminals WHERE id = ?', [other]);
    return row?.code ?? null;
  }, null);
  const s = code ? `la caja ${code}` : 'la caja con que estaba emparejado';
  return `Este equipo tiene ${n} operación(es) sin subir de ${s}. Suba primero lo pendiente: empareje de nuevo con ${s}, espere a que la cola quede vacía y después empareje con la otra.`;
}

/** The client UUIDs of the branch's sales still waiting to go up. */
export async function waitingSaleIds(branchId: string): Promise<string[]> {
  const rows = await select<{ id: string }>(
    `SELECT client_uuid AS id FROM pending_tickets WHERE branch_id = ? AND type = 'sale' AND sync_status IN ${WAITING}`,
    [branchId],
  );
  return rows.map((r) => r.id);
}

/** Product and quantity of every item of the branch's sales still queued (stock not yet seen by the server). */
export async function unsyncedSaleItems(branchId: string): Promise<{ productId: string; quantity: number }[]> {
  const rows = await select<{ id: string; type: string; payload_json: string }>(
    `SELECT client_uuid AS id, type, payload_json FROM pending_tickets
      WHERE branch_id = ? AND type = 'sale' AND sync_status IN ${WAITING}`,
    [branchId],
  );
  const items: { productId: string; quantity: number }[] = [];
  for (const row of rows) {
    const sale = readQueuedPayload(row);
    if (sale?.type !== 'sale') continue;
    for (const item of sale.payload.items) {
      if (item.productId && item.quantity > 0) items.push({ productId: item.productId, quantity: item.quantity });
    }
  }
  return items;
}
