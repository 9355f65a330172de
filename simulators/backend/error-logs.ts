// Rejections the till reports (one per rejected row): kept as records so tests
// can count them.
import { randomUUID } from 'node:crypto';
import { objectBody, ok, type RequestContext, type Route } from './http';
import { addRecord } from './state';

function report(ctx: RequestContext) {
  const body = objectBody(ctx);
  const record = { ...body, id: randomUUID(), terminalId: ctx.terminal?.id ?? null, receivedAt: new Date().toISOString() };
  addRecord(ctx.state, 'errorLogs', record);
  return ok({ id: record.id }, 201);
}

export const errorLogRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/error-logs', access: 'terminal', idempotent: true, handle: report },
];
