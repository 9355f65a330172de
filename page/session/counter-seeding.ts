// The till's series and counters brought from the server at start-up: provisional
// sale numbers and the three thermal counters. A failed attempt is tried again every
// 30 s while the page lives, until one succeeds; until then a till that never had
// its thermal counters refuses to hand out thermal numbers (see thermal-numbers.ts).
import { guardarSerieDeLaCaja, seedProvisionalCounter } from '../local-db/counters';
import {
  guardarSerieDeFacturacion,
  marcarContadoresTermicosSembrados,
  sembrarFacturasTermicas,
} from '../local-db/thermal-numbers';
import {
  fetchLastProvisional,
  fetchMyTerminal,
  fetchUltimasFacturasTermicas,
  type TerminalRecord,
  type UltimasFacturasTermicas,
} from './terminal-api';

export const SEEDING_RETRY_MS = 30_000;

/** The back-end reads of the block; tests hand in their own. */
export interface CounterSource {
  fetchMyTerminal(): Promise<TerminalRecord>;
  fetchLastProvisional(): Promise<{ lastNumber: number }>;
  fetchUltimasFacturasTermicas(): Promise<UltimasFacturasTermicas>;
}

const backend: CounterSource = { fetchMyTerminal, fetchLastProvisional, fetchUltimasFacturasTermicas };

/** One pass of the block, in order; the first failure ends it (the caller tries again later). */
export async function sembrarSeriesYContadores(terminal: TerminalRecord, source: CounterSource = backend): Promise<void> {
  if (typeof terminal.series === 'number') await guardarSerieDeLaCaja(terminal.id, terminal.series);
  const { lastNumber } = await source.fetchLastProvisional();
  await seedProvisionalCounter(terminal.id, lastNumber);
  await guardarSerieDeFacturacion(terminal.id, terminal.invoiceSeries);
  const ultimas = await source.fetchUltimasFacturasTermicas();
  await sembrarFacturasTermicas(terminal.id, 'factura', ultimas.ultimaFactura ?? 0);
  await sembrarFacturasTermicas(terminal.id, 'nota_credito', ultimas.ultimaNotaDeCredito ?? 0);
  await sembrarFacturasTermicas(terminal.id, 'nota_debito', ultimas.ultimaNotaDeDebito ?? 0);
  await marcarContadoresTermicosSembrados(terminal.id);
}

const describeFailure = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface Seeding {
  /** Settles once a pass succeeded (never rejects; stays pending while the passes fail). */
  seeded: Promise<void>;
  /** Settles when the first pass ended, well or not (never rejects). */
  firstPass: Promise<void>;
  stop(): void;
}

/**
 * Runs the block for `terminal` (or, when the start-up lookup failed, null: the till is
 * looked up again first) and keeps trying every `retryMs` until one pass succeeds.
 * Failures only log: the counter never waits for this.
 */
export function keepSeedingUntilDone(
  terminal: TerminalRecord | null,
  source: CounterSource = backend,
  retryMs: number = SEEDING_RETRY_MS,
): Seeding {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let markSeeded = () => {};
  const seeded = new Promise<void>((resolve) => (markSeeded = resolve));

  const attempt = async (known: TerminalRecord | null): Promise<void> => {
    try {
      await sembrarSeriesYContadores(known ?? (await source.fetchMyTerminal()), source);
      markSeeded();
    } catch (error) {
      console.warn('[arranque]', 'no se pudieron sembrar la serie y los contadores; se reintenta:', describeFailure(error));
      if (!stopped) timer = setTimeout(() => void attempt(null), retryMs);
    }
  };
  const firstPass = attempt(terminal);

  return {
    seeded,
    firstPass,
    stop: () => {
      stopped = true;
      clearTimeout(timer);
    },
  };
}
