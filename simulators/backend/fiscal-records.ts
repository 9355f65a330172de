// Fiscal documents the machine already printed, as the till registers them: debit
// notes issued at the counter and server notes confirmed as printed (Z reports live
// in fiscal-z-reports.ts).
import { identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord } from './records';

function debitNote(ctx: RequestContext): Reply {
  return ok(createRecord(ctx, 'debitNotes', identifiedBody(ctx, 'la nota de débito', [])), 201);
}

function emittedNote(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la nota emitida', []);
  return ok(createRecord(ctx, 'emittedNotes', body, { noteId: ctx.params.id, status: 'emitted' }));
}

export const fiscalRecordRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/fiscal-notes/debit-pos', access: 'terminal', idempotent: true, handle: debitNote },
  { method: 'POST', pattern: '/v1/fiscal-notes/:id/emit', access: 'terminal', idempotent: true, handle: emittedNote },
];
