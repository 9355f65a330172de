// Quotes made at the counter: a quote gets the server's id and number. Prescriptions
// made at the counter live with the other prescriptions (prescriptions.ts).
import { identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, nextNumber, tillOf } from './records';

function quote(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la cotización', []);
  const branchId = typeof body.branchId === 'string' && body.branchId ? body.branchId : tillOf(ctx).branchId;
  const quoteNumber = `COT-${String(nextNumber(ctx.state, `quotes|${branchId}`)).padStart(6, '0')}`;
  return ok(createRecord(ctx, 'quotes', body, { quoteNumber, status: 'issued' }), 201);
}

export const counterDocumentRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/quotes', access: 'terminal', idempotent: true, handle: quote },
];
