// A return whose fiscal credit note was printed (or was printing) when the till stopped, before
// the return was registered: the note's journal row keeps the return as it stood (quantities,
// refunds, reason, restock), and the mark of the sale names the row. From them the sales
// screen takes the return up again and its checkout registers it with that note, never a
// second one. No React here.
import { isFiscalNoteAttempt } from '../fiscal/methods/emission-recovery';
import { printedCreditNoteKey } from '../fiscal/thermal-note';
import { emissionOfSale, listInFlightEmissions, type EmissionRow } from '../local-db/emission-journal';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { notaTermicaYaRegistrada } from '../local-db/thermal-numbers';
import { parseObject, type JsonObject } from '../model/stored-json';

/** What the note's row says of its return. */
export interface ReturnOfNote {
  /** The row's key, which is also the return's UUID. */
  clientUuid: string;
  /** The sale being returned. */
  ticketId: string;
  /** The note's number once known (null while the row is still in flight). */
  documentNumber: string | null;
  facturaAfectada: string | null;
  items: { saleTicketItemId: string | null; productId: string; quantity: number }[];
  /** The note's lines as printed (name and quantity). */
  lines: { name: string; quantity: number }[];
  refunds: { paymentMethod: string; amountUsd: number }[];
  reason: string | null;
  restock: boolean | null;
  /** When the attempt to print the note began (the note's time, as near as the till knows it). */
  emittedAt: string | null;
}

const text = (v: unknown): string | null => (typeof v === 'string' && v.trim() !== '' ? v : null);
const objects = (v: unknown): JsonObject[] => (Array.isArray(v) ? (v.filter((x) => typeof x === 'object' && x !== null) as JsonObject[]) : []);

/** The return kept in a fiscal credit note's row; none for any other row or a snapshot without its return. */
export function returnOfNoteRow(row: Pick<EmissionRow, 'client_uuid' | 'method_key' | 'counter_kind' | 'document_number' | 'sale_payload_json'>): ReturnOfNote | null {
  if (!isFiscalNoteAttempt(row) || row.counter_kind !== 'credit_note') return null;
  const snapshot = parseObject(row.sale_payload_json);
  const draft = (snapshot?.devolucion ?? null) as JsonObject | null;
  const ticketId = text(snapshot?.ticketId);
  if (!snapshot || !draft || !ticketId) return null;
  const items = objects(draft.items).flatMap((i) => {
    const productId = text(i.productId);
    const quantity = Number(i.quantity);
    return productId && quantity > 0 ? [{ saleTicketItemId: text(i.saleTicketItemId), productId, quantity }] : [];
  });
  if (items.length === 0) return null;
  const refunds = objects(draft.refunds).flatMap((r) => {
    const paymentMethod = text(r.paymentMethod);
    const amountUsd = Number(r.amountUsd);
    return paymentMethod && Number.isFinite(amountUsd) && amountUsd > 0 ? [{ paymentMethod, amountUsd }] : [];
  });
  const nota = (snapshot.nota ?? null) as JsonObject | null;
  return {
    clientUuid: row.client_uuid,
    ticketId,
    documentNumber: row.document_number,
    facturaAfectada: text(nota?.facturaAfectada) ?? text(snapshot.facturaAfectada),
    items,
    lines: objects(snapshot.lines).map((l) => ({ name: String(l.name ?? ''), quantity: Number(l.quantity) || 0 })),
    refunds,
    reason: text(snapshot.motivoDeLaDevolucion) ?? text(snapshot.reason),
    restock: typeof snapshot.restock === 'boolean' ? snapshot.restock : null,
    emittedAt: text(snapshot.emitidaEl),
  };
}

const itemKey = (i: { saleTicketItemId?: string | null; productId: string; quantity: number }) =>
  `${i.saleTicketItemId ?? ''}|${i.productId}|${Math.round(i.quantity * 1000)}`;

/** Whether the cart returns exactly what the note was printed for (sale item, product and quantity, in any order). */
export function sameReturnItems(
  printed: readonly ReturnOfNote['items'][number][], cart: readonly { saleTicketItemId?: string | null; productId: string; quantity: number }[],
): boolean {
  const a = printed.map(itemKey).sort();
  const b = cart.filter((l) => l.quantity > 0).map(itemKey).sort();
  return a.length === b.length && a.every((k, i) => k === b[i]);
}

/** The return UUID the sale's mark names (the note printed, or about to print, for it), or null. */
async function markedReturnUuid(ticketId: string): Promise<string | null> {
  const stored = parseObject(await leerMarca(printedCreditNoteKey(ticketId)));
  return text(stored?.devolucionUuid);
}

/**
 * Whether the return the sale's mark names is queued or registered on this till already: the
 * page went away between registering it and leaving return mode. The mark is cleared then, so
 * the sale's next return starts afresh.
 */
export async function markedReturnRegistered(ticketId: string): Promise<boolean> {
  const uuid = await markedReturnUuid(ticketId);
  if (!uuid || !(await notaTermicaYaRegistrada({ clientUuid: uuid, documentNumber: null }))) return false;
  await guardarMarca(printedCreditNoteKey(ticketId), '');
  return true;
}

/** The return of the note named by the sale's mark, whatever became of the row (for the reason it was printed with). */
export async function returnOfMarkedNote(ticketId: string): Promise<ReturnOfNote | null> {
  const uuid = await markedReturnUuid(ticketId);
  const row = uuid ? await emissionOfSale(uuid) : null;
  return row && ['in_flight', 'orphan', 'done'].includes(row.status) ? returnOfNoteRow(row) : null;
}

/**
 * The first return to take up again, oldest first: a fiscal credit note's row still in flight
 * or printed and unregistered, whose return is not registered on this till and which the
 * sale's mark still names (the checkout keys the note by that mark: without it a resumed
 * return could print a second note, so it is left to the recovery). `ticketId` narrows it to
 * one sale.
 */
export async function findReturnToResume(ticketId?: string | null): Promise<ReturnOfNote | null> {
  for (const row of await listInFlightEmissions()) {
    const found = returnOfNoteRow(row);
    if (!found || (ticketId && found.ticketId !== ticketId)) continue;
    if (await notaTermicaYaRegistrada({ clientUuid: found.clientUuid, documentNumber: null })) continue;
    if ((await markedReturnUuid(found.ticketId)) !== found.clientUuid) continue;
    return found;
  }
  return null;
}
