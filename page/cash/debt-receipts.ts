// The papers of a debt payment: the receipt of the payment (not an invoice) and the back
// end's IGTF perception receipt for foreign money paid on an invoiced debt (report slips of
// the receipt printer, 44 columns wide); and the fiscal notes of an exchange difference,
// printed at once on the fiscal printer.
import { printNotesNow, type NotesNowTill } from '../fiscal/print-notes-now';
import { printReportSlip } from '../receipts/print';
import type { ReportSlip, SlipRow } from '../receipts/slips';
import { formatBsNumber, formatUsd } from '../model/formats';
import { roundCents } from '../model/money';
import type { PerceptionReceipt } from './debt-payments';

/** A row whose value is longer than the room beside its label: split at blanks, long words cut; later lines without label. */
export function wrapReceiptRow(label: string, value: string, width = 44): SlipRow[] {
  const room = Math.max(8, width - label.length - 1);
  if (value.length <= room) return [{ label, value }];
  const lines: string[] = [];
  let line = '';
  for (const word of value.split(/\s+/).filter(Boolean)) {
    const pieces = word.length > room ? (word.match(new RegExp(`.{1,${room}}`, 'g')) ?? [word]) : [word];
    for (const piece of pieces) {
      if (line === '') line = piece;
      else if (line.length + 1 + piece.length <= room) line = `${line} ${piece}`;
      else {
        lines.push(line);
        line = piece;
      }
    }
  }
  if (line !== '') lines.push(line);
  return lines.map((text, i) => ({ label: i === 0 ? label : '', value: text }));
}

export interface DebtReceiptPayment {
  label: string;
  amountUsd: number;
  batchNumber?: string | null;
  referenceNumber?: string | null;
}

export interface DebtReceiptData {
  customerName: string;
  customerDocument: string;
  at: Date;
  payments: readonly DebtReceiptPayment[];
  igtfBs: number;
  igtfUsd: number;
  /** The IGTF rate, 0.03 for 3 %. */
  igtfRate: number;
  changeBs: number;
  appliedUsd: number;
  rate: number | null;
  /** null: some payment was queued, or there was no answer. */
  remainingUsd: number | null;
  /** A queued payment carries IGTF: its perception receipt comes when it uploads. */
  queuedWithIgtf: boolean;
}

const percentText = (rate: number) => `${String(Math.round(rate * 10_000) / 100).replace('.', ',')} %`;
const localDateTime = (at: Date) => at.toLocaleString('es-VE', { dateStyle: 'short', timeStyle: 'short' });

export function debtReceipt(d: DebtReceiptData): ReportSlip {
  const rows: SlipRow[] = [
    ...wrapReceiptRow('Cliente', d.customerName),
    { label: 'Documento', value: d.customerDocument },
    { label: 'Fecha', value: localDateTime(d.at) },
  ];
  for (const p of d.payments) {
    rows.push(...wrapReceiptRow('Forma de pago', `${p.label} ${formatUsd(p.amountUsd)}`));
    if (p.batchNumber) rows.push({ label: 'Lote', value: p.batchNumber });
    if (p.referenceNumber) rows.push({ label: 'Referencia', value: p.referenceNumber });
  }
  if (d.igtfBs > 0) rows.push({ label: `IGTF percibido (${percentText(d.igtfRate)})`, value: `Bs. ${formatBsNumber(d.igtfBs)} (${formatUsd(d.igtfUsd)})` });
  if (d.changeBs > 0) rows.push({ label: 'Vuelto entregado', value: `Bs. ${formatBsNumber(d.changeBs)}` });
  const notes = [
    d.remainingUsd === null ? 'Saldo restante: pendiente de confirmar con el servidor.' : `Saldo restante: ${formatUsd(d.remainingUsd)}.`,
    'Este comprobante no es una factura.',
  ];
  if (d.queuedWithIgtf) {
    notes.push('Si la deuda es de una factura emitida, el comprobante de percepción del IGTF se emite al sincronizar este abono. Reimprímalo desde el administrativo, en "Percepción del IGTF".');
  }
  return {
    title: 'RECIBO DE ABONO',
    rows,
    secciones: [],
    highlight: {
      label: 'Abonado',
      value: formatUsd(d.appliedUsd),
      sub: d.rate && d.rate > 0 ? `Bs. ${formatBsNumber(roundCents(d.appliedUsd * d.rate))}` : null,
    },
    notes,
  };
}

const THERMAL_NUMBER = /^[A-Za-z0-9]{1,8}-\d{8}$/;
const bs = (value: number) => `Bs ${formatBsNumber(value)}`;
const dmy = (iso: string | null | undefined) => {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(iso ?? '');
  return m ? `${m[3]}/${m[2]}/${m[1]}` : '—';
};
const rateText = (rate: number) => `${rate.toLocaleString('es-VE', { minimumFractionDigits: 4, maximumFractionDigits: 4 })} Bs/$`;
const aliquotText = (alicuota: number) => `${alicuota.toLocaleString('es-VE', { maximumFractionDigits: 2 })} %`;

export function igtfPerceptionReceipt(c: PerceptionReceipt): ReportSlip {
  const thermal = c.facturas.some((f) => THERMAL_NUMBER.test(f.numero));
  const rows: SlipRow[] = [
    { label: 'Nro. de comprobante', value: c.numero },
    { label: 'Fecha', value: `${dmy(c.fecha)}${c.hora ? ` ${c.hora}` : ''}` },
    ...wrapReceiptRow('Agente', c.agente?.razonSocial ?? '—'),
    { label: 'RIF del agente', value: c.agente?.rif ?? '—' },
    ...wrapReceiptRow('Cliente', c.cliente?.nombre || '—'),
    { label: 'RIF del cliente', value: c.cliente?.rif || '—' },
    { label: thermal ? 'Documentos que paga' : 'Facturas que paga', value: String(c.facturas.length) },
  ];
  for (const f of c.facturas) {
    rows.push({ label: THERMAL_NUMBER.test(f.numero) ? `Comprobante ${f.numero}` : `Factura ${f.numero}`, value: `del ${dmy(f.fechaDeEmision)}` });
    rows.push({ label: '  Nro. de control', value: f.numeroDeControl ?? '—' });
    if (f.maquinaFiscal) rows.push({ label: '  Máquina fiscal', value: f.maquinaFiscal });
    rows.push({ label: '  Base imponible', value: bs(f.baseBs) }, { label: '  IGTF', value: bs(f.igtfBs) });
  }
  rows.push(...wrapReceiptRow('Medio de pago', c.medioDePago ?? '—'));
  if (c.referencia) rows.push({ label: 'Referencia', value: c.referencia });
  rows.push(
    { label: 'Tasa de cambio', value: rateText(c.tasaDeCambio) },
    { label: 'Alícuota del IGTF', value: aliquotText(c.alicuota) },
    { label: 'Base imponible', value: bs(c.baseBs) },
    { label: 'IGTF percibido', value: bs(c.igtfBs) },
    { label: 'IGTF en divisas', value: formatUsd(c.igtfUsd) },
  );
  if (c.cajero) rows.push(...wrapReceiptRow('Cajero', c.cajero));
  const notes = [
    ...(c.anulado ? [`ANULADO: ${c.anulado.motivo || 'se revirtió el abono'}`] : []),
    'Base legal: PA SNAT/2022/000013',
    '______________________________',
    'Firma y sello del agente de percepción',
  ];
  return {
    title: 'COMPROBANTE DE PERCEPCIÓN DEL IGTF',
    subtitle: 'Impuesto a las Grandes Transacciones Financieras',
    rows,
    secciones: [],
    highlight: { label: 'IGTF PERCIBIDO', value: bs(c.igtfBs), sub: formatUsd(c.igtfUsd) },
    notes,
  };
}

export interface PaperNotice {
  kind: 'success' | 'error' | 'warning';
  message: string;
  duration: number;
}

/** Prints the payment's receipt, then each perception receipt; a printing failure never undoes a payment. */
export async function printDebtPapers(receipt: ReportSlip, perception: readonly PerceptionReceipt[], print = printReportSlip): Promise<PaperNotice[]> {
  const first = await print(receipt);
  if (!first.success) {
    const more = perception.length > 0 ? ' El comprobante de percepción del IGTF se reimprime desde el administrativo, en «Percepción del IGTF».' : '';
    return [{ kind: 'error', message: `El abono quedó registrado pero el recibo no salió: ${first.message}${more}`, duration: 8_000 }];
  }
  const notices: PaperNotice[] = [];
  for (const c of perception) {
    const printed = await print(igtfPerceptionReceipt(c));
    if (!printed.success) {
      notices.push({
        kind: 'error', duration: 10_000,
        message: `El comprobante de percepción del IGTF N° ${c.numero} no salió: ${printed.message}. Reimprímalo desde el administrativo, en «Percepción del IGTF».`,
      });
    }
  }
  return notices;
}

/** The error of a registration stopped half-way. */
export const debtStopMessage = (stop: string, registered: number): string =>
  `No se pudo registrar ${stop}${registered > 0 ? ` Los ${registered} pago(s) anteriores sí quedaron registrados.` : ''}`;

/** The toast after every payment was registered. */
export function debtDoneMessage(totalUsd: number, anyQueued: boolean, igtfBs: number, remainingUsd: number): string {
  if (anyQueued) {
    return `Abono de ${formatUsd(totalUsd)} recibido y guardado. Sube al volver la conexión; el saldo definitivo lo calcula el servidor. Si la deuda es de otro día, al subir puede salir una nota de débito por diferencial cambiario: la caja avisa para imprimirla.`;
  }
  return `Abono de ${formatUsd(totalUsd)} registrado${igtfBs > 0 ? ` más IGTF de Bs ${formatBsNumber(igtfBs)}` : ''}. Saldo restante: ${formatUsd(remainingUsd)}.`;
}

/** What became of an exchange difference's notes: none named, at least one printed, or all still queued. */
export type FxNotes = 'none' | 'printed' | 'queued';

/** The exchange difference's notice. */
export function fxDifferenceMessage(amountBs: number, notes: FxNotes): string {
  const head = `Diferencial cambiario de Bs ${formatBsNumber(amountBs)}:`;
  if (notes === 'printed') return `${head} nota fiscal impresa.`;
  if (notes === 'queued') return `${head} la nota quedó en la cola. Imprímala hoy mismo desde «Notas pendientes» — si sale otro día, su monto cae en otro cierre.`;
  return `${head} se generó la nota fiscal correspondiente, pendiente de emisión.`;
}

const FX_NOTICE: Record<FxNotes, Pick<PaperNotice, 'kind' | 'duration'>> = {
  printed: { kind: 'success', duration: 7_000 },
  queued: { kind: 'warning', duration: 10_000 },
  none: { kind: 'warning', duration: 8_000 },
};

export interface FxDifference {
  amountBs: number;
  noteIds: readonly string[];
}

/**
 * Each exchange difference the back end answered: its notes printed at once on the fiscal
 * printer (those that do not print stay queued), and what the cashier reads. Never rejects:
 * the payments are registered already.
 */
export async function printFxDifferenceNotes(differences: readonly FxDifference[], till: NotesNowTill): Promise<PaperNotice[]> {
  const notices: PaperNotice[] = [];
  for (const d of differences) {
    const run = d.noteIds.length > 0 ? await printNotesNow(d.noteIds, till) : null;
    const notes: FxNotes = !run ? 'none' : run.printed > 0 ? 'printed' : 'queued';
    notices.push({ ...FX_NOTICE[notes], message: fxDifferenceMessage(d.amountBs, notes) });
    for (const n of run?.notices ?? []) notices.push({ kind: n.tone === 'error' ? 'error' : 'warning', message: n.message, duration: n.duration ?? 10_000 });
  }
  return notices;
}
