// "Imprimir" of one note of the office's queue, without React: the refusals, a note this
// till already printed (registered, in flight, or printed and not yet told), the print on
// the right printer and its registration. The dialog shows what comes back.
import { emissionOfSale, markEmissionDone } from '../local-db/emission-journal';
import { notaTermicaSinResolver, notaTermicaYaRegistrada } from '../local-db/thermal-numbers';
import { nonFiscalVoucherLabel, nonFiscalVoucherTitle } from '../receipts/numbers';
import type { PendingNote } from './fiscal-notes-api';
import { registerEmittedNote, registerPrintedThermalNote } from './note-registration';
import { isoDateToDmy } from './note-templates';
import { isThermalNote, noteCustomer, noteFromPending, otherMachineOf, queueNoteKey } from './pending-notes';
import { failureText } from './queue';
import { noteSnapshot, printThermalNote, type ThermalNoteResult } from './thermal-note';

export interface TillIdentity {
  terminalId: string | null;
  terminalCode: string | null;
}

export interface PrintContext extends TillIdentity {
  port: string | null;
  pairedSerial: string | null;
}

export interface PrintOutcome {
  /** The note leaves the list. */
  leaves: boolean;
  tone: 'success' | 'info' | 'warning' | 'error';
  message: string;
  duration?: number;
  /** The dialog closes and the recovery of documents left half-way opens. */
  openRecovery?: boolean;
}

const thermalKind = (note: PendingNote) => (note.type === 'debit' ? 'nota_debito' : 'nota_credito');

/** The queue note on the receipt printer, one number per note: printed again, it is a COPY. */
export function printPendingThermalNote(note: PendingNote, till: { terminalId: string; terminalCode: string | null }): Promise<ThermalNoteResult> {
  return printThermalNote({
    clientUuid: queueNoteKey(note.id),
    deQue: note.id,
    tipo: note.type,
    customer: noteCustomer(note),
    exchangeRateUsdBs: note.exchangeRate,
    facturaAfectada: note.affectedInvoiceNumber ?? '',
    fechaAfectada: isoDateToDmy(note.affectedInvoiceDate) || (note.affectedInvoiceDate ?? ''),
    igtfBaseBs: note.igtfBaseBs,
    igtfBs: note.igtfBs,
    lines: note.lines.map((l) => ({ name: l.name, unitPrice: l.unitPriceUsd, discount: l.discount, quantity: l.quantity, vatRate: l.vatRate })),
    motivo: note.reason,
    noteId: note.id,
    origen: 'cola',
    terminalCode: till.terminalCode,
    terminalId: till.terminalId,
  });
}

function refusal(note: PendingNote, ctx: PrintContext): string | null {
  if (isThermalNote(note)) return ctx.terminalId ? null : 'La caja no sabe cuál es: vuelva a emparejarla.';
  if (!ctx.port) return 'No hay puerto de impresora fiscal configurado.';
  const other = otherMachineOf(note, ctx.pairedSerial);
  return other ? `Esta nota es de la máquina ${other}. Debe imprimirse en esa misma máquina fiscal.` : null;
}

const alreadyRegistered = (number: string): PrintOutcome => ({
  leaves: true, tone: 'info', duration: 9_000,
  message: `Esta nota ya salió con el N° ${number} y quedó registrada en la caja: se sube sola con conexión.`,
});

/** What this till already did with the note; null when it may print. */
async function earlierPrint(note: PendingNote): Promise<PrintOutcome | null> {
  const key = queueNoteKey(note.id);
  if (await notaTermicaYaRegistrada({ noteId: note.id, clientUuid: key, documentNumber: null })) {
    return alreadyRegistered((await emissionOfSale(key))?.document_number ?? '');
  }
  if (!isThermalNote(note)) return null;
  const held = await notaTermicaSinResolver(note.id, thermalKind(note));
  if (!held) return null;
  const label = nonFiscalVoucherLabel(note.type);
  if (await notaTermicaYaRegistrada({ noteId: note.id, clientUuid: held.clientUuid, documentNumber: held.documento })) {
    await markEmissionDone(held.clientUuid, held.documento);
    return alreadyRegistered(held.documento);
  }
  if (held.status === 'in_flight') {
    return {
      leaves: false, tone: 'warning', duration: 10_000, openRecovery: true,
      message: `Esta nota ya tiene el ${label} N° ${held.documento} por la ticketera, sin confirmar (la caja se cortó mientras imprimía): indique si salió o reimprímalo como COPIA. No se le toma otro número.`,
    };
  }
  const view = noteSnapshot(held.foto, held.documento);
  if (!view) return null;
  try {
    await registerPrintedThermalNote(held.clientUuid, view);
    return { leaves: true, tone: 'success', message: `El ${label} N° ${held.documento} ya había salido por la ticketera: quedó registrado, sin imprimir otro.` };
  } catch (error) {
    return { leaves: true, tone: 'warning', duration: 12_000, message: failureText(error, 'No se pudo registrar la nota.') };
  }
}

/** Prints one note of the queue and registers it. Never rejects. */
export async function printPendingNote(note: PendingNote, ctx: PrintContext): Promise<PrintOutcome> {
  const refused = refusal(note, ctx);
  if (refused) return { leaves: false, tone: 'error', message: refused };
  try {
    const earlier = await earlierPrint(note);
    if (earlier) return earlier;
  } catch (error) {
    return { leaves: false, tone: 'error', message: `No se pudo emitir la nota: ${failureText(error, 'error desconocido')}` };
  }
  const thermal = isThermalNote(note);
  const printed = thermal
    ? await printPendingThermalNote(note, { terminalId: ctx.terminalId ?? '', terminalCode: ctx.terminalCode })
        .catch((error: unknown): ThermalNoteResult => ({
          success: false, documentNumber: null, invoiceNumber: null, commands: [], message: failureText(error, 'error desconocido'), raw: null,
        }))
    : await noteFromPending(ctx.port ?? '', note);
  const number = 'documentNumber' in printed ? printed.documentNumber : printed.invoiceNumber === null ? null : String(printed.invoiceNumber);
  if (!printed.success || !number) return { leaves: false, tone: 'error', message: `No se pudo emitir la nota: ${printed.message}` };

  const done = thermal
    ? printed.message.startsWith('Ya tenía') ? printed.message : `${nonFiscalVoucherTitle(note.type)} N° ${number} emitido por la ticketera`
    : `${note.type === 'debit' ? 'Nota de débito' : 'Nota de crédito'} N° ${number} emitida`;
  try {
    await registerEmittedNote(note.id, { documentNumber: number, notaBs: printed.notaBs ?? null }, ctx.terminalId ?? '', note.type, {
      anotacion: printed.anotacion ?? null,
      ...('emitidaEl' in printed && printed.emitidaEl ? { emitidaEl: printed.emitidaEl } : {}),
    });
  } catch (error) {
    const what = thermal ? 'Comprobante impreso' : 'Nota impresa';
    return { leaves: true, tone: 'warning', duration: 8_000, message: `${what} (N° ${number}) pero no se registró en el servidor: ${failureText(error, 'error desconocido')}` };
  }
  return { leaves: true, tone: 'success', message: done };
}
