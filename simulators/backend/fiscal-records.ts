// Fiscal documents the machine already printed, as the till registers them: debit
// notes issued at the counter and server notes confirmed as printed (Z reports live
// in fiscal-z-reports.ts); and the office's queue of notes a till must print.
import { randomUUID } from 'node:crypto';
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, tillOf } from './records';
import { addRecord, recordsOf, type SimState } from './state';

const PENDING_NOTES = 'fiscalNotes';

function debitNote(ctx: RequestContext): Reply {
  return ok(createRecord(ctx, 'debitNotes', identifiedBody(ctx, 'la nota de débito', [])), 201);
}

/** The office's note, when it holds one by that id, leaves the queue with its printed number. */
function emittedNote(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la nota emitida', []);
  const queued = recordsOf(ctx.state, PENDING_NOTES).find((n) => n.id === ctx.params.id);
  if (queued && queued.status === 'emitted' && queued.documentNumber !== body.documentNumber) {
    throw new Failure(409, `La nota ya está registrada con el N° ${String(queued.documentNumber)}.`);
  }
  if (queued) Object.assign(queued, { status: 'emitted', documentNumber: body.documentNumber ?? null, emittedAt: body.emittedAt ?? null });
  return ok(createRecord(ctx, 'emittedNotes', body, { noteId: ctx.params.id, status: 'emitted' }));
}

/** The branch's notes still to print (the till's own branch when none is asked). */
function pendingNotes(ctx: RequestContext): Reply {
  const branchId = ctx.query.get('branchId') || tillOf(ctx).branchId;
  const notes = recordsOf(ctx.state, PENDING_NOTES).filter((n) => n.branchId === branchId && n.status === 'pending');
  return ok(notes.map(({ status: _status, branchId: _branch, ...note }) => note));
}

/** Control: a note the office queued for a branch (its shape plus `branchId`). */
export function queueFiscalNote(state: SimState, body: Record<string, unknown>): Reply {
  if (typeof body.branchId !== 'string' || body.branchId === '') throw new Failure(400, 'branchId is required');
  if (body.type !== 'credit' && body.type !== 'debit') throw new Failure(400, 'type must be "credit" or "debit"');
  return { status: 201, body: addPendingNote(state, body) };
}

/** A note put in the branch's queue to print (by the office, or by the back end itself): its shape plus `branchId`. */
export function addPendingNote(state: SimState, body: Record<string, unknown>): Record<string, unknown> {
  const note = { id: randomUUID(), createdAt: new Date().toISOString(), lines: [], ...body, status: 'pending' };
  addRecord(state, PENDING_NOTES, note);
  return note;
}

export const fiscalRecordRoutes: Route[] = [
  { method: 'POST', pattern: '/v1/fiscal-notes/debit-pos', access: 'terminal', idempotent: true, handle: debitNote },
  { method: 'GET', pattern: '/v1/fiscal-notes/pending', access: 'terminal', handle: pendingNotes },
  { method: 'POST', pattern: '/v1/fiscal-notes/:id/emit', access: 'terminal', idempotent: true, handle: emittedNote },
];
