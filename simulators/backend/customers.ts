// Customers as the till sees them: the look-up by document (inactive ones only when
// asked), creation (the till then rewrites its local id), restore, clinical edits, the
// receivable balance read at the counter, and the lost-sale reports.
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, findRecord } from './records';
import { recordsOf } from './state';

function create(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el cliente', ['documentType', 'documentNumber', 'fullName']);
  const customer = createRecord(ctx, 'customers', body, { localId: body.id ?? null, isActive: true, deletedAt: null });
  return ok(customer, 201);
}

function customerOf(ctx: RequestContext): Record<string, unknown> {
  const customer = findRecord(ctx.state, 'customers', ctx.params.id ?? '');
  if (!customer) throw new Failure(404, 'Cliente no encontrado.');
  return customer;
}

/** The active customer with the document first; an inactive one only with `conInactivos=true`. */
function byDocument(ctx: RequestContext): Reply {
  const type = (ctx.params.type ?? '').toUpperCase();
  const number = ctx.params.number ?? '';
  const withInactive = ctx.query.get('conInactivos') === 'true';
  const matches = recordsOf(ctx.state, 'customers').filter(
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
  Object.assign(customer, changes, { updatedAt: new Date().toISOString() });
  createRecord(ctx, 'customerUpdates', changes, { customerId: customer.id });
  return ok(customer);
}

/** What the customer owes; the customer record's `balanceUsd` (0 when it has none). */
function balance(ctx: RequestContext): Reply {
  const customerId = ctx.query.get('customerId') ?? '';
  const customer = findRecord(ctx.state, 'customers', customerId);
  if (!customer) throw new Failure(404, 'Cliente no encontrado.');
  const balanceUsd = typeof customer.balanceUsd === 'number' ? customer.balanceUsd : 0;
  return ok({ customerId, balanceUsd });
}

function lostSale(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la venta perdida', ['productId']);
  return ok(createRecord(ctx, 'lostSales', body), 201);
}

// Restores and clinical edits change in place and are safe to repeat; a clinical
// edit is queued under the customer's id, so a later edit comes with the same key
// and must not be answered from the first.
export const customerRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/customers/by-document/:type/:number', access: 'terminal', handle: byDocument },
  { method: 'POST', pattern: '/v1/customers', access: 'terminal', idempotent: true, handle: create },
  { method: 'PATCH', pattern: '/v1/customers/:id/restore', access: 'terminal', handle: restore },
  { method: 'PUT', pattern: '/v1/customers/:id', access: 'terminal', handle: update },
  { method: 'GET', pattern: '/v1/accounts-receivable/balance', access: 'terminal', handle: balance },
  { method: 'POST', pattern: '/v1/lost-sales', access: 'terminal', idempotent: true, handle: lostSale },
];
