// The office's queue of notes printed at this till: a fiscal note on the bound fiscal
// printer, once, through the emission journal (its row keyed "nota:" + the note's id), and
// what a note of the queue says of itself (thermal or fiscal, whose machine).
import { isThermalInvoiceNumber } from '../receipts/numbers';
import { verifyFiscalSerial } from './binding';
import { fiscalTotalsBs, type FiscalLine } from './commands';
import type { FiscalEmissionResult } from './emit';
import type { PendingNote } from './fiscal-notes-api';
import { emitNoteOnce } from './note-journal';
import { isoDateToDmy } from './note-templates';

export const queueNoteKey = (noteId: string): string => `nota:${noteId}`;

/** A note of a sale that got a receipt of the till's series, printed on the receipt printer. */
export const isThermalNote = (note: Pick<PendingNote, 'affectedInvoiceNumber'>): boolean =>
  isThermalInvoiceNumber((note.affectedInvoiceNumber ?? '').trim().toUpperCase());

const normalSerial = (serial: string | null | undefined): string => (serial ?? '').trim().toUpperCase();

/** The machine a fiscal note must print on when it is not this till's; null when it may print here. */
export function otherMachineOf(note: Pick<PendingNote, 'affectedMachineSerial'>, pairedSerial: string | null | undefined): string | null {
  const wanted = normalSerial(note.affectedMachineSerial);
  const mine = normalSerial(pairedSerial);
  return wanted !== '' && mine !== '' && wanted !== mine ? wanted : null;
}

export const noteLines = (note: Pick<PendingNote, 'lines'>): FiscalLine[] =>
  note.lines.map((l) => ({ name: l.name, unitPrice: l.unitPriceUsd, discount: l.discount, quantity: l.quantity, vatRate: l.vatRate }));

export const noteCustomer = (note: Pick<PendingNote, 'customerRif' | 'customerName'>) =>
  note.customerRif || note.customerName ? { doc: note.customerRif ?? '', name: note.customerName ?? '' } : null;

/** A fiscal note's print: the printer's answer plus the journal row to close once registered. */
export type QueueNoteResult = FiscalEmissionResult & { anotacion: string };

/**
 * Prints a fiscal note of the queue on the bound printer, at most once: an earlier attempt
 * left unknown is settled by the note counter before anything prints. Never rejects.
 */
export async function noteFromPending(port: string, note: PendingNote): Promise<QueueNoteResult> {
  const anotacion = queueNoteKey(note.id);
  const failed = (message: string): QueueNoteResult => ({ success: false, invoiceNumber: null, commands: [], message, raw: null, anotacion });
  const check = await verifyFiscalSerial(port);
  if (!check.ok) return failed(`Impresora fiscal no vinculada: ${check.message}`);
  const lines = noteLines(note);
  const emission = await emitNoteOnce({
    clientUuid: anotacion,
    port,
    note: {
      kind: note.type,
      reference: {
        affectedInvoiceNumber: note.affectedInvoiceNumber,
        affectedInvoiceDate: isoDateToDmy(note.affectedInvoiceDate),
        affectedMachineSerial: note.affectedMachineSerial ?? '',
      },
      lines,
      exchangeRateUsdBs: note.exchangeRate,
      customer: noteCustomer(note),
      fxPaidUsd: note.fxPaidUsd,
      bsPaidUsd: note.bsPaidUsd,
    },
    snapshot: { origen: 'cola', noteId: note.id, nota: note },
  });
  if (emission.state !== 'printed') return failed(emission.message);
  const printed = emission.result;
  return {
    success: true,
    invoiceNumber: Number(emission.documentNumber),
    commands: printed?.commands ?? [],
    message: printed?.message ?? `La nota N° ${emission.documentNumber} ya había salido: no se imprimió otra.`,
    raw: printed?.raw ?? null,
    notaBs: printed?.notaBs ?? fiscalTotalsBs(lines, note.exchangeRate),
    anotacion,
  };
}
