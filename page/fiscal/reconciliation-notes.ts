// The words of the panel "Cuadre con el sistema": its chip, the period it covers, the
// footer and the notes under the rows. Pure texts, so the panel only lays them out.
import { formatBsNumber } from '../model/formats';
import type { PreZData } from './pre-z';
import { documentCount, roundingBound, type ReconciliationRow } from './reconciliation';
import type { FiscalReport } from './reports';

export const OFFLINE_PRE_Z_TEXT =
  'Sin conexión: el cuadre se armó con lo que guarda este equipo —sus facturas, las devoluciones con su nota de crédito impresa y '
  + 'las notas de débito que imprimió esta caja—. Un documento de esta máquina que el equipo no tenga aparece como diferencia.';

/** A note; `bold` is shown in bold between `text` and `after`. */
export interface ReconciliationNote {
  text: string;
  bold?: string;
  after?: string;
}

const plural = (n: number, one: string, many: string): string => (n === 1 ? one : many);

export function reconciliationChip(rows: readonly ReconciliationRow[]): string {
  const failed = rows.filter((r) => !r.ok).length;
  return failed === 0 ? 'Cuadra' : `${failed} ${plural(failed, 'diferencia', 'diferencias')}`;
}

export function reconciliationPeriod(data: PreZData): string {
  if (data.lastZ) return `Desde el Z N° ${data.lastZ.zNumber ?? '—'} (factura ${data.lastZ.lastInvoiceNumber ?? '—'})`;
  return data.offline
    ? 'Sin cierre Z previo guardado en este equipo: incluye todo lo que tiene guardado.'
    : 'Sin cierre Z previo en el sistema: incluye todo lo acumulado.';
}

export function reconciliationFooter(data: PreZData, report: FiscalReport): string {
  const p = data.period;
  const parts = [`Facturas ${p.firstInvoice ?? '—'}–${p.lastInvoice ?? '—'} · ${p.invoiceCount} doc.`];
  if (p.creditNoteCount > 0) parts.push(`${p.creditNoteCount} NC`);
  if (p.debitNoteCount > 0) parts.push(`${p.debitNoteCount} ND`);
  parts.push(`Máquina: última ${report.lastInvoiceNumber || '—'}`);
  return parts.join(' · ');
}

/** The notes under the rows, in the panel's order. */
export function reconciliationNotes(data: PreZData, report: FiscalReport, rows: readonly ReconciliationRow[]): ReconciliationNote[] {
  const notes: ReconciliationNote[] = [];
  const n = documentCount(data);
  const bound = `Bs ${formatBsNumber(roundingBound(n))} con ${n} ${plural(n, 'documento', 'documentos')}`;
  const failed = rows.filter((r) => !r.ok);
  const byRounding = rows.filter((r) => r.rounding);
  if (failed.length > 0) {
    notes.push({
      text: `${failed.map((r) => r.concept).join(', ')} ${plural(failed.length, 'no cuadra', 'no cuadran')}: la diferencia pasa lo que puede `
        + `aportar el redondeo (${bound}). Revise antes de cerrar: el Z es irreversible.`,
    });
  } else if (byRounding.length > 0) {
    notes.push({
      text: `${byRounding.map((r) => r.concept).join(', ')} ${plural(byRounding.length, 'difiere', 'difieren')} por Bs `
        + `${byRounding.map((r) => formatBsNumber(r.diffBs)).join(' / ')}: es el redondeo del acumulador de la máquina —cada factura `
        + 'redondea su IVA y la máquina redondea una sola vez al cerrar—. No se pudo reproducir su cálculo en este período (hace falta '
        + `una sola alícuota y las bases de las notas por tipo), así que el margen queda acotado a ${bound}. `,
      bold: 'La base imponible y el exento cuadran exactos',
      after: ', que es el control que no depende del volumen.',
    });
  }
  const printerLast = Number(report.lastInvoiceNumber);
  const systemLast = data.period.lastInvoice;
  if (systemLast !== null && report.lastInvoiceNumber !== '' && Number.isFinite(printerLast) && printerLast > 0 && printerLast !== systemLast) {
    notes.push({ text: `La última factura del sistema (${systemLast}) no coincide con la de la máquina (${printerLast}).` });
  }
  const { invoiceGaps: gaps, invoiceDuplicates: dups, creditNotesPending: pending, ticketsWithoutMachineBs: loose } = data.period;
  if (gaps > 0) notes.push({ text: `Hay ${gaps} ${plural(gaps, 'hueco', 'huecos')} en el correlativo de facturas.` });
  if (dups > 0) notes.push({ text: `Hay ${dups} ${plural(dups, 'número', 'números')} de factura ${plural(dups, 'repetido', 'repetidos')}.` });
  if (data.offline) notes.push({ text: OFFLINE_PRE_Z_TEXT });
  if (pending > 0) {
    notes.push({
      text: `${pending} ${plural(pending, 'devolución', 'devoluciones')} con la nota de crédito pendiente de imprimir: no cuentan, porque `
        + 'la máquina no la tiene. Se imprimen desde «Notas fiscales pendientes».',
    });
  }
  if (loose > 0) {
    notes.push({ text: `${loose} ${plural(loose, 'venta', 'ventas')} sin el desglose Bs de la máquina: se convierten con la tasa y pueden diferir en céntimos.` });
  }
  return notes;
}
