// Customers as the till sees them: the list it pulls (by key or by page), the look-up
// by document (inactive ones only when asked), creation (the till then rewrites its
// local id), restore, clinical edits and the lost-sale reports (the receivable balance: receivables.ts).
import { catalogueOf, changedSince, numberedPage, type WireRow } from './catalogue';
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, findRecord } from './records';
import { recordsOf } from './state';

/**
 * A document that belongs to a deactivated customer brings that customer back (with the
 * new contact data) and says so with `reactivado`; otherwise a new customer.
 */
function create(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el cliente', ['documentType', 'documentNumber', 'fullName']);
  const type = String(body.documentType).toUpperCase();
  const inactive = [...recordsOf(ctx.state, 'customers'), ...catalogueOf(ctx.state).customers.values()].find(
    (c) => String(c.documentType ?? '').toUpperCase() === type && c.documentNumber === body.documentNumber && c.isActive === false);
  if (inactive) {
    const { id: _tillId, ...fields } = body;
    Object.assign(inactive, fields, { isActive: true, deletedAt: null, updatedAt: new Date().toISOString() });
    createRecord(ctx, 'customerRestores', {}, { customerId: inactive.id });
    return ok({ ...inactive, reactivado: true });
  }
  const customer = createRecord(ctx, 'customers', body, { localId: body.id ?? null, isActive: true, deletedAt: null });
  return ok(customer, 201);
}

function customerOf(ctx: RequestContext): Record<string, unknown> {
  const customer = findRecord(ctx.state, 'customers', ctx.params.id ?? '') ?? catalogueOf(ctx.state).customers.get(ctx.params.id ?? '');
  if (!customer) throw new Failure(404, 'Cliente no encontrado.');
  return customer;
}

const KEYSET_START = '00000000-0000-0000-0000-000000000000';

/** The chain's customers and those the tills created, with their change time. */
function allCustomers(ctx: RequestContext): WireRow[] {
  const created = recordsOf(ctx.state, 'customers').map((c) => ({ ...c, updatedAt: c.updatedAt ?? c.receivedAt }));
  return [...catalogueOf(ctx.state).customers.values(), ...created];
}

/**
 * By key (`afterId`, answering `siguiente`: the last id of the page, empty at the end)
 * or, switched to the old way or without `afterId`, by page number without `siguiente`.
 */
function listCustomers(ctx: RequestContext): Reply {
  const id = ctx.query.get('id');
  let rows = changedSince(allCustomers(ctx), ctx.query.get('updatedSince')).filter((c) => !id || c.id === id);
  if (ctx.query.get('isActive') === 'true') rows = rows.filter((c) => c.isActive !== false);
  const afterId = ctx.query.get('afterId');
  if (afterId === null || catalogueOf(ctx.state).customerPaging === 'numbered') return numberedPage(ctx, rows);
  const limit = Math.min(1000, Math.max(1, Number(ctx.query.get('limit') ?? 1000) || 1000));
  const after = rows.filter((c) => String(c.id) > (afterId || KEYSET_START)).sort((a, b) => (String(a.id) < String(b.id) ? -1 : 1));
  const data = after.slice(0, limit);
  const siguiente = after.length > limit ? String(data[data.length - 1]?.id) : '';
  return ok({ data, total: rows.length, asOf: new Date().toISOString(), siguiente });
}

/** The active customer with the document first; an inactive one only with `conInactivos=true`. */
function byDocument(ctx: RequestContext): Reply {
  const type = (ctx.params.type ?? '').toUpperCase();
  const number = ctx.params.number ?? '';
  const withInactive = ctx.query.get('conInactivos') === 'true';
  const matches = allCustomers(ctx).filter(
    (c) => String(c.documentType ?? '').toUpperCase() === type && c.documentNumber === number && (withInactive || c.isActive !== false),
  );
  const customer = matches.find((c) => c.isActive !== false) ?? matches[0];
  if (!customer) throw new Failure(404, 'Cliente no encontrado.');
  return ok(customer);
}

function restore(ctx: RequestContext): Reply {
  const customer = customerOf(ctx);
  Object.assign(customer, { isActive: true, deletedAt: null });
  createRecord(ctx, 'customerRestores', {}, { customerId: customer.id });
  return ok(customer);
}

function update(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la ficha del cliente', []);
  const customer = customerOf(ctx);
  const { id: _sameCustomer, ...changes } = body;
  // The tills pull `clinicalConditions`: an edit's `conditions` is that list.
  const pulled = Array.isArray(changes.conditions) ? { clinicalConditions: changes.conditions } : {};
  Object.assign(customer, changes, pulled, { updatedAt: new Date().toISOString() });
  createRecord(ctx, 'customerUpdates', changes, { customerId: customer.id });
  return ok(customer);
}

function lostSale(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la venta perdida', ['productId']);
  return ok(createRecord(ctx, 'lostSales', body), 201);
}

// Restores and clinical edits change in place and are safe to repeat; a clinical
// edit is queued under the customer's id, so a later edit comes with the same key
// and must not be answered from the first.
export const customerRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/customers', access: 'terminal', handle: listCustomers },
  { method: 'GET', pattern: '/v1/customers/by-document/:type/:number', access: 'terminal', handle: byDocument },
  { method: 'POST', pattern: '/v1/customers', access: 'terminal', idempotent: true, handle: create },
  { method: 'PATCH', pattern: '/v1/customers/:id/restore', access: 'terminal', handle: restore },
  { method: 'PUT', pattern: '/v1/customers/:id', access: 'terminal', handle: update },
  { method: 'POST', pattern: '/v1/lost-sales', access: 'terminal', idempotent: true, handle: lostSale },
];
