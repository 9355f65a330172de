// What the till close reads while it is open: the documents left half-way and the shift's
// card charges every 3 s, the manual terminals' last server closes every 30 s (no retry),
// the voided charges awaiting their return, the parked money, and the drawer's bills.
import { useQuery } from '@tanstack/react-query';
import { listChargesAwaitingReturn, ultimosCierresTranscritos } from '../local-db/card-journal';
import { getBillStock } from '../local-db/drawer';
import { listInFlightEmissions } from '../local-db/emission-journal';
import { fetchWirelessBatchSummary } from '../payments/wireless-close';
import { fetchParkedMoney, readParkedSales, type ParkedMoney } from '../sales/parked-sales';
import { loadCloseCandidates } from './bill-journal';
import type { ShiftCardActivity } from './close-blocks';
import { cobrosConPuntoDelTurno } from './offline-x-report';

export const CLOSE_REREAD_MS = 3_000;
export const SERVER_CLOSES_REREAD_MS = 30_000;

export const closeKeys = {
  all: ['cash-session', 'cierre'] as const,
  documentos: ['cash-session', 'cierre', 'documentos'] as const,
  cobros: (sessionId: string) => ['cash-session', 'cierre', 'cobros', sessionId] as const,
  lotesDelServidor: (codes: readonly string[]) => ['cash-session', 'cierre', 'lotes-del-servidor', ...codes] as const,
  devoluciones: ['cash-session', 'cierre', 'devoluciones'] as const,
  parqueadas: (terminalId: string) => ['cash-session', 'cierre', 'parqueadas', terminalId] as const,
  billetes: (sessionId: string, euros: boolean) => ['cash-session', 'cierre', 'billetes', sessionId, euros] as const,
};

const LOCAL = { networkMode: 'always', retry: false } as const;

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function readShiftCardActivity(sessionId: string): Promise<ShiftCardActivity> {
  const [cobros, cierres] = await Promise.all([cobrosConPuntoDelTurno(sessionId), ultimosCierresTranscritos()]);
  return { cobros, cierres };
}

/** The server's last close (`desde`) per terminal; a terminal whose read fails is left out. */
export async function readServerCloses(codes: readonly string[]): Promise<Record<string, string | null>> {
  const closes: Record<string, string | null> = {};
  await Promise.all(codes.map(async (code) => {
    try {
      closes[code] = (await fetchWirelessBatchSummary(code)).desde;
    } catch (error) {
      console.warn('[caja] no se pudo leer el último cierre de lote del servidor:', code, reasonOf(error));
    }
  }));
  return closes;
}

/** The parked money, or "ilegible" when the parked sales (or any of them) cannot be read. */
export async function readParkedForClose(terminalId: string): Promise<ParkedMoney | 'ilegible'> {
  try {
    const read = await readParkedSales(terminalId);
    if (read.unreadableIds.length > 0) return 'ilegible';
    return await fetchParkedMoney(terminalId);
  } catch (error) {
    console.warn('[caja] no se pudieron leer las ventas parqueadas para el cierre:', reasonOf(error));
    return 'ilegible';
  }
}

export interface CloseReadsInput {
  open: boolean;
  sessionId: string | null;
  terminalId: string | null;
  manualCodes: readonly string[];
}

export function useCloseReads({ open, sessionId, terminalId, manualCodes }: CloseReadsInput) {
  const documentos = useQuery({
    ...LOCAL, queryKey: closeKeys.documentos, queryFn: listInFlightEmissions, enabled: open, refetchInterval: CLOSE_REREAD_MS,
  });
  const cobros = useQuery({
    ...LOCAL, queryKey: closeKeys.cobros(sessionId ?? ''), queryFn: () => readShiftCardActivity(sessionId ?? ''),
    enabled: open && !!sessionId, refetchInterval: CLOSE_REREAD_MS,
  });
  const lotes = useQuery({
    queryKey: closeKeys.lotesDelServidor(manualCodes), queryFn: () => readServerCloses(manualCodes),
    enabled: open && manualCodes.length > 0, refetchInterval: SERVER_CLOSES_REREAD_MS, retry: false,
  });
  const devoluciones = useQuery({
    ...LOCAL, queryKey: closeKeys.devoluciones, queryFn: async () => (await listChargesAwaitingReturn()).length,
    enabled: open, refetchInterval: CLOSE_REREAD_MS,
  });
  const parqueadas = useQuery({
    ...LOCAL, queryKey: closeKeys.parqueadas(terminalId ?? ''), queryFn: () => readParkedForClose(terminalId ?? ''),
    enabled: open && !!terminalId, staleTime: 0, refetchOnMount: 'always',
  });
  return { documentos, cobros, lotes, devoluciones, parqueadas };
}

export interface CloseBills {
  candidatos: Awaited<ReturnType<typeof loadCloseCandidates>>;
  stock: { currency: string; denomination: number; count: number }[];
}

/** The shift's bill candidates and stock; a failed read gives empty lists. */
export function useCloseBills(open: boolean, sessionId: string | null, euros: boolean) {
  return useQuery({
    ...LOCAL,
    queryKey: closeKeys.billetes(sessionId ?? '', euros),
    queryFn: async (): Promise<CloseBills> => {
      const stock = await getBillStock(sessionId ?? '').catch((error: unknown) => {
        console.warn('[caja] no se pudo leer el inventario de billetes:', reasonOf(error));
        return [];
      });
      return { candidatos: await loadCloseCandidates(sessionId ?? '', euros), stock };
    },
    enabled: open && !!sessionId,
    staleTime: 0,
    refetchOnMount: 'always',
  });
}
