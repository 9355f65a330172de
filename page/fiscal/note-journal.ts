// A credit or debit note printed once on the fiscal printer whatever fails: the note's
// counter read before printing, an intent row in the emission journal, and after a
// failed print (or an earlier attempt left in flight) the counter decides. Nothing prints
// while the counter cannot be read or an earlier attempt cannot be told.
import {
  beginEmissionAttempt, discardEmissionAttempt, emissionOfSale, markEmissionOrphan,
} from '../local-db/emission-journal';
import type { NoteKind, NoteRequest } from './commands';
import { verifiedFiscalSerial } from './binding';
import { emitFiscalNote, type FiscalEmissionResult } from './emit';
import { counterProbeOf } from './methods/emission-recovery';
import { verifyHkaEmission } from './methods/hka_fiscal.method';
import { JOURNAL_NOT_SAVED, NO_COUNTER_BEFORE } from './methods/journal';
import type { CounterKind, CounterProbe } from './methods/types';
import { failureText, runFiscalCommand, type FiscalTurn } from './queue';
import { readFiscalStatus, type FiscalStatus } from './reports';

export const NOTE_ROW_PROTECTED = 'Esta nota ya tiene un documento anotado en esta caja: no se imprimió otra.';

export type NoteEmission =
  /** Printed now, or found printed by the counter (`result` only when printed now). */
  | { state: 'printed'; documentNumber: string; result: FiscalEmissionResult | null }
  /** Nothing came out: the operator may try again. */
  | { state: 'not_printed'; message: string }
  /** Nobody can tell yet: the row stays in flight and the next attempt asks the counter first. */
  | { state: 'unknown'; message: string };

export interface NoteAttempt {
  /** The row's key: one note, one row, across retries and restarts. */
  clientUuid: string;
  port: string;
  note: Omit<NoteRequest, 'port'>;
  /** Kept with the row for the recovery and the office. */
  snapshot: unknown;
}

export const noteCounterKind = (kind: NoteKind): CounterKind => (kind === 'debit' ? 'debit_note' : 'credit_note');

const counterOf = (status: FiscalStatus, kind: CounterKind): number =>
  kind === 'debit_note' ? status.lastDebitNote : kind === 'credit_note' ? status.lastCreditNote : status.lastInvoice;

const sameSerial = (a: string, b: string) => a.trim().toUpperCase() === b.trim().toUpperCase();

export const unknownNoteText = (reason: string): string =>
  `No se sabe si la nota salió (${reason}). No la emita de nuevo: con la impresora conectada, vuelva a pulsar el botón y la caja lo confirma por el correlativo de la impresora, sin imprimir otra.`;

async function quietly(what: string, write: () => Promise<unknown>): Promise<void> {
  try {
    await write();
  } catch (error) {
    console.error('[notas fiscales]', `no se pudo ${what}:`, failureText(error, 'error desconocido'));
  }
}

/** The row left by an earlier attempt: its outcome, or null when this attempt may print. */
async function settleEarlier(clientUuid: string, turn: FiscalTurn): Promise<NoteEmission | null> {
  const earlier = await emissionOfSale(clientUuid);
  if (!earlier) return null;
  if ((earlier.status === 'orphan' || earlier.status === 'done') && earlier.document_number !== null) {
    return { state: 'printed', documentNumber: earlier.document_number, result: null };
  }
  if (earlier.status !== 'in_flight') return null;
  const verdict = await verifyHkaEmission(counterProbeOf(earlier), null, turn);
  if (verdict.state === 'not_printed') return null;
  if (verdict.state === 'unknown') return { state: 'unknown', message: unknownNoteText(verdict.reason) };
  await quietly('anotar la nota', () => markEmissionOrphan(clientUuid, verdict.documentNumber));
  return { state: 'printed', documentNumber: verdict.documentNumber, result: null };
}

async function probe(port: string, kind: CounterKind, turn: FiscalTurn): Promise<CounterProbe | { refused: string }> {
  const status = await readFiscalStatus(port, turn);
  if (!status) return { refused: NO_COUNTER_BEFORE };
  const verified = verifiedFiscalSerial();
  if (verified !== null && status.serial.trim() !== '' && !sameSerial(status.serial, verified)) {
    return { refused: `La impresora conectada (${status.serial.trim()}) no es la verificada en esta caja (${verified}): no se imprimió nada.` };
  }
  return { kind, machineSerial: status.serial.trim() || null, port, value: counterOf(status, kind) };
}

async function attempt(a: NoteAttempt, turn: FiscalTurn): Promise<NoteEmission> {
  let earlier: NoteEmission | null;
  try {
    earlier = await settleEarlier(a.clientUuid, turn);
  } catch (error) {
    console.error('[notas fiscales]', 'no se leyó el diario de emisiones:', failureText(error, 'error desconocido'));
    return { state: 'not_printed', message: JOURNAL_NOT_SAVED };
  }
  if (earlier) return earlier;

  const counterKind = noteCounterKind(a.note.kind);
  const before = await probe(a.port, counterKind, turn);
  if ('refused' in before) return { state: 'not_printed', message: before.refused };
  try {
    const written = await beginEmissionAttempt({
      clientUuid: a.clientUuid, ticketClientUuid: a.clientUuid, methodKey: 'hka_fiscal', port: a.port,
      counterBefore: before.value, counterKind, machineSerial: before.machineSerial, salePayload: a.snapshot,
    });
    if (!written) return { state: 'not_printed', message: NOTE_ROW_PROTECTED };
  } catch (error) {
    console.error('[notas fiscales]', 'no se escribió el intento:', failureText(error, 'error desconocido'));
    return { state: 'not_printed', message: JOURNAL_NOT_SAVED };
  }

  const result = await emitFiscalNote({ ...a.note, port: a.port }, turn);
  if (result.success) {
    const documentNumber = result.invoiceNumber !== null ? String(result.invoiceNumber) : String(before.value + 1);
    await quietly('anotar la nota', () => markEmissionOrphan(a.clientUuid, documentNumber));
    return { state: 'printed', documentNumber, result };
  }
  const verdict = await verifyHkaEmission(before, null, turn).catch((error: unknown) => ({
    state: 'unknown' as const, reason: failureText(error, 'error al verificar'),
  }));
  if (verdict.state === 'printed') {
    await quietly('anotar la nota', () => markEmissionOrphan(a.clientUuid, verdict.documentNumber));
    return { state: 'printed', documentNumber: verdict.documentNumber, result: null };
  }
  if (verdict.state === 'unknown') return { state: 'unknown', message: `${result.message}. ${unknownNoteText(verdict.reason)}` };
  await quietly('descartar el intento', () => discardEmissionAttempt(a.clientUuid));
  return { state: 'not_printed', message: result.message };
}

/** Prints the note at most once for its key, holding the printer from the counter read to the verdict. Never rejects. */
export async function emitNoteOnce(a: NoteAttempt): Promise<NoteEmission> {
  try {
    return await runFiscalCommand((turn) => attempt(a, turn));
  } catch (error) {
    console.error('[notas fiscales]', 'la nota no se emitió:', error);
    return { state: 'not_printed', message: failureText(error, 'Error al emitir la nota fiscal') };
  }
}
