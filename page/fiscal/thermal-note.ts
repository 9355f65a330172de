// Credit and debit notes of the till's own series, printed on the receipt printer. The
// printer remembers nothing, so the number is reserved with the note's snapshot before
// printing: an interrupted print never takes a second number, a repeat prints a COPY.
import { markEmissionOrphan } from '../local-db/emission-journal';
import { anotarNotaTermica, liberarFacturaTermica } from '../local-db/thermal-numbers';
import { roundUsd4 } from '../model/money';
import { noteOfSnapshot } from '../model/thermal-note-snapshot';
import { nonFiscalVoucherLabel, type ThermalNoteType } from '../receipts/numbers';
import { printThermalDocument } from '../receipts/print';
import type { ReceiptDocument, ReceiptLine } from '../receipts/receipt';
import { errorText } from '../receipts/send';
import { loadThermalPrinterSettings } from '../receipts/settings';
import { fiscalTotalsBs, type FiscalTotalsBs } from './commands';
import { sameSaleLines } from './methods/emission-recovery';

export const TICKETERA_INACTIVA = 'Esta nota es de un comprobante no fiscal de la ticketera, y esta caja no tiene la ticketera activa.';
export const SIN_SERIE = 'La caja todavía no tiene la serie de sus comprobantes: se baja al sincronizar con conexión.';

export interface ThermalNoteLine {
  name: string;
  /** Dollars, VAT included. */
  unitPrice: number;
  /** Fraction 0..1. */
  discount?: number | null;
  quantity: number;
  /** Fraction. */
  vatRate: number;
}

/** What a thermal note is printed from. */
export interface ThermalNoteRequest {
  clientUuid: string;
  /** What the note belongs to: the affected document for a return, the note id for the queue. */
  deQue: string;
  tipo: ThermalNoteType;
  customer?: { doc?: string | null; name?: string | null; address?: string | null } | null;
  /** The return draft, for a return's voucher. */
  devolucion?: Record<string, unknown> | null;
  exchangeRateUsdBs: number;
  facturaAfectada: string;
  fechaAfectada: string;
  igtfBaseBs?: number | null;
  igtfBs?: number | null;
  lines: readonly ThermalNoteLine[];
  motivo?: string | null;
  motivoDeLaDevolucion?: string | null;
  noteId?: string | null;
  origen: 'devolucion' | 'cola';
  restock?: boolean | null;
  terminalCode?: string | null;
  terminalId: string;
  ticketId?: string | null;
}

/** Shaped like a fiscal emission result, plus the reservation that holds the number. */
export interface ThermalNoteResult {
  success: boolean;
  documentNumber: string | null;
  invoiceNumber: null;
  commands: [];
  message: string;
  raw: null;
  notaBs?: FiscalTotalsBs;
  /** The reservation's client UUID (the journal row). */
  anotacion?: string;
  emitidaEl?: string;
}

const positive = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x) && x > 0;

/** The snapshot kept with the reservation: enough to print a COPY and to register the note later. */
export function thermalNoteSnapshot(r: ThermalNoteRequest): Record<string, unknown> {
  const igtf = positive(r.igtfBs) ? r.igtfBs : null;
  const base = positive(r.igtfBaseBs) ? r.igtfBaseBs : null;
  const hasCustomer = !!(r.customer?.doc?.trim() || r.customer?.name?.trim());
  return {
    clientUuid: r.clientUuid,
    ...(hasCustomer ? { customer: r.customer } : {}),
    ...(r.devolucion ? { devolucion: r.devolucion } : {}),
    exchangeRateUsdBs: r.exchangeRateUsdBs,
    ...(igtf !== null && base !== null ? { igtfBaseBs: base } : {}),
    igtfBaseDeLaNotaBs: r.igtfBaseBs ?? null,
    igtfBs: igtf,
    ...(igtf !== null && base !== null ? { igtfRate: Math.round((igtf / base) * 10_000) / 10_000 } : {}),
    lines: r.lines,
    motivoDeLaDevolucion: r.motivoDeLaDevolucion ?? null,
    nota: { facturaAfectada: r.facturaAfectada, fechaAfectada: r.fechaAfectada, motivo: r.motivo ?? null, tipo: r.tipo },
    noteId: r.noteId ?? null,
    origen: r.origen,
    restock: r.restock ?? null,
    terminalCode: r.terminalCode ?? null,
    terminalId: r.terminalId,
    ticketId: r.ticketId ?? null,
  };
}

const linesOf = (snapshot: Record<string, unknown>): ThermalNoteLine[] =>
  Array.isArray(snapshot.lines) ? (snapshot.lines as ThermalNoteLine[]) : [];

const totalsOf = (snapshot: Record<string, unknown>): FiscalTotalsBs =>
  fiscalTotalsBs(linesOf(snapshot).map((l) => ({
    unitPrice: Number(l.unitPrice) || 0, discount: Number(l.discount) || 0, quantity: Number(l.quantity) || 0, vatRate: Number(l.vatRate) || 0,
  })), Number(snapshot.exchangeRateUsdBs) || 0);

async function printCaught(doc: ReceiptDocument, options: Parameters<typeof printThermalDocument>[1]) {
  try {
    return await printThermalDocument(doc, options);
  } catch (error) {
    return { success: false, message: errorText(error) };
  }
}

async function receiptPrinterEnabled(): Promise<boolean> {
  try {
    return (await loadThermalPrinterSettings()).enabled;
  } catch {
    return false;
  }
}

const failed = (message: string): ThermalNoteResult => ({
  success: false, documentNumber: null, invoiceNumber: null, commands: [], message, raw: null,
});

/**
 * Prints the note, one number per origin and kind: a reservation already held for the same
 * origin prints a COPY of its stored snapshot; a new number is given back only when the
 * original surely did not print.
 */
export async function printThermalNote(request: ThermalNoteRequest): Promise<ThermalNoteResult> {
  if (!(await receiptPrinterEnabled())) return failed(TICKETERA_INACTIVA);
  const snapshot = thermalNoteSnapshot(request);
  const reserved = await anotarNotaTermica({
    clientUuid: request.clientUuid,
    deQue: request.deQue,
    tipo: request.tipo === 'debit' ? 'nota_debito' : 'nota_credito',
    terminalId: request.terminalId,
    nota: snapshot,
  });
  if (!reserved) return failed(SIN_SERIE);
  const label = nonFiscalVoucherLabel(request.tipo);
  const number = reserved.documento;
  if (reserved.yaLaTenia && reserved.status === 'done') {
    return failed(`Ya salió el ${label} N° ${number} y quedó registrado en la caja: no se imprime otro.`);
  }
  const stored = reserved.foto ?? { ...snapshot, emitidaEl: reserved.emitidaEl };
  const nota = noteOfSnapshot(stored)
    ?? { tipo: request.tipo, facturaAfectada: request.facturaAfectada, fechaAfectada: request.fechaAfectada, motivo: request.motivo ?? null };
  const options = { serie: reserved.serie, correlativo: reserved.correlativo, emitidaEl: reserved.emitidaEl, nota };
  const done = (message: string): ThermalNoteResult => ({
    success: true, documentNumber: number, invoiceNumber: null, commands: [], message, raw: null,
    notaBs: totalsOf(stored), anotacion: reserved.clientUuid, emitidaEl: reserved.emitidaEl,
  });

  if (reserved.yaLaTenia) {
    const copy = await printCaught(stored as unknown as ReceiptDocument, { ...options, copia: true });
    await markEmissionOrphan(reserved.clientUuid, number);
    return done(copy.success
      ? `Ya tenía el ${label} N° ${number}: salió su COPIA, sin tomar otro número.`
      : `Ya tenía el ${label} N° ${number}: no se tomó otro número (la COPIA no salió: ${copy.message}).`);
  }
  const original = await printCaught(stored as unknown as ReceiptDocument, options);
  if (!original.success) {
    await liberarFacturaTermica(request.terminalId, reserved.clientUuid);
    return failed(original.message);
  }
  await markEmissionOrphan(reserved.clientUuid, number);
  return done(original.message);
}

/** The sale's mark that keeps a printed credit note until its return is registered. */
export const printedCreditNoteKey = (saleId: string): string => `nota-de-credito-impresa:${saleId}`;

export interface NoteFromSnapshot {
  documentNumber: string;
  emittedAt: string;
  foto: Record<string, unknown>;
  notaBs: FiscalTotalsBs;
}

/** A printed note's facts from its stored snapshot; none without a number, lines or note part. */
export function noteSnapshot(snapshot: Record<string, unknown> | null | undefined, documentNumber: string | null | undefined): NoteFromSnapshot | null {
  if (!documentNumber || !snapshot) return null;
  if (linesOf(snapshot).length === 0 || typeof snapshot.nota !== 'object' || snapshot.nota === null) return null;
  return {
    documentNumber,
    emittedAt: typeof snapshot.emitidaEl === 'string' ? snapshot.emitidaEl : new Date().toISOString(),
    foto: snapshot,
    notaBs: totalsOf(snapshot),
  };
}

const withDiscount = (lines: readonly Pick<ReceiptLine, 'name' | 'discount' | 'quantity' | 'unitPrice'>[]) =>
  lines.map((l) => ({
    name: `${String(l.name).trim()}|${roundUsd4(Number(l.discount) || 0).toFixed(4)}`,
    quantity: Number(l.quantity) || 0,
    unitPrice: Number(l.unitPrice) || 0,
  }));

/** Same lines as `sameSaleLines`, the discount counted in each line. */
export function sameNoteLines(
  a: readonly Pick<ReceiptLine, 'name' | 'discount' | 'quantity' | 'unitPrice'>[] | null | undefined,
  b: readonly Pick<ReceiptLine, 'name' | 'discount' | 'quantity' | 'unitPrice'>[],
): boolean {
  return a ? sameSaleLines(withDiscount(a), withDiscount(b)) : true;
}
