// The branch tray in React: the view polled while online, each answer applied once
// (sales this till left, sales that came back), the seen list in the local mark, and
// leaving and taking a sale.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { getHttpStatus, isNetworkError } from '../backend/errors';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { saveSuspendedTicket } from '../local-db/parked-sales';
import { isCurrentlyOnline, setConnectivityOffline, setConnectivityOnline, useConnectivity } from '../sync/connectivity';
import { withJitter } from '../sync/delays';
import {
  leaveReason, leftText, planTrayAnswer, readSeenList, returnedText, SEEN_MARK, seenWith, seenWithout, TAKE_OFFLINE,
  takenNotLoaded, ticketFromTaken, traySaleBody, TRAY_OFFLINE,
} from './branch-tray';
import type { SuspendedTicket } from './cart-state';
import { toSuspendedTicketRecord } from './parked-sales';
import { acknowledgeReturned, fetchTrayView, postToTray, takeFromTray, type TakenSale, type TrayEntry } from './tray-api';

export const TRAY_POLL_MS = 30_000;
export const trayQueryKey = (terminalId: string | null) => ['bandeja-de-la-sucursal', terminalId] as const;

/** What the hook reads of the cart. */
export interface TrayCart {
  suspendedTickets: readonly SuspendedTicket[];
  suspendedReady: boolean;
  addSuspended: (ticket: SuspendedTicket) => void;
  discardSuspended: (id: string) => void;
}

export interface TrayTill {
  terminalId: string | null;
  branchId: string | null;
  cajeroId: string | null;
  cashierName: string | null;
}

export interface BranchTray {
  online: boolean;
  enEspera: TrayEntry[];
  sinCargar: string[];
  horas: number;
  cargada: boolean;
  refrescar: () => void;
  dejar: (ticket: SuspendedTicket, note: string) => Promise<boolean>;
  tomar: (id: string) => Promise<{ de: TakenSale; ticket: SuspendedTicket } | null>;
}

/** A failure with no answer, or a server error: the till treats both as no connection. */
const unreachable = (error: unknown) => isNetworkError(error) || (getHttpStatus(error) ?? 0) >= 500;
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useBranchTray(cart: TrayCart, till: TrayTill): BranchTray {
  const { terminalId, branchId } = till;
  const queryClient = useQueryClient();
  const { online } = useConnectivity();
  const query = useQuery({
    queryKey: trayQueryKey(terminalId),
    queryFn: async () => {
      try {
        const view = await fetchTrayView();
        setConnectivityOnline();
        return view;
      } catch (error) {
        if (isNetworkError(error)) setConnectivityOffline();
        throw error;
      }
    },
    enabled: Boolean(terminalId),
    refetchInterval: online ? () => withJitter(TRAY_POLL_MS) : false,
    retry: false,
    networkMode: 'always',
  });

  // The seen list: read once, then every change saved (a failed save only loses a hint).
  const [seen, setSeenState] = useState<string[]>([]);
  const seenRef = useRef<string[] | null>(null);
  useEffect(() => {
    let live = true;
    leerMarca(SEEN_MARK).then(
      (text) => {
        if (!live) return;
        seenRef.current = readSeenList(text);
        setSeenState(seenRef.current);
      },
      (error: unknown) => {
        console.warn('[bandeja] no se pudo leer la lista de vistas:', messageOf(error));
        if (live) seenRef.current = [];
      },
    );
    return () => {
      live = false;
    };
  }, []);
  const setSeen = useCallback((change: (list: string[]) => string[]) => {
    const next = change(seenRef.current ?? []);
    seenRef.current = next;
    setSeenState(next);
    guardarMarca(SEEN_MARK, JSON.stringify(next)).catch((error: unknown) =>
      console.warn('[bandeja] no se pudo guardar la lista de vistas:', messageOf(error)));
  }, []);

  const latest = useRef({ cart, till });
  latest.current = { cart, till };
  const refrescar = useCallback(() => void queryClient.invalidateQueries({ queryKey: trayQueryKey(terminalId) }), [queryClient, terminalId]);

  // One answer applied at a time; an answer that comes while one is applied is skipped.
  const applying = useRef(false);
  const appliedAt = useRef(0);
  const view = query.data;
  const ready = cart.suspendedReady && Boolean(branchId) && Boolean(terminalId) && seenRef.current !== null;
  useEffect(() => {
    if (!view || !ready || applying.current || appliedAt.current === query.dataUpdatedAt) return;
    appliedAt.current = query.dataUpdatedAt;
    applying.current = true;
    void (async () => {
      const { cart: c, till: t } = latest.current;
      const plan = planTrayAnswer(view, new Set(c.suspendedTickets.map((x) => x.id)), seenRef.current ?? []);
      for (const id of plan.discard) c.discardSuspended(id);
      for (const { ticket } of plan.add) {
        await saveSuspendedTicket(toSuspendedTicketRecord(ticket, { branchId: t.branchId as string, cashierName: t.cashierName, terminalId: t.terminalId as string }));
        latest.current.cart.addSuspended(ticket);
        setSeen((list) => seenWith(list, ticket.id));
        toast.info(returnedText(ticket.docRef), { duration: 10_000 });
      }
      for (const id of plan.acknowledge) {
        await acknowledgeReturned(id).catch((error: unknown) => console.warn('[bandeja] «recoger» falló:', messageOf(error)));
      }
    })().catch((error: unknown) => console.error('No se pudo poner al día la bandeja de la sucursal', error))
      .finally(() => {
        applying.current = false;
      });
  }, [view, ready, query.dataUpdatedAt, setSeen]);

  const dejar = useCallback(async (ticket: SuspendedTicket, note: string): Promise<boolean> => {
    const { till: t, cart: c } = latest.current;
    // Read now, not at the last render: the connection may have dropped since.
    const reason = leaveReason(ticket, isCurrentlyOnline());
    if (reason) {
      toast.error(reason.text, { duration: 10_000 });
      return false;
    }
    try {
      await postToTray(traySaleBody(ticket, { cajeroId: t.cajeroId, cashierName: t.cashierName }, note));
    } catch (error) {
      if (isNetworkError(error)) setConnectivityOffline();
      toast.error(unreachable(error) ? TRAY_OFFLINE : messageOf(error), { duration: 10_000 });
      return false;
    }
    c.discardSuspended(ticket.id);
    setSeen((list) => seenWithout(list, ticket.id));
    refrescar();
    toast.success(leftText(ticket.docRef));
    return true;
  }, [refrescar, setSeen]);

  const tomar = useCallback(async (id: string) => {
    try {
      const taken = await takeFromTray(id, latest.current.till.cajeroId);
      const ticket = ticketFromTaken(taken);
      if (typeof ticket === 'string') {
        toast.error(ticket, { duration: 10_000 });
        return null;
      }
      setSeen((list) => seenWith(list, id));
      return { de: taken, ticket };
    } catch (error) {
      if (isNetworkError(error)) setConnectivityOffline();
      toast.error(unreachable(error) ? TAKE_OFFLINE : messageOf(error), { duration: 10_000 });
      return null;
    } finally {
      refrescar();
    }
  }, [refrescar, setSeen]);

  return {
    online,
    enEspera: online ? view?.enEspera ?? [] : [],
    sinCargar: takenNotLoaded(view, seen),
    horas: view?.horasEnLaBandeja ?? 12,
    cargada: query.isSuccess,
    refrescar,
    dejar,
    tomar,
  };
}
