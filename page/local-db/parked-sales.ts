// Parked sales of the till (`local_suspended_tickets`) and return drafts (`return_drafts`).
import { execute, select } from './db';

export interface SuspendedTicketInput {
  id: string; terminalId: string; branchId: string; docRef: string; refCompact: string; customerDoc: string | null;
  customerName: string | null; cashierName: string | null; itemCount: number; totalUsd: number; payload: unknown; createdAt?: string | null;
}

export async function listSuspendedTickets(terminalId: string): Promise<Record<string, unknown>[]> {
  return select('SELECT * FROM local_suspended_tickets WHERE terminal_id = ? ORDER BY created_at DESC, rowid DESC', [terminalId]);
}

/** An update keeps till, branch and creation time. */
export async function saveSuspendedTicket(t: SuspendedTicketInput): Promise<void> {
  await execute(
    `INSERT INTO local_suspended_tickets (id, terminal_id, branch_id, doc_ref, ref_compact, customer_doc, customer_name,
       cashier_name, item_count, total_usd, payload_json, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, COALESCE(?, datetime('now')), datetime('now'))
     ON CONFLICT(id) DO UPDATE SET doc_ref = excluded.doc_ref, ref_compact = excluded.ref_compact,
       customer_doc = excluded.customer_doc, customer_name = excluded.customer_name, cashier_name = excluded.cashier_name,
       item_count = excluded.item_count, total_usd = excluded.total_usd, payload_json = excluded.payload_json,
       updated_at = datetime('now')`,
    [t.id, t.terminalId, t.branchId, t.docRef, t.refCompact, t.customerDoc, t.customerName, t.cashierName, t.itemCount,
      t.totalUsd, JSON.stringify(t.payload), t.createdAt ?? null],
  );
}

export async function deleteSuspendedTicket(id: string): Promise<void> {
  await execute('DELETE FROM local_suspended_tickets WHERE id = ?', [id]);
}

/**
 * Saves each, then drops the till's parked sales not in the list (all of them for an
 * empty list) except those in `keepIds`: rows the caller could not read, which it has
 * no right to erase.
 */
export async function replaceSuspendedTickets(
  terminalId: string,
  tickets: readonly SuspendedTicketInput[],
  keepIds: readonly string[] = [],
): Promise<void> {
  for (const t of tickets) await saveSuspendedTicket({ ...t, terminalId });
  const keep = JSON.stringify([...tickets.map((t) => t.id), ...keepIds]);
  await execute(
    'DELETE FROM local_suspended_tickets WHERE terminal_id = ? AND id NOT IN (SELECT value FROM json_each(?))',
    [terminalId, keep],
  );
}

export async function saveReturnDraft<Line extends { quantity?: unknown }>(ticketId: string | null, lines: readonly Line[]): Promise<void> {
  const kept = lines.filter((l) => Number(l?.quantity) > 0);
  if (!ticketId || kept.length === 0) return;
  await execute(
    `INSERT INTO return_drafts (ticket_id, payload_json, created_at) VALUES (?, ?, datetime('now'))
     ON CONFLICT(ticket_id) DO UPDATE SET payload_json = excluded.payload_json, created_at = excluded.created_at`,
    [ticketId, JSON.stringify(kept)],
  );
}

export async function findReturnDraft(ticketId: string): Promise<unknown[] | null> {
  const [row] = await select<{ payload_json: string }>('SELECT payload_json FROM return_drafts WHERE ticket_id = ?', [ticketId]);
  if (!row) return null;
  try {
    const value: unknown = JSON.parse(row.payload_json);
    return Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

export async function deleteReturnDraft(ticketId: string): Promise<void> {
  await execute('DELETE FROM return_drafts WHERE ticket_id = ?', [ticketId]);
}
