// Notes the back end generated a moment ago for something done at this counter (the
// exchange difference of a debt payment), printed at once on the fiscal printer by the road
// of «Notas fiscales pendientes»: read from the branch's queue, printed once, registered.
// A note that does not print stays in the queue; nothing here undoes what caused it.
import type { PendingNote } from './fiscal-notes-api';
import { loadPendingNotesView } from './pending-fiscal-notes-dialog';
import { printPendingNote, type PrintOutcome } from './pending-note-print';
import { isThermalNote } from './pending-notes';

export interface NotesNowTill {
  branchId: string;
  terminalId: string | null;
}

export interface NotesNowResult {
  /** How many of the notes came out of the fiscal printer (now, or already by an earlier print). */
  printed: number;
  /** What the cashier should read beyond the count: a print that failed, a printed note the server did not take. */
  notices: PrintOutcome[];
}

/** Fiscal notes only: a note of a receipt-printer voucher waits for «Notas fiscales pendientes». */
const printableHere = (note: PendingNote | undefined): note is PendingNote => note !== undefined && !isThermalNote(note);

/** Prints the queue's notes of `noteIds`, one after another; never rejects. */
export async function printNotesNow(noteIds: readonly string[], till: NotesNowTill): Promise<NotesNowResult> {
  const result: NotesNowResult = { printed: 0, notices: [] };
  if (noteIds.length === 0) return result;
  const view = await loadPendingNotesView(till.branchId).catch((error: unknown) => {
    console.warn('[notas fiscales]', 'no se leyó la cola de notas:', error instanceof Error ? error.message : error);
    return null;
  });
  if (!view?.port) return result;
  if (view.problem) console.warn('[notas fiscales]', 'las notas quedan en la cola:', view.problem);
  const notes = noteIds.map((id) => view.notes.find((n) => n.id === id)).filter(printableHere);
  for (const note of notes) {
    const outcome = await printPendingNote(note, { port: view.port, pairedSerial: view.pairedSerial, terminalId: till.terminalId, terminalCode: null });
    if (outcome.leaves) result.printed += 1;
    if (outcome.tone === 'warning' || outcome.tone === 'error') result.notices.push(outcome);
  }
  return result;
}
