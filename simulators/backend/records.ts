// What the till creates, as the control interface lists it by kind: each record is
// the request body's fields at its top level plus the server's own (id, till,
// branch, time of receipt). Journal rows are kept once by their own key.
import { randomUUID } from 'node:crypto';
import type { RequestContext } from './http';
import { addRecord, recordsOf, type SimState, type SimTerminal } from './state';

/** The till behind the request: every route that records sits behind the key check. */
export const tillOf = (ctx: RequestContext): SimTerminal => ctx.terminal as SimTerminal;

/** Keeps a new record of `kind`: the body, then the server's fields, then `own` over both. */
export function createRecord(
  ctx: RequestContext,
  kind: string,
  body: Record<string, unknown>,
  own: Record<string, unknown> = {},
): Record<string, unknown> {
  const terminal = tillOf(ctx);
  const record = {
    ...body,
    id: randomUUID(),
    terminalId: terminal.id,
    branchId: typeof body.branchId === 'string' && body.branchId ? body.branchId : terminal.branchId,
    receivedAt: new Date().toISOString(),
    ...own,
  };
  addRecord(ctx.state, kind, record);
  return record;
}

/**
 * A journal row kept once by its key field: sent again (a retry, a newer revision)
 * it replaces the fields of the one record, never adds a second.
 */
export function recordOnce(ctx: RequestContext, kind: string, keyField: string, row: Record<string, unknown>): void {
  const own = { terminalId: tillOf(ctx).id, receivedAt: new Date().toISOString() };
  const kept = recordsOf(ctx.state, kind).find((r) => r[keyField] === row[keyField]);
  if (kept) {
    for (const name of Object.keys(kept)) delete kept[name];
    Object.assign(kept, row, own);
    return;
  }
  addRecord(ctx.state, kind, { ...row, ...own });
}

export function findRecord(state: SimState, kind: string, id: string): Record<string, unknown> | undefined {
  return recordsOf(state, kind).find((r) => r.id === id);
}

/** The next number of a per-till (or per-branch) series, from 1. */
export function nextNumber(state: SimState, series: string): number {
  const next = (state.numbers.get(series) ?? 0) + 1;
  state.numbers.set(series, next);
  return next;
}
