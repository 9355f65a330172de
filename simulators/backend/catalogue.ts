// The large sets the till pulls, as the back end lists them: products, lots (whole or
// changed since), shelf locations by fingerprint, and the control routes that seed them
// or generate a chain-sized catalogue. Every row carries its change time (`updatedAt`),
// which `updatedSince` and `since` follow. Customers, prescriptions and tickets are
// listed by their own modules over the same store.
import { createHash } from 'node:crypto';
import { Failure, ok, type Reply, type RequestContext, type Route } from './http';
import { catalogueFromSeed, generateCatalogue, type SeedCatalogue, type WireRow } from './demo-catalogue';
import { tillOf } from './records';
import type { SimState } from './state';

export type { SeedCatalogue, WireRow } from './demo-catalogue';

export type CustomerPaging = 'keyset' | 'numbered';

interface CatalogueStore {
  products: Map<string, WireRow>;
  lots: Map<string, WireRow>;
  customers: Map<string, WireRow>;
  prescriptions: Map<string, WireRow>;
  tickets: Map<string, WireRow>;
  locations: WireRow[];
  /** "numbered": the customer list answers the old way, by page number and without `siguiente`. */
  customerPaging: CustomerPaging;
  /**
   * Sorted product lists and lots by branch, built once per change of the rows: a pull
   * asks for hundreds of pages of one list, and sorting 100,000 rows for each page made
   * the simulator, not the till, most of a chain-sized pull.
   */
  views: Map<string, WireRow[]>;
}

const SETS = ['products', 'lots', 'customers', 'prescriptions', 'tickets'] as const;
type SetName = (typeof SETS)[number];

// Kept beside the state, not in it: a reset builds a new state and so a fresh store.
const stores = new WeakMap<SimState, CatalogueStore>();

function stamped(rows: readonly WireRow[], at: string): Map<string, WireRow> {
  return new Map(rows.map((row) => [String(row.id), { ...row, updatedAt: typeof row.updatedAt === 'string' ? row.updatedAt : at }]));
}

function storeFrom(seed: SeedCatalogue): CatalogueStore {
  const at = new Date().toISOString();
  return {
    products: stamped(seed.products, at),
    lots: stamped(seed.lots, at),
    customers: stamped(seed.customers, at),
    prescriptions: stamped(seed.prescriptions, at),
    tickets: stamped(seed.tickets, at),
    locations: [...seed.locations],
    customerPaging: 'keyset',
    views: new Map(),
  };
}

/** The view `key` of the store, built by `build` unless the rows have not changed since. */
function viewOf(store: CatalogueStore, key: string, build: () => WireRow[]): WireRow[] {
  let rows = store.views.get(key);
  if (!rows) {
    rows = build();
    store.views.set(key, rows);
  }
  return rows;
}

export function catalogueOf(state: SimState): CatalogueStore {
  let store = stores.get(state);
  if (!store) {
    store = storeFrom(state.seed.catalogue ?? catalogueFromSeed(state.seed.products, state.seed.lots));
    stores.set(state, store);
  }
  return store;
}

/** Rows changed at or after `since` (every row without it); an unreadable time is a 400. */
export function changedSince(rows: Iterable<WireRow>, since: string | null): WireRow[] {
  const list = [...rows];
  if (!since) return list;
  const from = Date.parse(since);
  if (!Number.isFinite(from)) throw new Failure(400, 'Bad Request', { updatedSince: 'invalidDate' });
  return list.filter((row) => Date.parse(String(row.updatedAt)) >= from);
}

const byId = (a: WireRow, b: WireRow) => (String(a.id) < String(b.id) ? -1 : String(a.id) > String(b.id) ? 1 : 0);

/** `{data, total, asOf}` of one numbered page (`page` from 1, `limit` up to 1,000). */
export function numberedPage(ctx: RequestContext, rows: WireRow[], defaultLimit = 50): Reply {
  return sortedPage(ctx, [...rows].sort(byId), defaultLimit);
}

/** As numberedPage, over rows already in id order. */
function sortedPage(ctx: RequestContext, sorted: readonly WireRow[], defaultLimit = 50): Reply {
  const asOf = new Date().toISOString();
  const page = Math.max(1, Number(ctx.query.get('page') ?? 1) || 1);
  const limit = Math.min(1000, Math.max(1, Number(ctx.query.get('limit') ?? defaultLimit) || defaultLimit));
  return ok({ data: sorted.slice((page - 1) * limit, page * limit), total: sorted.length, asOf });
}

const branchOf = (ctx: RequestContext): string => ctx.query.get('branchId') || tillOf(ctx).branchId;

function listProducts(ctx: RequestContext): Reply {
  const store = catalogueOf(ctx.state);
  const since = ctx.query.get('updatedSince');
  const activeOnly = ctx.query.get('isActive') === 'true';
  const rows = viewOf(store, `products|${since ?? ''}|${activeOnly}`, () => {
    const changed = changedSince(store.products.values(), since);
    return (activeOnly ? changed.filter((p) => p.isActive !== false) : changed).sort(byId);
  });
  return sortedPage(ctx, rows);
}

const lotsOfBranch = (store: CatalogueStore, branchId: string): WireRow[] =>
  viewOf(store, `lots|${branchId}`, () => [...store.lots.values()].filter((l) => l.branchId === branchId));

function stockChanges(ctx: RequestContext): Reply {
  const asOf = new Date().toISOString();
  const lots = lotsOfBranch(catalogueOf(ctx.state), branchOf(ctx));
  const since = ctx.query.get('since');
  if (!since) return ok({ productIds: null, lots, asOf });
  const productIds = [...new Set(changedSince(lots, since).map((l) => String(l.productId)))];
  const changed = new Set(productIds);
  return ok({ productIds, lots: lots.filter((l) => changed.has(String(l.productId))), asOf });
}

/**
 * The branch's lots; for one product (the counter asking before a sale) only those that
 * can still be sold, first to expire first.
 */
function stockFefo(ctx: RequestContext): Reply {
  const productId = ctx.query.get('productId');
  let lots = lotsOfBranch(catalogueOf(ctx.state), branchOf(ctx));
  if (productId) {
    const today = new Date().toISOString().slice(0, 10);
    lots = lots
      .filter((l) => l.productId === productId && Number(l.quantityAvailable) > 0 && String(l.expirationDate) >= today)
      .sort((a, b) => String(a.expirationDate).localeCompare(String(b.expirationDate)));
  }
  return ok({ data: lots, total: lots.length });
}

function shelfLocations(ctx: RequestContext): Reply {
  const branchId = tillOf(ctx).branchId;
  const productos = catalogueOf(ctx.state).locations
    .filter((l) => l.branchId === branchId)
    .map(({ branchId: _branch, ...entry }) => entry);
  const huella = createHash('sha256').update(JSON.stringify(productos)).digest('hex').slice(0, 16);
  if (ctx.query.get('huella') === huella) return ok({ sinCambios: true, huella });
  return ok({ huella, productos });
}

export const catalogueRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/products', access: 'terminal', handle: listProducts },
  { method: 'GET', pattern: '/v1/inventory/stock-fefo/changes', access: 'terminal', handle: stockChanges },
  { method: 'GET', pattern: '/v1/inventory/stock-fefo', access: 'terminal', handle: stockFefo },
  { method: 'GET', pattern: '/v1/caja/ubicaciones', access: 'terminal', handle: shelfLocations },
];

const asRows = (value: unknown, name: string): WireRow[] => {
  if (!Array.isArray(value) || !value.every((r) => typeof r === 'object' && r !== null && typeof (r as WireRow).id === 'string')) {
    throw new Failure(400, `${name} must be a list of objects with a text id`);
  }
  return value as WireRow[];
};

/**
 * Control under /__control/catalogue: `POST /catalogue {products, lots, seed}` generates
 * a catalogue of that size; `POST /catalogue/rows {products?, lots?, customers?,
 * prescriptions?, tickets?, locations?, replace?}` upserts rows (changed now unless they
 * carry `updatedAt`; `replace` drops the set's other rows); `POST /catalogue/paging
 * {customers}` switches the customer list between "keyset" and "numbered".
 */
export function handleCatalogueControl(state: SimState, route: string, body: Record<string, unknown>): Reply {
  const store = catalogueOf(state);
  switch (route) {
    case 'POST /catalogue': {
      const { products, lots, seed } = body;
      if (!Number.isInteger(products) || !Number.isInteger(lots) || (products as number) < 0 || (lots as number) < 0) {
        throw new Failure(400, 'products and lots must be whole numbers of 0 or more');
      }
      const branchId = state.seed.branches[0]?.id ?? 'b-1';
      const generated = generateCatalogue(products as number, lots as number, Number.isInteger(seed) ? (seed as number) : 1, branchId);
      const at = new Date().toISOString();
      store.products = stamped(generated.products, at);
      store.lots = stamped(generated.lots, at);
      store.views.clear();
      return ok({ products: store.products.size, lots: store.lots.size });
    }
    case 'POST /catalogue/rows': {
      const at = new Date().toISOString();
      for (const set of SETS) {
        if (body[set] === undefined) continue;
        const rows = stamped(asRows(body[set], set), at);
        if (body.replace === true) store[set as SetName] = rows;
        else for (const [id, row] of rows) store[set as SetName].set(id, row);
      }
      store.views.clear();
      if (body.locations !== undefined) {
        if (!Array.isArray(body.locations)) throw new Failure(400, 'locations must be a list');
        store.locations = body.replace === true ? [...(body.locations as WireRow[])] : [...store.locations, ...(body.locations as WireRow[])];
      }
      return { status: 204 };
    }
    case 'POST /catalogue/paging': {
      if (body.customers !== 'keyset' && body.customers !== 'numbered') throw new Failure(400, 'customers must be "keyset" or "numbered"');
      store.customerPaging = body.customers;
      return { status: 204 };
    }
    default:
      throw new Failure(404, `no control route ${route}`);
  }
}
