// Reading the `payload_json` of the ticket tables. A queued row (`pending_tickets`) holds
// the sale or return as the till wrote it and is parsed through its schema; a cached row
// (`local_sale_tickets`) holds the back end's ticket, read as an object. A row that does
// not read is reported with its id and left where it is: never taken for a sale of zero.
import { parseObject, type JsonObject } from '../model/stored-json';
import {
  returnTicketPayloadSchema,
  saleTicketPayloadSchema,
  type ReturnTicketPayload,
  type SaleTicketPayload,
} from '../model/ticket-payload';

export type QueuedPayload =
  | { type: 'sale'; payload: SaleTicketPayload; raw: JsonObject }
  | { type: 'return'; payload: ReturnTicketPayload; raw: JsonObject };

function report(table: string, id: string, why: string): void {
  console.warn('[local-db]', `${table} ${id}: payload_json ilegible (${why}); se deja sin tocar y no se cuenta`);
}

/** A queued sale or return, by the row's type; null (reported) when it does not parse. */
export function readQueuedPayload(row: { id: string; type: string; payload_json: string | null }): QueuedPayload | null {
  const raw = parseObject(row.payload_json);
  if (!raw) {
    report('pending_tickets', row.id, 'no es un objeto JSON');
    return null;
  }
  if (row.type === 'return') {
    const parsed = returnTicketPayloadSchema.safeParse(raw);
    if (parsed.success) return { type: 'return', payload: parsed.data, raw };
    report('pending_tickets', row.id, describeIssues(parsed.error.issues));
    return null;
  }
  const parsed = saleTicketPayloadSchema.safeParse(raw);
  if (parsed.success) return { type: 'sale', payload: parsed.data, raw };
  report('pending_tickets', row.id, describeIssues(parsed.error.issues));
  return null;
}

/** A cached ticket (the back end's shape, or the one built for a queued sale); null (reported) when not an object. */
export function readCachedPayload(row: { id: string; payload_json: string | null }): JsonObject | null {
  const raw = parseObject(row.payload_json);
  if (!raw) report('local_sale_tickets', row.id, 'no es un objeto JSON');
  return raw;
}

function describeIssues(issues: readonly { path: readonly PropertyKey[]; message: string }[]): string {
  return issues
    .slice(0, 3)
    .map((i) => `${i.path.map(String).join('.') || '(raíz)'}: ${i.message}`)
    .join('; ');
}
