// Customers the till made or changed: a new one gets a server id of its own (the
// till then rewrites its local id), a deleted one is restored, a clinical edit
// replaces the fields it carries.
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, findRecord } from './records';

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

// Restores and clinical edits change in place and are safe to repeat; a clinical
// edit is queued under the customer's id, so a later edit comes with the same key
// and must not be answered from the first.
export const customerRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/customers', access: 'terminal', idempotent: true, handle: create },
  { method: 'PATCH', pattern: '/v1/customers/:id/restore', access: 'terminal', handle: restore },
  { method: 'PUT', pattern: '/v1/customers/:id', access: 'terminal', handle: update },
];
