// What the batch dialog shows, worked out without React: the terminals it offers and the
// texts of a reading compared with the till's journal.
import type { OpenBatchGroup } from '../local-db/card-journal';
import type { PaymentMethodRow } from '../local-db/payment-methods';
import { formatBs } from '../model/formats';
import type { BatchTotals } from '../providers/types';
import { compareBatchTotals, olderOpenBatches } from './card-batch';

export interface IntegratedTerminal {
  label: string;
  methodCode: string | null;
  provider: string;
  groups: OpenBatchGroup[];
}

export interface WirelessTerminal {
  code: string;
  label: string;
}

const driverOf = (m: Pick<PaymentMethodRow, 'pos_driver'>) => (m.pos_driver ?? '').trim().toLowerCase();

/** Methods of kind "punto_venta" without a driver: operated by hand. */
export function wirelessTerminals(methods: readonly PaymentMethodRow[]): WirelessTerminal[] {
  return methods.filter((m) => m.kind === 'punto_venta' && driverOf(m) === '').map((m) => ({ code: m.code, label: m.label }));
}

/** One card per driver (its first method), then one per provider with open groups but no method. */
export function integratedTerminals(methods: readonly PaymentMethodRow[], groups: readonly OpenBatchGroup[]): IntegratedTerminal[] {
  const ofProvider = (key: string) => groups.filter((g) => g.provider.toLowerCase() === key);
  const cards: IntegratedTerminal[] = [];
  for (const m of methods) {
    const provider = driverOf(m);
    if (provider === '' || cards.some((c) => c.provider === provider)) continue;
    cards.push({ label: m.label, methodCode: m.code, provider, groups: ofProvider(provider) });
  }
  for (const g of groups) {
    const provider = g.provider.toLowerCase();
    if (cards.some((c) => c.provider === provider)) continue;
    const own = ofProvider(provider);
    const codes = [...new Set(own.flatMap((o) => o.methodCodes.split(',')).filter(Boolean))].join(', ');
    cards.push({ label: codes || g.provider, methodCode: null, provider, groups: own });
  }
  return cards;
}

export type Severity = 'success' | 'warning' | 'error' | 'info';

export interface Line {
  severity: Severity;
  title?: string;
  text: string;
}

/** The batches a reading shows were closed elsewhere; null when there are none. */
export function closedElsewhereLine(groups: readonly OpenBatchGroup[], current: string | null | undefined): Line | null {
  const older = olderOpenBatches(groups, current);
  if (older.length === 0) return null;
  const list = older.map((g) => `${g.batch} (${formatBs(g.totalBs)})`).join(', ');
  const many = older.length > 1;
  return {
    severity: 'info',
    text: `El equipo va por el lote ${current}, así que ${many ? 'los lotes' : 'el lote'} ${list} ya ${many ? 'se cerraron' : 'se cerró'} — desde el propio pinpad o por el adquirente. Quedan asentados como cerrados y no vuelven a aparecer. Sus cobros siguen registrados con su venta; lo único que ya no se puede es anularlos.`,
  };
}

const AFTER_MISMATCH = ' Revíselo antes de cerrar — después del cierre el equipo pone sus contadores en cero y no queda contra qué compararlo.';

/** The comparison of a reading's totals with the till's group of that batch. */
export function comparisonLines(system: OpenBatchGroup, terminal: BatchTotals): Line[] {
  const c = compareBatchTotals(system, terminal);
  if (c.matches) {
    const lines: Line[] = [{ severity: 'success', text: 'El monto cuadra con el equipo.' }];
    if (c.splitMismatch) {
      lines.push({
        severity: 'warning',
        text: ` Pero el desglose no: el equipo informa ${formatBs(terminal.debitBs ?? 0)} en débito y el sistema ${formatBs(system.debitBs)}. De esa naturaleza depende el medio fiscal (13 débito / 14 crédito), así que hay facturas emitidas con el medio equivocado.`.trim(),
      });
    }
    return lines;
  }
  const why = c.totalDiffBs > 0
    ? 'El equipo cobró más de lo que el sistema registró: hay una venta cobrada al cliente sin quedar registrada.'
    : 'El sistema registró más de lo que el equipo declara: hay un cobro anotado que el banco no procesó.';
  return [{ severity: 'error', title: `Descuadre de ${formatBs(Math.abs(c.totalDiffBs))}`, text: `${why}${AFTER_MISMATCH}` }];
}
