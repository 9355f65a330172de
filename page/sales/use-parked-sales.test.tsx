// @vitest-environment jsdom
// The parked sales in React over a real, migrated pos.db and the back-end simulator:
// the mirror never erases what it did not read, and the money query never answers
// "nothing parked" for a read that failed.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { saveSuspendedTicket } from '../local-db/parked-sales';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { toSuspendedTicketRecord, type SuspendedTicket } from './parked-sales';
import { PARKED_READ_RETRY_MS, useParkedMoney, useParkedSalesMirror } from './use-parked-sales';

useClientFixture();
const db = useLocalDb();

const TILL = { branchId: 'b-1', cashierName: 'Ana', terminalId: 't-1' };
const parked = (id: string, createdAt: number, amountUSD = 0): SuspendedTicket => ({
  id, docRef: `Ref ${id}`, createdAt, customer: null, context: null,
  lines: [{ unitPrice: 2, quantity: 1 }],
  payments: amountUSD ? [{ method: 'EFECTIVO_USD', amountUSD }] : [],
});

let client: QueryClient;
beforeEach(() => {
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});
const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;

/** The cart's side of the mirror: the parked list as state, laid over by the read. */
function useCartParked(initial: SuspendedTicket[] = []) {
  const [tickets, setTickets] = useState<SuspendedTicket[]>(initial);
  const ready = useParkedSalesMirror({ ...TILL, tickets, hydrate: setTickets });
  return { ready, tickets, setTickets };
}

const storedIds = async () => (await select<{ id: string }>('SELECT id FROM local_suspended_tickets ORDER BY id')).map((r) => r.id);
const insertUnreadable = () =>
  db().connect().exec("INSERT INTO local_suspended_tickets (id, terminal_id, branch_id, doc_ref, ref_compact, payload_json) VALUES ('ilegible', 't-1', 'b-1', 'X', 'X', '{')");

test('the parked sales are read in, newest first, and every change is written back; an unreadable row survives', async () => {
  await saveSuspendedTicket(toSuspendedTicketRecord(parked('a', 1_000), TILL));
  await saveSuspendedTicket(toSuspendedTicketRecord(parked('b', 2_000), TILL));
  insertUnreadable();
  const { result } = renderHook(() => useCartParked(), { wrapper });
  await waitFor(() => expect(result.current.ready).toBe(true));
  expect(result.current.tickets.map((t) => t.id)).toEqual(['b', 'a']);

  result.current.setTickets((list) => [parked('c', 3_000), ...list.filter((t) => t.id !== 'a')]);
  await waitFor(async () => expect(await storedIds()).toEqual(['b', 'c', 'ilegible']));
  const [kept] = await select<{ payload_json: string }>("SELECT payload_json FROM local_suspended_tickets WHERE id = 'ilegible'");
  expect(kept?.payload_json).toBe('{');
});

test('after a failed read nothing is written, the cart is not ready, and the read is tried again', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const failed = vi.spyOn(console, 'error').mockImplementation(() => {});
  await saveSuspendedTicket(toSuspendedTicketRecord(parked('a', 1_000), TILL));
  db().connect().exec('ALTER TABLE local_suspended_tickets RENAME TO parqueadas_aparte');

  // The cart already holds a sale of its own: writing it now would erase 'a'.
  const { result } = renderHook(() => useCartParked([parked('z', 5_000)]), { wrapper });
  await vi.waitFor(() => expect(failed).toHaveBeenCalledTimes(1));
  expect(result.current.ready).toBe(false);

  db().connect().exec('ALTER TABLE parqueadas_aparte RENAME TO local_suspended_tickets');
  expect(await storedIds()).toEqual(['a']);
  await vi.advanceTimersByTimeAsync(PARKED_READ_RETRY_MS);
  await vi.waitFor(() => expect(result.current.ready).toBe(true));
  expect(result.current.tickets.map((t) => t.id)).toEqual(['a']);
  expect(await storedIds()).toEqual(['a']);
});

test('the parked money is a query of the till; a failed read is its error, never "no money parked"', async () => {
  await saveSuspendedTicket(toSuspendedTicketRecord(parked('a', 1_000, 7.5), TILL));
  const first = renderHook(() => useParkedMoney('t-1'), { wrapper });
  await waitFor(() => expect(first.result.current.data).toEqual({ ticketCount: 1, totalUsd: 7.5, cashUsd: 7.5, cardUsd: 0, cardLockedUsd: 0 }));
  first.unmount();

  db().connect().exec('ALTER TABLE local_suspended_tickets RENAME TO parqueadas_aparte');
  const again = renderHook(() => useParkedMoney('t-1'), { wrapper });
  await waitFor(() => expect(again.result.current.isError).toBe(true));
  expect(again.result.current.error?.message).toMatch(/local_suspended_tickets/);

  const none = renderHook(() => useParkedMoney(null), { wrapper });
  expect(none.result.current.fetchStatus).toBe('idle');
});
