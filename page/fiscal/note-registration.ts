// A queue note once printed: its number told to the back end, or kept to upload later,
// and the journal row of its print closed (a thermal voucher's reservation, a fiscal
// note's intent row).
import { markEmissionDone } from '../local-db/emission-journal';
import { anotarDocumentoYaRegistrado, enqueueNoteRegistration } from '../local-db/fiscal-journal';
import { originalConPinDeLaFoto } from '../local-db/thermal-numbers';
import type { FiscalTotalsBs, NoteKind } from './commands';
import { postEmittedNote, refusedByServer } from './fiscal-notes-api';
import { failureText } from './queue';
import type { NoteFromSnapshot } from './thermal-note';

export const markEmittedKey = (noteId: string): string => `mark-emitted:${noteId}`;

export interface PrintedNote {
  documentNumber: string;
  notaBs?: FiscalTotalsBs | null;
}

export interface RegisterOptions {
  /** The journal row of the print, closed with the number whatever the server said. */
  anotacion?: string | null;
  emitidaEl?: string | null;
  rawResponse?: unknown;
}

const ZERO_TOTALS: FiscalTotalsBs = { exemptBs: 0, taxableBaseBs: 0, vatBs: 0, taxableBaseByRateBs: {} };

export const refusedNoteText = (number: string, message: string): string =>
  `La nota N° ${number} ya se imprimió, pero el servidor no la aceptó: ${message}. Quedó en «Pendientes», a la vista, para resolverla. No la vuelva a imprimir.`;
export const unsavedNoteText = (number: string): string =>
  `La nota N° ${number} ya se imprimió, pero no se pudo guardar para subirla. No la vuelva a imprimir: avise a la oficina con ese número.`;

async function closeRow(anotacion: string | null | undefined, documentNumber: string): Promise<void> {
  if (!anotacion) return;
  try {
    await markEmissionDone(anotacion, documentNumber);
  } catch (error) {
    console.error('[notas fiscales]', 'no se cerró la anotación de la nota:', failureText(error, 'error desconocido'));
  }
}

/**
 * Tells the back end that the queue note `noteId` came out with its number. Resolves when it
 * was registered or queued; rejects with the operator's text when the server refused it
 * (queued all the same) or it could not even be queued.
 */
export async function registerEmittedNote(
  noteId: string, result: PrintedNote, terminalId: string, kind: NoteKind, options: RegisterOptions = {},
): Promise<'registered' | 'queued'> {
  const totals = result.notaBs ?? ZERO_TOTALS;
  const body = {
    documentNumber: result.documentNumber,
    emittedAt: options.emitidaEl ?? new Date().toISOString(),
    rawResponse: options.rawResponse ?? null,
    terminalId,
    exemptBs: totals.exemptBs,
    taxableBaseBs: totals.taxableBaseBs,
    vatBs: totals.vatBs,
    taxableBaseByRateBs: totals.taxableBaseByRateBs,
  };
  const record = { clientUuid: markEmittedKey(noteId), kind: 'mark_emitted', noteId, documentNumber: result.documentNumber, payload: { ...body, tipoDeNota: kind } };
  try {
    await postEmittedNote(noteId, body, record.clientUuid);
  } catch (error) {
    let queued = true;
    try {
      await enqueueNoteRegistration(record);
    } catch (cause) {
      console.error('[notas fiscales]', 'no se pudo encolar la nota impresa:', failureText(cause, 'error desconocido'));
      queued = false;
    }
    await closeRow(options.anotacion, result.documentNumber);
    if (!queued) throw new Error(unsavedNoteText(result.documentNumber));
    if (refusedByServer(error)) throw new Error(refusedNoteText(result.documentNumber, failureText(error, 'rechazo del servidor')));
    return 'queued';
  }
  try {
    await anotarDocumentoYaRegistrado(record);
  } catch (error) {
    console.error('[notas fiscales]', 'no se anotó la nota registrada:', failureText(error, 'error desconocido'));
  }
  await closeRow(options.anotacion, result.documentNumber);
  return 'registered';
}

/** Registers the queue note a printed thermal voucher belongs to, without printing anything. */
export async function registerPrintedThermalNote(reservationUuid: string, view: NoteFromSnapshot): Promise<'registered' | 'queued'> {
  const noteId = typeof view.foto.noteId === 'string' && view.foto.noteId ? view.foto.noteId : null;
  if (!noteId) throw new Error(`El comprobante N° ${view.documentNumber} no dice de qué nota de la cola es.`);
  const nota = view.foto.nota as { tipo?: unknown };
  const kind: NoteKind = nota.tipo === 'debit' ? 'debit' : 'credit';
  const terminalId = typeof view.foto.terminalId === 'string' ? view.foto.terminalId : '';
  const reprint = originalConPinDeLaFoto(view.foto);
  return registerEmittedNote(noteId, { documentNumber: view.documentNumber, notaBs: view.notaBs }, terminalId, kind, {
    anotacion: reservationUuid,
    emitidaEl: view.emittedAt,
    ...(reprint ? { rawResponse: { reimpresion: reprint } } : {}),
  });
}
