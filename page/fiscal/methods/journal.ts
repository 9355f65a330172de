// One document per sale whatever fails: a method's print wrapped in the emission journal.
// The sale's existing row is decided first; a journalled method (one that can verify a
// print by its counter) reads the counter and writes its intent row before printing, and
// after a failed print lets the counter decide. No counter, no row: no print.
import {
  beginEmissionAttempt, discardEmissionAttempt, emissionOfSale, enqueuePendingEmission, markEmissionOrphan, type EmissionRow,
} from '../../local-db/emission-journal';
import { failureText, type FiscalTurn } from '../queue';
import { counterProbeOf } from './emission-recovery';
import { findDocumentMethod } from './registry';
import type {
  CounterProbe, DocumentMethod, EmissionOutcome, EmissionRequest, EmissionVerdict, MethodEmitResult,
  ReprintAuthorisation,
} from './types';

export const JOURNAL_NOT_SAVED = 'No se pudieron guardar los datos en esta caja';
export const NO_COUNTER_BEFORE =
  'No se leyó el correlativo de la impresora antes de emitir: no se imprimió nada. Revise la impresora y vuelva a intentarlo.';
const ROW_PROTECTED = 'La venta ya tiene un documento anotado en esta caja: no se imprimió otro.';

export const emptyOutcome = (): EmissionOutcome => ({
  emittedDocuments: [], primaryDocumentNumber: null, primaryMethodKey: null, primaryPort: null, failures: [],
});

/** Checkout's options for a print authorised again by a supervisor; nothing without one. */
export function reprintOptions(authorisation: ReprintAuthorisation | null | undefined): { reimpresion: ReprintAuthorisation } | undefined {
  return authorisation ? { reimpresion: authorisation } : undefined;
}

function record(outcome: EmissionOutcome, method: DocumentMethod, documentNumber: string | null, port: string | null): void {
  if (method.reportToBackend === false) return;
  outcome.emittedDocuments.push({
    methodKey: method.key,
    documentType: method.documentType,
    ...(documentNumber !== null ? { documentNumber } : {}),
    emittedAt: new Date().toISOString(),
    status: 'emitted',
  });
  if (documentNumber !== null && outcome.primaryDocumentNumber === null) outcome.primaryDocumentNumber = documentNumber;
  if (outcome.primaryMethodKey === null) {
    outcome.primaryMethodKey = method.key;
    outcome.primaryPort = port;
  }
}

function fail(outcome: EmissionOutcome, method: DocumentMethod, message: string, incierto = false): void {
  outcome.failures.push({ label: method.label, message, methodKey: method.key, ...(incierto ? { incierto: true as const } : {}) });
}

const uncertain = (message: string, reason: string) =>
  `${message} No se pudo confirmar si el documento se imprimió (${reason}); quedó pendiente de verificación.`.trim();

/** A journal write after the print: its failure must not undo what the printer did; recovery reads the counter. */
async function settleQuietly(what: string, write: () => Promise<unknown>): Promise<void> {
  try {
    await write();
  } catch (error) {
    console.error('[documentos]', `no se pudo ${what} en el diario de emisiones:`, failureText(error, 'error desconocido'));
  }
}

async function verdictOf(method: DocumentMethod, probe: CounterProbe | null, clientUuid: string, turn?: FiscalTurn): Promise<EmissionVerdict> {
  if (!method.verifyEmitted) return { state: 'not_printed' };
  try {
    return await method.verifyEmitted(probe, clientUuid, turn);
  } catch (error) {
    return { state: 'unknown', reason: failureText(error, 'error al verificar') };
  }
}

/**
 * The sale's row from an earlier attempt: true when it decided the outcome (nothing may
 * print), false when this attempt goes on. A numbered row is the sale's document, except
 * for a method that reprints its own numbered document (the thermal COPY).
 */
async function decideEarlierRow(
  row: EmissionRow, method: DocumentMethod, request: EmissionRequest, outcome: EmissionOutcome, turn?: FiscalTurn,
): Promise<boolean> {
  const rowMethod = findDocumentMethod(row.method_key) ?? method;
  const numbered = (row.status === 'orphan' || row.status === 'done') && row.document_number !== null;
  if (numbered) {
    if (rowMethod.key === method.key && !method.verifyEmitted) return false;
    record(outcome, rowMethod, row.document_number, row.port);
    return true;
  }
  if (row.status !== 'in_flight' || !rowMethod.verifyEmitted) return false;
  const verdict = await verdictOf(rowMethod, counterProbeOf(row), request.clientUuid, rowMethod === method ? turn : undefined);
  if (verdict.state === 'not_printed') return false;
  if (verdict.state === 'printed') {
    await settleQuietly('anotar la factura', () => markEmissionOrphan(request.clientUuid, verdict.documentNumber));
    record(outcome, rowMethod, verdict.documentNumber, row.port);
    return true;
  }
  fail(outcome, rowMethod, uncertain('Un intento anterior de esta venta no terminó.', verdict.reason), true);
  return true;
}

async function emitCaught(method: DocumentMethod, request: EmissionRequest, turn?: FiscalTurn): Promise<MethodEmitResult> {
  try {
    return await method.emit(request, turn);
  } catch (error) {
    return { success: false, documentNumber: null, message: failureText(error, 'Error de emisión') };
  }
}

/** The intent row, written before printing; its reason when nothing may print. */
async function beginAttempt(method: DocumentMethod, request: EmissionRequest, probe: CounterProbe): Promise<string | null> {
  try {
    const written = await beginEmissionAttempt({
      clientUuid: request.clientUuid,
      ticketClientUuid: request.clientUuid,
      methodKey: method.key,
      port: probe.port,
      counterBefore: probe.value,
      counterKind: probe.kind,
      machineSerial: probe.machineSerial,
      salePayload: request,
    });
    return written ? null : ROW_PROTECTED;
  } catch (error) {
    console.error('[documentos]', 'no se escribió el intento de emisión:', failureText(error, 'error desconocido'));
    return JOURNAL_NOT_SAVED;
  }
}

type ProbeRead = { probe: CounterProbe | null } | { error: unknown };

async function runInJournal(method: DocumentMethod, request: EmissionRequest, outcome: EmissionOutcome, turn?: FiscalTurn): Promise<void> {
  const journalled = typeof method.verifyEmitted === 'function';
  // The counter is read while the sale's row is looked up: both only read, and nothing
  // prints before the row is decided (an earlier attempt found not printed leaves the
  // counter as it was).
  const probing: Promise<ProbeRead> | null = journalled
    ? Promise.resolve()
      .then(() => method.probeCounter?.(turn))
      .then((probe) => ({ probe: probe ?? null }), (error: unknown) => ({ error }))
    : null;
  let earlier: EmissionRow | null = null;
  try {
    earlier = await emissionOfSale(request.clientUuid);
  } catch (error) {
    console.error('[documentos]', 'no se leyó el diario de emisiones:', failureText(error, 'error desconocido'));
    if (journalled) {
      await probing;
      return fail(outcome, method, JOURNAL_NOT_SAVED);
    }
  }
  if (earlier) {
    await probing; // the earlier row's verdict takes the printer after the probe, never beside it
    if (await decideEarlierRow(earlier, method, request, outcome, turn)) return;
  }

  let probe: CounterProbe | null = null;
  if (probing) {
    const read = await probing;
    if ('error' in read) return fail(outcome, method, failureText(read.error, NO_COUNTER_BEFORE));
    probe = read.probe;
    if (!probe) return fail(outcome, method, NO_COUNTER_BEFORE);
    const refused = await beginAttempt(method, request, probe);
    if (refused) return fail(outcome, method, refused);
  }

  const result = await emitCaught(method, request, turn);
  const port = result.port ?? probe?.port ?? null;
  if (result.success) {
    if (journalled) {
      await settleQuietly('cerrar el intento', () =>
        result.documentNumber !== null
          ? markEmissionOrphan(request.clientUuid, result.documentNumber)
          : discardEmissionAttempt(request.clientUuid));
    }
    return record(outcome, method, result.documentNumber, port);
  }
  if (!journalled) return fail(outcome, method, result.message);

  const verdict = await verdictOf(method, probe, request.clientUuid, turn);
  if (verdict.state === 'printed') {
    await settleQuietly('anotar la factura', () => markEmissionOrphan(request.clientUuid, verdict.documentNumber));
    return record(outcome, method, verdict.documentNumber, port);
  }
  if (verdict.state === 'unknown') return fail(outcome, method, uncertain(result.message, verdict.reason), true);
  await settleQuietly('guardar los comandos', () =>
    enqueuePendingEmission({
      clientUuid: request.clientUuid,
      ticketClientUuid: request.clientUuid,
      methodKey: method.key,
      port,
      commands: result.retryCommands ?? [],
      error: result.message,
    }));
  fail(outcome, method, result.message);
}

/**
 * One method's run into `outcome`. A journalled method that can hold its printer holds it
 * from the earlier row's verdict and the probe to this attempt's verdict: no other print
 * of this page moves the counter in between.
 */
export async function emitWithJournal(method: DocumentMethod, request: EmissionRequest, outcome: EmissionOutcome): Promise<void> {
  try {
    if (method.verifyEmitted && method.holdPrinter) {
      await method.holdPrinter((turn) => runInJournal(method, request, outcome, turn));
    } else {
      await runInJournal(method, request, outcome);
    }
  } catch (error) {
    console.error('[documentos]', `«${method.label}» falló:`, error);
    fail(outcome, method, failureText(error, 'Error de emisión'));
  }
}

/** Prints the sale's document with the method of `key`; an unknown key gives the empty outcome. Never rejects. */
export async function emitWithMethod(key: string, request: EmissionRequest): Promise<EmissionOutcome> {
  const outcome = emptyOutcome();
  const method = findDocumentMethod(key);
  if (method) await emitWithJournal(method, request, outcome);
  return outcome;
}
