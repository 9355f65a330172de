// Watches a sale left in this till's upload queue until the upload pass takes it to the
// server, for the finished ticket to say so with the server's number.
import { useEffect, useState } from 'react';
import { leerVentaDeLaCola } from '../sync/queued-sale-status';

export const QUEUED_SALE_POLL_MS = 1_500;

export interface QueuedSaleStatus {
  subio: boolean;
  ticketNumber: string | null;
}

const NOT_YET: QueuedSaleStatus = { subio: false, ticketNumber: null };

export function useQueuedSaleStatus(
  active: boolean,
  ticket: { id: string; clientUuid?: string | null; provisionalNumber?: string | null } | null,
): QueuedSaleStatus {
  const [status, setStatus] = useState<QueuedSaleStatus>(NOT_YET);
  const key = ticket ? ticket.clientUuid || ticket.id : null;
  const provisional = ticket?.provisionalNumber ?? null;

  useEffect(() => {
    setStatus(NOT_YET);
    if (!active || !key) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = async () => {
      try {
        const state = await leerVentaDeLaCola(key, provisional);
        if (!live) return;
        if (state.enCola === null && state.ticketNumber !== null) {
          setStatus({ subio: true, ticketNumber: String(state.ticketNumber) });
          return;
        }
      } catch {
        // A failed read leaves the status as it was; the next round asks again.
      }
      if (live) timer = setTimeout(() => void ask(), QUEUED_SALE_POLL_MS);
    };
    void ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [active, key, provisional]);

  return status;
}
