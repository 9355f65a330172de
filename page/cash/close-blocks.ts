// What stops a till close before the count: documents left half-way, card terminals with
// charges after their last batch close, voided charges whose return was left unfinished,
// and money held in parked sales. Pure: the reads are in close-reads.ts.
import { parseSqliteUtc } from '../local-db/sqlite-time';
import { formatUsd } from '../model/formats';
import type { ParkedMoney } from '../sales/parked-sales';

export interface CloseBlock {
  kind: 'documentos' | 'lotes' | 'devoluciones' | 'parqueadas';
  title: string;
  detail: string;
  points?: string[];
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function inFlightBlock(rows: readonly { document_number: string | null }[]): CloseBlock | null {
  if (rows.length === 0) return null;
  const numbers = rows.map((r) => (r.document_number ? `N° ${r.document_number}` : 'sin número')).join(', ');
  return {
    kind: 'documentos',
    title: `Hay ${plural(rows.length, 'documento')} a medias: no se puede cerrar el turno.`,
    detail: `${numbers}. La caja se interrumpió mientras los imprimía y nadie dijo si salieron. Resuélvalos en «Documentos que quedaron a medias» —salió, COPIA u original con PIN— y vuelva a cerrar.`,
  };
}

export interface TerminalCharge {
  punto: string;
  /** ISO or SQLite UTC text. */
  at: string;
}

export interface ShiftCardActivity {
  cobros: readonly TerminalCharge[];
  /** The transcribed closes kept in this till, the latest per terminal. */
  cierres: readonly TerminalCharge[];
}

export interface PendingBatch {
  code: string;
  cobros: number;
  /** No close at all is known for the terminal. */
  sinCierre: boolean;
}

/**
 * Whole seconds: the till keeps its closes to the second, so a charge in the same second
 * as a close counts as closed by it instead of looking later than it.
 */
const secondOf = (text: string | null | undefined): number | null => {
  const instant = parseSqliteUtc(text);
  return instant ? Math.floor(instant.getTime() / 1000) : null;
};

/**
 * Per manual card terminal, the charges of the shift made after its latest batch close
 * (the till's transcribed one or the server's, whichever is later). Terminals without such
 * charges are left out.
 */
export function batchesToCloseBeforeShiftEnd(
  shift: ShiftCardActivity,
  manualCodes: readonly string[],
  serverCloses: Readonly<Record<string, string | null | undefined>>,
): PendingBatch[] {
  const pending: PendingBatch[] = [];
  for (const code of manualCodes) {
    const closes = [...shift.cierres.filter((c) => c.punto === code).map((c) => secondOf(c.at)), secondOf(serverCloses[code])]
      .filter((s): s is number => s !== null);
    const latest = closes.length > 0 ? Math.max(...closes) : null;
    const after = shift.cobros.filter((c) => {
      if (c.punto !== code) return false;
      const at = secondOf(c.at);
      // An unreadable time cannot be placed before the close: it counts.
      return latest === null || at === null || at > latest;
    }).length;
    if (after > 0) pending.push({ code, cobros: after, sinCierre: latest === null });
  }
  return pending;
}

export function batchBlock(pending: readonly PendingBatch[], labelOf: (code: string) => string): CloseBlock | null {
  if (pending.length === 0) return null;
  const head = pending.length === 1 ? `Falta el cierre de lote de «${labelOf(pending[0]!.code)}»` : `Falta el cierre de lote de ${pending.length} puntos de venta`;
  const each = pending.map((p) =>
    `«${labelOf(p.code)}»: ${plural(p.cobros, 'cobro')} en este turno ${p.sinCierre ? 'y ningún cierre de lote' : 'después de su último cierre de lote'}`);
  return {
    kind: 'lotes',
    title: `${head}: no se puede cerrar el turno.`,
    detail: `${each.join(' · ')}. Cierre el lote en el aparato y transcríbalo en «Cierre de lote». Sin conexión también se puede: el cierre queda guardado en la caja y sube con lo demás.`,
  };
}

/** The toast when a confirmation is pressed while a batch close is missing. */
export const batchToast = (block: CloseBlock): string => `${block.title.replace(/: no se puede cerrar el turno\.$/, '')}: ciérrelo antes de cerrar el turno.`;

export function awaitingReturnBlock(count: number): CloseBlock | null {
  if (count <= 0) return null;
  return {
    kind: 'devoluciones',
    title: `Hay ${plural(count, 'cobro')} con la plata ya devuelta y sin nota de crédito.`,
    detail: 'Se anuló el cobro con el punto de venta pero la devolución quedó a medias: el cliente tiene su dinero, la mercancía no volvió al inventario y la venta sigue en el Libro. Termine esa devolución —o emita la nota de crédito— antes de cerrar; si no, el arqueo cuadra contra un número que no es el real.',
  };
}

export const PARQUEADAS_ILEGIBLES = 'No se pudieron leer las ventas parqueadas de esta caja: no se puede cerrar el turno.';

/**
 * Money held in parked sales. Parked sales that cannot be read block too: counting with
 * unknown parked money could hide cash that is in the drawer.
 */
export function parkedBlock(money: ParkedMoney | 'ilegible' | null | undefined): CloseBlock | null {
  if (money === 'ilegible') {
    return { kind: 'parqueadas', title: PARQUEADAS_ILEGIBLES, detail: 'Revise las ventas parqueadas con Shift+F8 y vuelva a cerrar.' };
  }
  if (!money || !(money.totalUsd > 0)) return null;
  const points: string[] = [];
  if (money.cashUsd > 0) {
    points.push(`${formatUsd(money.cashUsd)} en billetes, dentro de la gaveta: al contarla le van a sobrar. Se termina la venta o se le devuelve el dinero al cliente.`);
  }
  if (money.cardUsd > 0) {
    const tail = money.cardLockedUsd > 0
      ? ` De eso, ${formatUsd(money.cardLockedUsd)} quedó en un lote ya cerrado: con el banco es definitivo y no se puede anular. La única salida es terminar esa venta y facturarla.`
      : ' Si cierras el lote, deja de poder anularse.';
    points.push(`${formatUsd(money.cardUsd)} con el punto de venta: no está en la gaveta, ya está cobrado en el banco.${tail}`);
  }
  return {
    kind: 'parqueadas',
    title: `Hay ${formatUsd(money.totalUsd)} cobrado en ${money.ticketCount} venta(s) parqueada(s)`,
    detail: 'Esa plata todavía no es una venta: no hay factura que la respalde. Resuélvalas antes de cerrar: búsquelas con Shift+F8.',
    points,
  };
}
