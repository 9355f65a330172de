// The parked sales of the till in React: the money they hold as a query, and the
// mirror that reads them into the cart at start and writes the cart's list back.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { replaceSuspendedTickets } from '../local-db/parked-sales';
import { subirLoDeLaCaja } from '../sync/journal-upload';
import { fetchParkedMoney, readParkedSales, toSuspendedTicketRecord, type SuspendedTicket } from './parked-sales';

/** Wait before reading the parked sales again after a failed read. */
export const PARKED_READ_RETRY_MS = 5_000;
export const PARKED_WRITE_FAILED =
  'No se pudo guardar la lista de ventas parqueadas en este equipo. Anote lo que tenga parqueado antes de cerrar el POS.';

export const parkedMoneyQueryKey = (terminalId: string | null | undefined) => ['parked-money', terminalId ?? null] as const;

/** The money held in the till's parked sales, read again on every mount; a failed read is the query's error. */
export function useParkedMoney(terminalId: string | null | undefined, enabled = true) {
  return useQuery({
    queryKey: parkedMoneyQueryKey(terminalId),
    queryFn: () => fetchParkedMoney(terminalId as string),
    enabled: Boolean(terminalId) && enabled,
    networkMode: 'always',
    staleTime: 0,
    refetchOnMount: 'always',
  });
}

export interface ParkedSalesMirror<T extends SuspendedTicket> {
  branchId: string | null | undefined;
  terminalId: string | null | undefined;
  cashierName: string | null | undefined;
  /** The cart's parked list, newest first. */
  tickets: readonly T[];
  /** Lays the list read from the till into the cart ("hydrateSuspended"). */
  hydrate: (tickets: T[]) => void;
}

/**
 * Reads the till's parked sales into the cart, then writes every change of the list
 * back. Nothing is written before a read succeeded for this till: a list that was
 * never read would erase every parked sale on disk. A failed read is tried again;
 * rows that could not be read are kept as they are. Answers `suspendedReady`.
 */
export function useParkedSalesMirror<T extends SuspendedTicket>(mirror: ParkedSalesMirror<T>): boolean {
  const { branchId, terminalId, cashierName, tickets, hydrate } = mirror;
  const queryClient = useQueryClient();
  const [readFor, setReadFor] = useState<string | null>(null);
  const unreadable = useRef<string[]>([]);
  // Writes run one after another: two lists saved at once could bring back a removed sale.
  const writes = useRef<Promise<void>>(Promise.resolve());
  const hydrateRef = useRef(hydrate);
  hydrateRef.current = hydrate;

  useEffect(() => {
    if (!terminalId) return;
    let live = true;
    let retry: ReturnType<typeof setTimeout> | undefined;
    const attempt = () => {
      readParkedSales(terminalId).then(
        (read) => {
          if (!live) return; // the till changed meanwhile
          unreadable.current = read.unreadableIds;
          hydrateRef.current(read.tickets as T[]);
          setReadFor(terminalId);
        },
        (error: unknown) => {
          if (!live) return;
          console.error('[ventas-parqueadas] no se pudieron leer; se reintenta:', error instanceof Error ? error.message : error);
          retry = setTimeout(attempt, PARKED_READ_RETRY_MS);
        },
      );
    };
    attempt();
    return () => {
      live = false;
      clearTimeout(retry);
    };
  }, [terminalId]);

  const ready = Boolean(terminalId) && readFor === terminalId;
  useEffect(() => {
    if (!ready || !terminalId || !branchId) return;
    const records = tickets.map((t) => toSuspendedTicketRecord(t, { branchId, cashierName, terminalId }));
    const keep = unreadable.current;
    writes.current = writes.current.then(() => replaceSuspendedTickets(terminalId, records, keep)).then(
      () => {
        void queryClient.invalidateQueries({ queryKey: parkedMoneyQueryKey(terminalId) });
        void subirLoDeLaCaja().catch((error: unknown) =>
          console.warn('[ventas-parqueadas] subida tras guardar:', error instanceof Error ? error.message : error));
      },
      (error: unknown) => {
        console.error('No se pudo guardar la lista de ventas parqueadas', error);
        toast.error(PARKED_WRITE_FAILED);
      },
    );
  }, [ready, tickets, branchId, terminalId, cashierName, queryClient]);

  return ready;
}
