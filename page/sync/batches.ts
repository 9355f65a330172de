// Sending a list in batches, halving a refused batch until the refused row stands alone,
// within a budget of extra requests; and the two phases of a journal (fresh rows, then
// rows refused at least 10 minutes ago).
import { isServerRejection, failureMessage } from './error-log';

export const EXTRA_REQUEST_BUDGET = 20;
export const NOT_ACCEPTED = 'El servidor no lo aceptó.';

export interface BatchCounts {
  subidas: number;
  rechazadas: number;
}

export interface BatchOptions<T> {
  enviar(batch: readonly T[]): Promise<void>;
  alRechazar(item: T, message: string): Promise<void>;
  tamano: number;
  /** Extra requests left for halving; shared by the phases of one upload. */
  budget?: { left: number };
  /** Whether an item counts as an uploaded or refused row (default: every item). */
  isRow?(item: T): boolean;
}

type Outcome = 'go-on' | 'stop';

export async function uploadInBatches<T>(items: readonly T[], options: BatchOptions<T>): Promise<BatchCounts> {
  const { subidas, rechazadas } = await sendInBatches(items, options);
  return { subidas, rechazadas };
}

/** As `uploadInBatches`, also saying whether the budget ran out before the end. */
async function sendInBatches<T>(items: readonly T[], options: BatchOptions<T>): Promise<BatchCounts & { settled: number; stopped: boolean }> {
  const counts = { subidas: 0, rechazadas: 0, settled: 0, stopped: false };
  const rowsIn = (slice: readonly T[]) => (options.isRow ? slice.filter((item) => options.isRow?.(item)).length : slice.length);
  const budget = options.budget ?? { left: EXTRA_REQUEST_BUDGET };
  const send = async (slice: readonly T[]): Promise<Outcome> => {
    try {
      await options.enviar(slice);
      counts.subidas += rowsIn(slice);
      counts.settled += slice.length;
      return 'go-on';
    } catch (failure) {
      if (!isServerRejection(failure)) throw failure;
      if (slice.length === 1) {
        counts.settled += 1;
        counts.rechazadas += rowsIn(slice);
        await options.alRechazar(slice[0] as T, failureMessage(failure, NOT_ACCEPTED));
        return 'go-on';
      }
      if (budget.left < 2) return 'stop';
      budget.left -= 2;
      const half = Math.ceil(slice.length / 2);
      if ((await send(slice.slice(0, half))) === 'stop') return 'stop';
      return send(slice.slice(half));
    }
  };
  const size = Math.max(1, options.tamano);
  for (let start = 0; start < items.length; start += size) {
    if ((await send(items.slice(start, start + size))) === 'stop') {
      counts.stopped = true;
      break;
    }
  }
  return counts;
}

const PHASES = [
  { setAside: false, fetch: 200, batch: 100 },
  { setAside: true, fetch: 5, batch: 1 },
] as const;
const MAX_CYCLES = 5;

export interface JournalPhase<T> {
  /** Rows due in this phase (fresh, or set aside long enough). */
  fetch(limit: number, setAside: boolean, cycle: number): Promise<T[]>;
  enviar(batch: readonly T[]): Promise<void>;
  alRechazar(item: T, message: string): Promise<void>;
  isRow?(item: T): boolean;
}

/** Both phases of a journal; a budget exhausted by halving ends the upload. */
export async function uploadJournalPhases<T>(journal: JournalPhase<T>): Promise<BatchCounts> {
  const total: BatchCounts = { subidas: 0, rechazadas: 0 };
  const budget = { left: EXTRA_REQUEST_BUDGET };
  for (const phase of PHASES) {
    for (let cycle = 0; cycle < MAX_CYCLES; cycle++) {
      const rows = await journal.fetch(phase.fetch, phase.setAside, cycle);
      if (rows.length === 0) break;
      const counts = await sendInBatches(rows, { ...journal, tamano: phase.batch, budget });
      total.subidas += counts.subidas;
      total.rechazadas += counts.rechazadas;
      if (counts.stopped) return total;
      if (phase.setAside) break;
      if (counts.settled < rows.length || rows.length < phase.fetch) break;
    }
  }
  return total;
}
