// The till's journals, uploaded in batches: the drawer's foreign bills, and the
// cash-control upload (card charges and batches, PIN authorisations, fiscal
// emissions, plus snapshots of the parked sales and of the queues). A batch is
// checked whole before anything is kept, so a refused batch keeps nothing; each
// row is kept once by its key however often it comes.
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, recordOnce, tillOf } from './records';
import { recordsOf } from './state';

interface Journal {
  /** Field of the request body that lists the rows. */
  field: string;
  /** Records kind of the control interface. */
  kind: string;
  /** The row's own key. */
  key: string;
  /** Named in the 422: "Falta id en el billete 3." */
  what: string;
}

const BILLS: Journal = { field: 'bills', kind: 'cashBills', key: 'id', what: 'el billete' };
const CASH_CONTROL: Journal[] = [
  { field: 'cobros', kind: 'cardCharges', key: 'id', what: 'el cobro con tarjeta' },
  { field: 'lotes', kind: 'cardBatches', key: 'id', what: 'el cierre de lote' },
  { field: 'autorizaciones', kind: 'authorizations', key: 'id', what: 'la autorización' },
  { field: 'emisiones', kind: 'emissions', key: 'clientUuid', what: 'la emisión' },
];

/** The rows of one journal in the body; absent is none, anything but a list of keyed objects a 422. */
function rowsOf(body: Record<string, unknown>, journal: Journal, required: boolean): Record<string, unknown>[] {
  const rows = body[journal.field];
  if (rows === undefined && !required) return [];
  if (!Array.isArray(rows)) throw new Failure(422, `«${journal.field}» debe ser una lista.`);
  rows.forEach((row: unknown, i) => {
    const keyed = typeof row === 'object' && row !== null && !Array.isArray(row) && typeof (row as Record<string, unknown>)[journal.key] === 'string';
    if (!keyed || (row as Record<string, string>)[journal.key] === '') {
      throw new Failure(422, `Falta ${journal.key} en ${journal.what} ${i + 1}.`);
    }
  });
  return rows as Record<string, unknown>[];
}

function bills(ctx: RequestContext): Reply {
  const rows = rowsOf(identifiedBody(ctx, 'los billetes', []), BILLS, true);
  for (const row of rows) recordOnce(ctx, BILLS.kind, BILLS.key, row);
  return ok({ recibidos: rows.length });
}

function cashControl(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el control de caja', []);
  const batches = CASH_CONTROL.map((journal) => ({ journal, rows: rowsOf(body, journal, false) }));
  const parked = body.parqueadas;
  if (parked !== undefined && !Array.isArray(parked)) throw new Failure(422, '«parqueadas» debe ser una lista.');
  const queue = body.cola;
  if (queue !== undefined && (typeof queue !== 'object' || queue === null || Array.isArray(queue))) {
    throw new Failure(422, '«cola» debe ser un objeto.');
  }

  for (const { journal, rows } of batches) for (const row of rows) recordOnce(ctx, journal.kind, journal.key, row);
  // Snapshots replace each other at the office; each one received is kept so tests count them.
  if (parked) createRecord(ctx, 'parkedSalesSnapshots', { parqueadas: parked });
  if (queue) createRecord(ctx, 'queueSummaries', queue as Record<string, unknown>);
  return ok({ recibidos: Object.fromEntries(batches.map(({ journal, rows }) => [journal.field, rows.length])) });
}

/**
 * The float the till's latest close left that no opening has received yet, as the office
 * knows it from the bills uploaded: close rows kept as "fondo" that no bill names.
 */
function pendingFloat(ctx: RequestContext): Reply {
  const mine = recordsOf(ctx.state, BILLS.kind).filter((b) => b.terminalId === tillOf(ctx).id);
  const closes = mine.filter((b) => b.reason === 'close');
  const latest = closes.reduce<Record<string, unknown> | null>(
    (best, b) => (!best || String(b.occurredAt) > String(best.occurredAt) ? b : best), null);
  const named = new Set(recordsOf(ctx.state, BILLS.kind).map((b) => b.fromBillId).filter(Boolean));
  const bills = closes
    .filter((b) => latest && b.cashSessionId === latest.cashSessionId && b.destination === 'fondo' && !named.has(b.id))
    .map((b) => ({ id: b.id, cashSessionId: b.cashSessionId, currency: b.currency, denomination: b.denomination, serial: b.serial ?? null, occurredAt: b.occurredAt }));
  return ok({ bills });
}

export const cashJournalRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/cash-bills/fondo-pendiente', access: 'terminal', handle: pendingFloat },
  { method: 'POST', pattern: '/v1/cash-bills/sync', access: 'terminal', handle: bills },
  { method: 'POST', pattern: '/v1/control-de-caja/sincronizar', access: 'terminal', handle: cashControl },
];
