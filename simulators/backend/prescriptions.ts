// The chain's prescriptions: listed as the till pulls them (by status, by customer and
// changed since a time, in numbered pages), made at a till, and dispensed by posted sales.
import { changedSince, catalogueOf, numberedPage, type WireRow } from './catalogue';
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord } from './records';
import type { SimState } from './state';

const DAY_MS = 86_400_000;
/** A prescription with a controlled drug ("récipe morado") lasts 5 days; any other 30. */
const VALIDITY_DAYS = { controlled: 5, ordinary: 30 };

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');
const compactId = (value: unknown): string => text(value).toUpperCase().replace(/[\s.-]/g, '');
const quantity = (value: unknown): number => {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : 0;
};

function listPrescriptions(ctx: RequestContext) {
  const status = ctx.query.get('status');
  const customerId = ctx.query.get('customerId');
  const rows = changedSince(catalogueOf(ctx.state).prescriptions.values(), ctx.query.get('updatedSince'))
    .filter((r) => (!status || r.status === status) && (!customerId || r.customerId === customerId));
  return numberedPage(ctx, rows);
}

/** Same physician: by identity number when both carry one, else by name. */
function samePhysician(row: WireRow, body: Record<string, unknown>): boolean {
  const given = compactId(body.doctorIdNumber);
  const kept = compactId(row.doctorIdNumber);
  if (given && kept) return given === kept;
  return text(row.doctorName).toUpperCase() === text(body.doctorName).toUpperCase();
}

/**
 * A prescription made at a till keeps the till's ids (its items are what sales name),
 * gets its expiry from the issue time when it carries none, a snapshot of each product,
 * and is listed at once. A controlled prescription's number is unique per physician.
 */
function createPrescription(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el récipe', []);
  const store = catalogueOf(ctx.state);
  const id = text(body.id);
  const items = (Array.isArray(body.items) ? body.items : []) as Record<string, unknown>[];
  const products = items.map((i) => store.products.get(text(i.productId)));
  const controlled = body.conControlado === true || products.some((p) => p?.isControlled === true);
  const number = text(body.prescriptionNumber).toUpperCase();
  if (controlled && number) {
    const taken = [...store.prescriptions.values()].find((p) =>
      p.id !== id && p.status !== 'cancelled' && text(p.prescriptionNumber).toUpperCase() === number && samePhysician(p, body));
    if (taken) throw new Failure(409, `El récipe ${number} ya está registrado para este médico: un récipe de controlados no se dispensa dos veces.`);
  }
  const issuedAt = text(body.issuedAt) || new Date().toISOString();
  const issued = Date.parse(issuedAt);
  if (!Number.isFinite(issued)) throw new Failure(422, 'La fecha de emisión del récipe no es válida.', { issuedAt: 'invalidDate' });
  const expiresAt = text(body.expiresAt)
    || new Date(issued + (controlled ? VALIDITY_DAYS.controlled : VALIDITY_DAYS.ordinary) * DAY_MS).toISOString();
  const own = {
    ...(id ? { id } : {}),
    issuedAt, expiresAt, status: 'active', createdAt: new Date().toISOString(),
    items: items.map((item, n) => {
      const product = products[n];
      return {
        ...item,
        id: text(item.id) || `${id || 'rx'}-${n + 1}`,
        prescriptionId: id,
        quantityPrescribed: quantity(item.quantityPrescribed),
        quantityDispensed: 0,
        product: product ? { id: product.id, description: product.description ?? null, shortName: product.shortName ?? null } : null,
      };
    }),
  };
  // One object in the records and in the list, so a sale's dispensing shows in both.
  const listed: WireRow = createRecord(ctx, 'prescriptions', body, { ...own, updatedAt: new Date().toISOString() });
  for (const item of listed.items as Record<string, unknown>[]) item.prescriptionId = listed.id;
  store.prescriptions.set(String(listed.id), listed);
  store.views.clear();
  return ok(listed, 201);
}

function recomputedStatus(items: readonly Record<string, unknown>[]): string {
  if (items.every((i) => quantity(i.quantityDispensed) >= quantity(i.quantityPrescribed) - 0.001)) return 'fully_dispensed';
  return items.some((i) => quantity(i.quantityDispensed) > 0) ? 'partially_dispensed' : 'active';
}

/** A posted sale dispenses the prescription items its lines name (never beyond what was prescribed). */
export function dispenseSaleItems(state: SimState, sale: Record<string, unknown>): void {
  const store = catalogueOf(state);
  const lines = (Array.isArray(sale.items) ? sale.items : []) as Record<string, unknown>[];
  const at = new Date().toISOString();
  for (const line of lines) {
    const itemId = text(line.prescriptionItemId);
    if (!itemId) continue;
    for (const prescription of store.prescriptions.values()) {
      const items = (Array.isArray(prescription.items) ? prescription.items : []) as Record<string, unknown>[];
      const item = items.find((i) => i.id === itemId);
      if (!item) continue;
      item.quantityDispensed = Math.min(quantity(item.quantityPrescribed), quantity(item.quantityDispensed) + quantity(line.quantity));
      prescription.status = recomputedStatus(items);
      prescription.updatedAt = at;
      store.views.clear();
    }
  }
}

export const prescriptionRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/prescriptions', access: 'terminal', handle: listPrescriptions },
  { method: 'POST', pattern: '/v1/prescriptions', access: 'terminal', idempotent: true, handle: createPrescription },
];
