// The small reference sets a till pulls whole before anyone signs in (the till's key
// alone): branches, tills, quotes, prescribers, promotions,
// settings, exchange rates and bank holidays, payment methods, bank accounts and the
// supervisors. Lists answer `{data, total}`; the data come from the seed.
import { Failure, ok, type RequestContext, type Route } from './http';
import { quoteMatches, quoteRows, quoteView } from './quotes';
import type { SeedRate, SimState } from './state';
import { branchRecord, terminalRecord } from './terminals';

type WireRecord = Record<string, unknown>;

export interface SeedReference {
  /** What only GET /v1/branches/:id adds to a branch (legal name, images…), by branch id. */
  branchDetails?: Record<string, WireRecord>;
  /** Quotes the office issued, with `branchId`, `issueDate` (ISO) and `items`. */
  quotes?: WireRecord[];
  /** With `isActive`. */
  prescribers?: WireRecord[];
  clinicalConditions?: WireRecord[];
  /** With `isActive`. */
  promotions?: WireRecord[];
  /** GET /v1/config: key → value (null values are sent as null). */
  config?: Record<string, string | number | boolean | null>;
  holidays?: { date: string; name: string }[];
  /** With `isActive`. */
  bankAccounts?: WireRecord[];
  /** The branch's contingency context (contingency.ts), by branch id. */
  contingency?: Record<string, WireRecord>;
}

const DAY_MS = 86_400_000;

const referenceOf = (ctx: RequestContext): SeedReference => ctx.state.seed.reference ?? {};
const list = (data: unknown[]) => ok({ data, total: data.length });

/** A whole number from the query at least `min`, else the default. */
function whole(ctx: RequestContext, name: string, fallback: number, min = 1): number {
  const text = ctx.query.get(name);
  if (text === null || text === '') return fallback;
  const n = Number(text);
  if (!Number.isInteger(n) || n < min) throw new Failure(400, 'Bad Request', { [name]: 'mustBeInteger' });
  return n;
}

/** `page` (from 1) and `limit` over `rows`, with the whole count. */
function paged(ctx: RequestContext, rows: unknown[], defaultLimit: number) {
  const page = whole(ctx, 'page', 1);
  const limit = whole(ctx, 'limit', defaultLimit);
  const data = rows.slice((page - 1) * limit, page * limit);
  return { data, total: rows.length, page, limit, totalPages: Math.max(1, Math.ceil(rows.length / limit)) };
}

/** `isActive=true` keeps the active rows; absent, every row. */
const activeOnly = (ctx: RequestContext, name: string, rows: WireRecord[]): WireRecord[] =>
  ctx.query.get(name) === 'true' ? rows.filter((r) => r.isActive !== false) : rows;

function branches(ctx: RequestContext) {
  return list([...ctx.state.branches.values()].map(branchRecord));
}

/** The detail of one branch: its list entry and what only this path carries. */
function branchById(ctx: RequestContext) {
  const branch = ctx.state.branches.get(ctx.params.id ?? '');
  if (!branch) throw new Failure(404, 'Sucursal no encontrada');
  return ok({ ...branchRecord(branch), ...referenceOf(ctx).branchDetails?.[branch.id] });
}

function terminals(ctx: RequestContext) {
  return list([...ctx.state.terminals.values()].map((t) => terminalRecord(ctx.state, t)));
}

/** The branch's quotes of the last `sinceDays` days matching `search`, newest first; items only with `withItems`. */
function quotes(ctx: RequestContext) {
  const branchId = ctx.query.get('branchId');
  const since = Date.now() - whole(ctx, 'sinceDays', 30) * DAY_MS;
  const withItems = ctx.query.get('withItems') === 'true';
  const search = ctx.query.get('search') ?? '';
  const rows = quoteRows(ctx.state)
    .filter((q) => !branchId || q.branchId === branchId)
    .filter((q) => quoteMatches(q, search))
    .map((q) => quoteView(ctx.state, q))
    .filter((q) => Date.parse(String(q.issueDate ?? q.receivedAt ?? '')) >= since)
    .sort((a, b) => String(b.issueDate ?? b.receivedAt).localeCompare(String(a.issueDate ?? a.receivedAt)))
    .map(({ items, ...rest }) => (withItems ? { ...rest, items } : rest));
  const { data, total } = paged(ctx, rows, 100);
  return ok({ data, total });
}

/** Pages of the old shape: `pagination` instead of a bare `total`. */
function prescribers(ctx: RequestContext) {
  const rows = activeOnly(ctx, 'isActive', referenceOf(ctx).prescribers ?? []);
  const { data, total, page, limit, totalPages } = paged(ctx, rows, 50);
  return ok({ data, pagination: { page, limit, total, totalPages } });
}

function promotions(ctx: RequestContext) {
  const { data, total } = paged(ctx, activeOnly(ctx, 'isActive', referenceOf(ctx).promotions ?? []), 20);
  return ok({ data, total });
}

const config = (ctx: RequestContext) => ok({ ...referenceOf(ctx).config });

export function rateRecord(r: SeedRate) {
  const from = r.currencyFrom ?? 'USD';
  return {
    id: r.id ?? `tasa-${from}-${r.source}-${r.effectiveDate}`,
    currencyFrom: from,
    currencyTo: 'VES',
    source: r.source,
    rate: r.rate,
    effectiveDate: `${r.effectiveDate}T00:00:00.000Z`,
    isOverridden: r.source === 'manual',
  };
}

/** The pair's rates, newest first, of one source when asked, at most `limit`. */
function exchangeRates(ctx: RequestContext) {
  const from = ctx.query.get('currencyFrom') ?? 'USD';
  const to = ctx.query.get('currencyTo') ?? 'VES';
  const source = ctx.query.get('source');
  const limit = whole(ctx, 'limit', 30);
  const rows = ctx.state.seed.rates
    .map(rateRecord)
    .filter((r) => r.currencyFrom === from && r.currencyTo === to && (!source || r.source === source))
    .sort((a, b) => b.effectiveDate.localeCompare(a.effectiveDate));
  return ok({ data: rows.slice(0, limit), total: rows.length });
}

const holidays = (ctx: RequestContext) => list(referenceOf(ctx).holidays ?? []);

function paymentMethods(ctx: RequestContext) {
  const rows = ctx.state.seed.paymentMethods
    .filter((m) => ctx.query.get('activeOnly') !== 'true' || m.isActive)
    .map((m, i) => ({
      id: m.id,
      code: m.code,
      label: m.name,
      currency: m.currency,
      kind: m.kind ?? (m.code.startsWith('EFECTIVO') ? 'efectivo' : m.code === 'TDD' || m.code === 'TDC' ? 'tarjeta' : 'otro'),
      posDriver: m.posDriver ?? null,
      appliesIgtf: m.appliesIgtf,
      requiresReference: m.code === 'PAGO_MOVIL' || m.code === 'TRANSFERENCIA',
      sortOrder: (i + 1) * 10,
      isActive: m.isActive,
    }));
  return list(rows);
}

const bankAccounts = (ctx: RequestContext) => list(activeOnly(ctx, 'activeOnly', referenceOf(ctx).bankAccounts ?? []));

/** Whoever may authorise at a till with a PIN: active supervisors and administrators holding one. */
export function supervisorsOf(state: SimState) {
  return [...state.users.values()]
    .filter((u) => u.isActive && u.pinHash && u.role !== 'cajero')
    .map((u) => ({ id: u.id, fullName: u.fullName, pinHash: u.pinHash, permissions: [...u.permissions] }));
}

const supervisors = (ctx: RequestContext) => list(supervisorsOf(ctx.state));

export const referenceRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/branches', access: 'terminal', handle: branches },
  { method: 'GET', pattern: '/v1/branches/:id', access: 'terminal', handle: branchById },
  { method: 'GET', pattern: '/v1/terminals', access: 'terminal', handle: terminals },
  { method: 'GET', pattern: '/v1/quotes', access: 'terminal', handle: quotes },
  { method: 'GET', pattern: '/v1/prescribers', access: 'terminal', handle: prescribers },
  { method: 'GET', pattern: '/v1/promotions', access: 'terminal', handle: promotions },
  { method: 'GET', pattern: '/v1/config', access: 'terminal', handle: config },
  { method: 'GET', pattern: '/v1/exchange-rates', access: 'terminal', handle: exchangeRates },
  { method: 'GET', pattern: '/v1/exchange-rates/feriados-bancarios', access: 'terminal', handle: holidays },
  { method: 'GET', pattern: '/v1/payment-methods', access: 'terminal', handle: paymentMethods },
  { method: 'GET', pattern: '/v1/bank-accounts', access: 'terminal', handle: bankAccounts },
  { method: 'GET', pattern: '/v1/auth/supervisors', access: 'terminal', handle: supervisors },
];
