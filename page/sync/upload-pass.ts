// The upload pass: every queue walked in a fixed order, each row posted with the body that
// was stored and its key as "Idempotency-Key" (the back end creates once per key). A lost
// network or a slow server ends the pass; a refused row keeps the server's message.
import { z } from 'zod';
import { isNetworkError } from '../backend/errors';
import { listPendingCustomers, listPendingCustomerUpdates } from '../local-db/customers';
import { listPendingFiscalZ, listPendingNoteRegistrations } from '../local-db/fiscal-journal';
import { listPendingPrescriptions } from '../local-db/prescriptions';
import { listPendingQuotes } from '../local-db/quotes';
import { listPendingTickets } from '../local-db/sale-queue';
import { listPendingCashOps } from '../local-db/shifts';
import { recordConnectionFailure, setConnectivityOnline, setServerResponsive } from './connectivity';
import { subirLoPendienteDeLaCaja } from './journal-upload';
import { refreshStockLots } from './pull-lots';
import { cashOpRowSchema, SessionIdsOfThePass, uploadPendingCashOp, uploadPendingTicket } from './queued-uploads';
import {
  clinicalEdits,
  customers,
  noteRowSchema,
  otherNotes,
  prescriptions,
  queueRowSchema,
  quotes,
  saleInvoices,
  zReports,
  type RowUpload,
} from './row-uploads';

export interface PassCounts {
  synced: number;
  failed: number;
}

/** Posts each row; false when the connection failed and the pass must end here. */
async function uploadRows<R>(counts: PassCounts, rows: readonly R[], upload: RowUpload<R>): Promise<boolean> {
  for (const row of rows) {
    try {
      await upload.send(row);
      counts.synced += 1;
      setConnectivityOnline();
    } catch (failure) {
      counts.failed += 1;
      if (recordConnectionFailure(failure)) return false;
      await upload.reject(row, failure);
      setConnectivityOnline();
    }
  }
  return true;
}

const parseRows = <T>(schema: z.ZodType<T>, rows: readonly unknown[]): T[] => rows.map((row) => schema.parse(row));

/** Sales, returns and shift operations share one order: their creation time. */
async function cashOpsAndTickets(counts: PassCounts): Promise<boolean> {
  const ops = parseRows(cashOpRowSchema, await listPendingCashOps()).map((row) => ({ at: row.created_at ?? '', op: row }));
  const tickets = (await listPendingTickets()).map((row) => ({ at: row.created_at, ticket: row }));
  const merged = [...ops, ...tickets].sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : 0));
  const sessions = new SessionIdsOfThePass();
  for (const entry of merged) {
    try {
      if ('op' in entry) await uploadPendingCashOp(entry.op, sessions);
      else await uploadPendingTicket(entry.ticket, sessions);
      counts.synced += 1;
      setConnectivityOnline();
      setServerResponsive('cola');
    } catch (failure) {
      counts.failed += 1;
      if (recordConnectionFailure(failure)) return false;
      setConnectivityOnline();
    }
  }
  return true;
}

/** A pass refreshes the lots at most this often; the bootstrap's heartbeat covers the rest. */
const STOCK_REFRESH_MIN_MS = 5 * 60_000;
let lastStockRefreshAt: number | null = null;

/** Tests only: the next pass refreshes the lots whatever the last refresh's age. */
export function resetStockRefreshForTests(): void {
  lastStockRefreshAt = null;
}

/** The branch's lots after the queue went up, so the counter sees what the server now counts. */
async function refreshStockAfterPass(branchId: string): Promise<void> {
  if (lastStockRefreshAt !== null && Date.now() - lastStockRefreshAt < STOCK_REFRESH_MIN_MS) return;
  try {
    await refreshStockLots(branchId, { quien: 'stock' });
    lastStockRefreshAt = Date.now();
  } catch (error) {
    if (!isNetworkError(error)) console.warn('[sync] refresh stock falló (no-red):', error instanceof Error ? error.message : error);
  }
}

async function runPass(branchId?: string): Promise<PassCounts> {
  const counts: PassCounts = { synced: 0, failed: 0 };
  const done = () => counts;
  if (!(await uploadRows(counts, parseRows(queueRowSchema, await listPendingCustomers()), customers))) return done();
  if (!(await uploadRows(counts, parseRows(queueRowSchema, await listPendingFiscalZ()), zReports))) return done();
  if (!(await uploadRows(counts, parseRows(queueRowSchema, await listPendingPrescriptions()), prescriptions))) return done();
  if (!(await uploadRows(counts, await listPendingQuotes(), quotes))) return done();
  const notes = parseRows(noteRowSchema, await listPendingNoteRegistrations());
  if (!(await uploadRows(counts, notes.filter((n) => n.kind === 'sale_document'), saleInvoices))) return done();
  if (!(await cashOpsAndTickets(counts))) return done();
  const journals = await subirLoPendienteDeLaCaja();
  counts.synced += journals.subidas;
  counts.failed += journals.rechazadas;
  if (!(await uploadRows(counts, parseRows(queueRowSchema, await listPendingCustomerUpdates()), clinicalEdits))) return done();
  // Listed again: the invoices above left the table's other kinds where they were.
  const rest = parseRows(noteRowSchema, await listPendingNoteRegistrations()).filter((n) => n.kind !== 'sale_document');
  if (!(await uploadRows(counts, rest, otherNotes))) return done();
  if (branchId) await refreshStockAfterPass(branchId);
  setServerResponsive('cola');
  return done();
}

let passInFlight: Promise<PassCounts> | null = null;

/**
 * One upload pass; a call while one runs gets that one. The branch is for the stock
 * refresh that follows a pass.
 */
export function syncPendingTickets(branchId?: string): Promise<PassCounts> {
  if (!passInFlight) {
    const pass = runPass(branchId).finally(() => {
      if (passInFlight === pass) passInFlight = null;
    });
    passInFlight = pass;
  }
  return passInFlight;
}


