// Finding one sale of the branch by the number on its receipt (the till's ticket number,
// the provisional number or the fiscal invoice number), the list of every sale a number
// may be, and one sale by id. Sales are the seeded tickets, those added through control
// and the sales and returns the tills uploaded.
import { catalogueOf, handleCatalogueControl, type WireRow } from './catalogue';
import { Failure, ok, type Reply, type RequestContext, type Route } from './http';
import { recordsOf, type SimState } from './state';

/** Every ticket the server holds, newest first. */
function allTickets(state: SimState): WireRow[] {
  const uploaded = [...recordsOf(state, 'sales'), ...recordsOf(state, 'returns')]
    .map((r) => ({ ...r, createdAt: r.createdAt ?? r.receivedAt }) as WireRow);
  return [...catalogueOf(state).tickets.values(), ...uploaded]
    .sort((a, b) => String(b.createdAt ?? '').localeCompare(String(a.createdAt ?? '')));
}

const text = (v: unknown): string | null => (typeof v === 'number' && Number.isFinite(v) ? String(v) : typeof v === 'string' && v !== '' ? v : null);
/** Trimmed, without "#" and leading zeros. */
const norm = (v: string): string => v.trim().replace(/^#/, '').trim().replace(/^0+(?=\d)/, '');
/** A ticket number's own digits: 7 for 7, and for "V-CAJA-01-00000007" too. */
const ticketKey = (v: unknown): string | null => {
  const t = text(v);
  if (t === null) return null;
  const digits = /(\d+)$/.exec(t.trim());
  return digits ? norm(digits[1] as string) : norm(t);
};

function matches(t: WireRow, typed: string): ('factura' | 'ticket' | 'provisional')[] {
  const wanted = norm(typed);
  const bare = typed.trim().replace(/^#/, '').trim().toUpperCase();
  const found: ('factura' | 'ticket' | 'provisional')[] = [];
  const fiscal = text(t.fiscalDocumentNumber);
  if (wanted && fiscal !== null && norm(fiscal) === wanted) found.push('factura');
  if (wanted && ticketKey(t.ticketNumber) === wanted) found.push('ticket');
  const provisional = text(t.provisionalNumber);
  if (bare && provisional !== null && provisional.toUpperCase() === bare) found.push('provisional');
  return found;
}

/** The first ticket of the branch passing `test`, the asking till's first. */
function firstOf(ctx: RequestContext, branchId: string, test: (t: WireRow) => boolean): Reply {
  const terminalId = ctx.query.get('terminalId');
  const rows = allTickets(ctx.state).filter((t) => t.branchId === branchId && test(t));
  const found = rows.find((t) => terminalId && t.terminalId === terminalId) ?? rows[0];
  if (!found) throw new Failure(404, 'Ticket no encontrado');
  return ok(found);
}

function byNumber(ctx: RequestContext): Reply {
  const wanted = norm(ctx.params.number ?? '');
  const found = allTickets(ctx.state).find((t) => t.terminalId === ctx.params.terminalId && t.type !== 'return' && ticketKey(t.ticketNumber) === wanted);
  if (!found) throw new Failure(404, 'Ticket no encontrado');
  return ok(found);
}

const byProvisional = (ctx: RequestContext) =>
  firstOf(ctx, ctx.params.branchId ?? '', (t) => (text(t.provisionalNumber) ?? '').toUpperCase() === (ctx.params.text ?? '').trim().toUpperCase());
const byBranchNumber = (ctx: RequestContext) =>
  firstOf(ctx, ctx.params.branchId ?? '', (t) => t.type !== 'return' && ticketKey(t.ticketNumber) === norm(ctx.params.number ?? ''));
const byFiscal = (ctx: RequestContext) =>
  firstOf(ctx, ctx.params.branchId ?? '', (t) => { const f = text(t.fiscalDocumentNumber); return f !== null && norm(f) === norm(ctx.params.text ?? ''); });

const cents = (x: number): number => Math.round(x * 100) / 100;

/** Every sale of the branch the number may be, as the chooser lists them. */
function search(ctx: RequestContext): Reply {
  const branchId = ctx.query.get('branchId') ?? '';
  const typed = ctx.query.get('numero') ?? '';
  const terminalId = ctx.query.get('terminalId');
  const tipo = ctx.query.get('tipo') ?? 'cualquiera';
  if (!typed.trim()) throw new Failure(400, 'Indique el número a buscar.');
  const list = allTickets(ctx.state).flatMap((t) => {
    if (t.branchId !== branchId) return [];
    if (tipo !== 'cualquiera' && t.type !== tipo) return [];
    const coincidePor = matches(t, typed);
    if (!coincidePor.length) return [];
    const terminal = ctx.state.terminals.get(String(t.terminalId));
    const customer = (t.customer ?? null) as WireRow | null;
    const docs = Array.isArray(t.emittedDocuments) ? (t.emittedDocuments as WireRow[]) : [];
    const rate = Number(t.exchangeRateUsdBs) || 0;
    return [{
      coincidePor,
      customerDocument: customer?.documentNumber ? `${String(customer.documentType ?? 'V')}-${String(customer.documentNumber)}` : null,
      customerName: text(customer?.fullName),
      deEstaCaja: terminalId !== null && t.terminalId === terminalId,
      fecha: text(t.createdAt),
      fiscalDocumentNumber: text(t.fiscalDocumentNumber),
      id: String(t.id),
      machineSerial: text(t.fiscalMachineSerial) ?? text(docs[0]?.machineSerial),
      pendiente: false,
      provisionalNumber: text(t.provisionalNumber),
      status: text(t.status) ?? 'finalized',
      terminalCode: terminal?.code ?? null,
      terminalId: text(t.terminalId),
      terminalName: terminal?.name ?? null,
      ticketNumber: typeof t.ticketNumber === 'number' || typeof t.ticketNumber === 'string' ? t.ticketNumber : null,
      totalBs: typeof t.totalBs === 'number' ? t.totalBs : cents(Number(t.totalUsd ?? 0) * rate),
      totalUsd: Number(t.totalUsd ?? 0),
      type: t.type === 'return' ? 'return' : 'sale',
    }];
  });
  return ok(list);
}

function byId(ctx: RequestContext): Reply {
  const id = ctx.params.id ?? '';
  const found = allTickets(ctx.state).find((t) => String(t.id) === id || t.clientUuid === id);
  if (!found) throw new Failure(404, 'Ticket no encontrado');
  return ok(found);
}

/**
 * Control `POST /__control/sales-tickets {tickets}`: sales in the server's ticket shape,
 * kept beside what is there (nothing is reset). Each needs a text id and its till; the
 * branch is the till's unless given; finalized sales made now unless they say otherwise.
 */
export function addSaleTickets(state: SimState, body: Record<string, unknown>): Reply {
  const tickets = body.tickets;
  if (!Array.isArray(tickets) || !tickets.every((t) => typeof t === 'object' && t !== null && typeof (t as WireRow).id === 'string')) {
    throw new Failure(400, 'tickets must be a list of objects with a text id');
  }
  const now = new Date().toISOString();
  const rows = (tickets as WireRow[]).map((t) => {
    const terminal = state.terminals.get(String(t.terminalId));
    if (!terminal) throw new Failure(400, `ticket ${String(t.id)}: no terminal ${String(t.terminalId)}`);
    return { status: 'finalized', type: 'sale', createdAt: now, branchId: terminal.branchId, items: [], payments: [], customer: null, ...t };
  });
  handleCatalogueControl(state, 'POST /catalogue/rows', { tickets: rows });
  return { status: 201, body: { added: rows.length } };
}

/** "/v1/sales/tickets/:id" comes last in the route table: it must not shadow the fixed ticket paths. */
export const saleTicketRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/sales/tickets/by-number/:terminalId/:number', access: 'terminal', handle: byNumber },
  { method: 'GET', pattern: '/v1/sales/tickets/by-provisional/:branchId/:text', access: 'terminal', handle: byProvisional },
  { method: 'GET', pattern: '/v1/sales/tickets/by-branch-number/:branchId/:number', access: 'terminal', handle: byBranchNumber },
  { method: 'GET', pattern: '/v1/sales/tickets/by-fiscal/:branchId/:text', access: 'terminal', handle: byFiscal },
  { method: 'GET', pattern: '/v1/sales/tickets/buscar', access: 'terminal', handle: search },
];

export const saleTicketByIdRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/sales/tickets/:id', access: 'terminal', handle: byId },
];
