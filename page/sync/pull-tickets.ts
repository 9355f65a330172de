// The branch's tickets of the last 30 days, for returns, reprints and fiscal checks. A
// pulled ticket keeps what only this till knew of it: the change it gave and the fiscal
// document it printed, when the server has not recorded them (yet).
import { API_ENDPOINTS } from '../backend/endpoints';
import { readCachedPayload } from '../local-db/stored-payloads';
import { findLocalSaleTicketsByIds, purgeOldLocalSaleTickets, upsertLocalSaleTicket } from '../local-db/ticket-cache';
import { deltaCursor, FULL_PULL_MAX_AGE_MS, saveDeltaCursor } from './delta-cursor';
import { fetchNumberedPages, wireNumber, wireText, withIds, type WireRow } from './pull-pages';

const PAGE_SIZE = 100;
const KEPT_DAYS = 30;
const DAY_MS = 24 * 3600_000;
const CHANGE_FIELDS = ['changeBs', 'changeRestMethod', 'changeRoundingBs', 'changeUsdGiven'] as const;
const FISCAL_FIELDS = ['fiscalDocumentNumber', 'fiscalDocumentDate', 'fiscalMachineSerial'] as const;

const cursorKey = (branchId: string) => `tickets:${branchId}`;

const present = (value: unknown) => value !== null && value !== undefined && value !== '';

/** What the local copy knew that the server's ticket may lack. */
function keptLocalFields(local: WireRow | null): WireRow {
  if (!local) return {};
  const kept: WireRow = {};
  for (const field of CHANGE_FIELDS) if (present(local[field])) kept[field] = local[field];
  if (present(local.fiscalDocumentNumber) && present(local.fiscalMachineSerial)) {
    for (const field of FISCAL_FIELDS) if (present(local[field])) kept[field] = local[field];
  }
  return kept;
}

/** The server's ticket over the kept local fields; an empty server value never hides a kept one. */
export function mergedTicketPayload(server: WireRow, local: WireRow | null): WireRow {
  const kept = keptLocalFields(local);
  const payload: WireRow = { ...kept, ...server };
  for (const [field, value] of Object.entries(kept)) if (!present(server[field])) payload[field] = value;
  return payload;
}

async function storePage(rows: readonly WireRow[]): Promise<void> {
  const tickets = withIds(rows, 'tickets');
  const locals = new Map((await findLocalSaleTicketsByIds(tickets.map((t) => String(t.id)))).map((row) => [row.id, row]));
  for (const ticket of tickets) {
    const localRow = locals.get(String(ticket.id));
    await upsertLocalSaleTicket({
      id: String(ticket.id),
      ticketNumber: typeof ticket.ticketNumber === 'number' ? ticket.ticketNumber : wireText(ticket.ticketNumber),
      provisionalNumber: wireText(ticket.provisionalNumber),
      terminalId: wireText(ticket.terminalId) ?? '',
      branchId: wireText(ticket.branchId) ?? '',
      cashSessionId: wireText(ticket.cashSessionId) ?? '',
      customerId: wireText(ticket.customerId),
      status: wireText(ticket.status) ?? 'finalized',
      type: wireText(ticket.type) ?? 'sale',
      totalUsd: wireNumber(ticket.totalUsd) ?? 0,
      exchangeRateUsdBs: wireNumber(ticket.exchangeRateUsdBs) ?? 0,
      createdAt: wireText(ticket.createdAt) ?? new Date().toISOString(),
      payload: mergedTicketPayload(ticket, localRow ? readCachedPayload(localRow) : null),
      syncStatus: 'synced',
    });
  }
}

/** Answers the tickets received. */
export async function pullTickets(branchId: string, forced: boolean): Promise<number> {
  await purgeOldLocalSaleTickets(KEPT_DAYS);
  const key = cursorKey(branchId);
  const cursor = await deltaCursor(key, forced, FULL_PULL_MAX_AGE_MS.tickets);
  const params: Record<string, unknown> = {
    branchId, from: new Date(Date.now() - KEPT_DAYS * DAY_MS).toISOString(), withDetails: true,
    ...(cursor ? { updatedSince: cursor } : {}),
  };
  const fetched = await fetchNumberedPages(API_ENDPOINTS.sales.tickets, params, PAGE_SIZE, storePage);
  await saveDeltaCursor(key, fetched.asOf, cursor === null);
  return fetched.received;
}
