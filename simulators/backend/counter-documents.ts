// Prescriptions and quotes made at the counter: a prescription keeps the ids the
// till gave it and its items (sales name them); a quote gets the server's id and number.
import { identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, nextNumber, tillOf } from './records';

function prescription(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'el récipe', []);
  const record = createRecord(ctx, 'prescriptions', body, typeof body.id === 'string' && body.id ? { id: body.id } : {});
  return ok(record, 201);
}

function quote(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la cotización', []);
  const branchId = typeof body.branchId === 'string' && body.branchId ? body.branchId : tillOf(ctx).branchId;
  const quoteNumber = `COT-${String(nextNumber(ctx.state, `quotes|${branchId}`)).padStart(6, '0')}`;
  return ok(createRecord(ctx, 'quotes', body, { quoteNumber, status: 'issued' }), 201);
}

export const counterDocumentRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/prescriptions', access: 'terminal', idempotent: true, handle: prescription },
  { method: 'POST', pattern: '/v1/quotes', access: 'terminal', idempotent: true, handle: quote },
];
