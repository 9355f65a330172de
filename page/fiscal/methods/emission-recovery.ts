// The emission journal's rows read for recovery: what became of each document left half-way
// (asking the fiscal printer's counter when it can tell), which unconfirmed receipt belongs
// to the cart on screen, and a printed row turned into the item the sales screen registers.
import {
  discardEmissionAttempt, hayEmisionesPorRecuperar, listInFlightEmissions, markEmissionDone, markEmissionOrphan, type EmissionRow,
} from '../../local-db/emission-journal';
import { notaTermicaYaRegistrada, originalConPinDeLaFoto } from '../../local-db/thermal-numbers';
import { parseObject, type JsonObject } from '../../model/stored-json';
import { noteOfSnapshot } from '../../model/thermal-note-snapshot';
import { failureText } from '../queue';
import { findDocumentMethod } from './registry';
import type { CounterKind, CounterProbe, DocumentMethod, EmissionRequest, EmissionVerdict, ReprintAuthorisation } from './types';

export type FindMethod = (key: string) => DocumentMethod | undefined;

export interface SaleLineFacts {
  name: string;
  quantity: number;
  unitPrice: number;
}

/** A printed sale document, as "velto:register-recovered-sale" carries it. */
export interface RecoveredSaleItem {
  clientUuid: string;
  provisionalNumber: string;
  fiscalNumber: string;
  documentType: string;
  methodKey: string;
  emittedAt: string;
  original: ReprintAuthorisation | null;
  lineas: SaleLineFacts[];
}

export type RecoveryVerdict = 'registered' | 'printed' | 'unconfirmed' | 'not_printed' | 'unknown';

/** What a thermal note's snapshot says of where it came from. */
export interface RecoveryNote {
  facturaAfectada: string | null;
  noteId: string | null;
  origen: 'cola' | 'devolucion' | null;
  ticketId: string | null;
  tipo: 'credit' | 'debit';
}

/** One row of the journal, decided. */
export interface RecoveryItem {
  clientUuid: string;
  /** The row's creation time (SQLite UTC text). */
  createdAt: string;
  methodKey: string;
  /** The method's label, or its key when the method is gone. */
  methodLabel: string;
  provisionalNumber: string | null;
  salePayload: JsonObject | null;
  original: ReprintAuthorisation | null;
  nota: RecoveryNote | null;
  documentNumber: string | null;
  reason: string | null;
  verdict: RecoveryVerdict;
}

const lineKey = (l: SaleLineFacts) => `${l.name.trim().toUpperCase()}|${l.quantity}|${l.unitPrice.toFixed(4)}`;

/** Same lines by name, quantity and unit price, in any order; a missing `a` matches anything. */
export function sameSaleLines(a: readonly SaleLineFacts[] | null | undefined, b: readonly SaleLineFacts[]): boolean {
  if (!a) return true;
  const left = a.map(lineKey).sort();
  const right = b.map(lineKey).sort();
  return left.length === right.length && left.every((k, i) => k === right[i]);
}

/** The row's stored `EmissionRequest`; null when there is none or it is unreadable. */
export function snapshotOf(row: Pick<EmissionRow, 'sale_payload_json'>): Partial<EmissionRequest> & { emitidaEl?: unknown } | null {
  return parseObject(row.sale_payload_json) as (Partial<EmissionRequest> & { emitidaEl?: unknown }) | null;
}

const linesOfSnapshot = (snapshot: JsonObject | null): SaleLineFacts[] | null => {
  const lines = snapshot?.lines;
  return Array.isArray(lines)
    ? lines.map((l: Record<string, unknown>) => ({ name: String(l.name), quantity: Number(l.quantity), unitPrice: Number(l.unitPrice) }))
    : null;
};

const linesOf = (row: EmissionRow): SaleLineFacts[] | null => linesOfSnapshot(parseObject(row.sale_payload_json));

/** A note printed on the receipt printer: the thermal method with a note's counter. */
export const isThermalNoteAttempt = (row: Pick<EmissionRow, 'method_key' | 'counter_kind'>): boolean =>
  row.method_key === 'thermal_receipt' && (row.counter_kind === 'credit_note' || row.counter_kind === 'debit_note');

/** A note printed on the fiscal printer: the HKA method with a note's counter (never an invoice). */
export const isFiscalNoteAttempt = (row: Pick<EmissionRow, 'method_key' | 'counter_kind'>): boolean =>
  row.method_key === 'hka_fiscal' && (row.counter_kind === 'credit_note' || row.counter_kind === 'debit_note');

/** The counter the row read before printing; none without a counter or a kind. */
export function counterProbeOf(row: Pick<EmissionRow, 'counter_before' | 'counter_kind' | 'machine_serial' | 'port'>): CounterProbe | null {
  if (row.counter_before === null || row.counter_before === undefined || !row.counter_kind) return null;
  return { kind: row.counter_kind as CounterKind, machineSerial: row.machine_serial, port: row.port, value: row.counter_before };
}

const reprintsCopies = (row: EmissionRow, methods: FindMethod) => typeof methods(row.method_key)?.reimprimirCopia === 'function';

const numberedReceipt = (row: EmissionRow, methods: FindMethod) =>
  (row.status === 'in_flight' || row.status === 'orphan') && row.document_number !== null && reprintsCopies(row, methods) && !isThermalNoteAttempt(row);

/**
 * The first numbered receipt row (in flight or orphan) whose lines are the cart's. A row
 * whose snapshot lists no lines matches no cart: its number cannot be told to be this sale's.
 */
export function findRecoverableEmission(rows: readonly EmissionRow[], cartLines: readonly SaleLineFacts[], methods: FindMethod = findDocumentMethod): EmissionRow | null {
  if (cartLines.length === 0) return null;
  return rows.find((r) => {
    if (!numberedReceipt(r, methods)) return false;
    const lines = linesOf(r);
    return lines !== null && lines.length > 0 && sameSaleLines(lines, cartLines);
  }) ?? null;
}

/** The first receipt still in flight: no other may print by that method until it is resolved. */
export function findInFlightEmission(rows: readonly EmissionRow[], methods: FindMethod = findDocumentMethod): EmissionRow | null {
  return rows.find((r) => r.status === 'in_flight' && reprintsCopies(r, methods) && !isThermalNoteAttempt(r)) ?? null;
}

/** The method's verdict on the row, asked inside its printer's hold when it has one; a throw is "unknown". */
export async function askVerdict(method: DocumentMethod, row: EmissionRow): Promise<EmissionVerdict> {
  const verify = method.verifyEmitted;
  if (!verify) return { state: 'unknown', reason: `El método "${row.method_key}" ya no está disponible en este equipo.` };
  try {
    const ask = (turn?: Parameters<typeof verify>[2]) => verify.call(method, counterProbeOf(row), row.client_uuid, turn);
    return method.holdPrinter ? await method.holdPrinter((turn) => ask(turn)) : await ask();
  } catch (error) {
    return { state: 'unknown', reason: failureText(error, 'error al verificar') };
  }
}

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);

function noteOf(row: EmissionRow, snapshot: JsonObject | null): RecoveryNote | null {
  if (!isThermalNoteAttempt(row) && !isFiscalNoteAttempt(row)) return null;
  const origen = snapshot?.origen;
  return {
    // A note keeps the document it affects under "nota", beside its lines.
    facturaAfectada: text(noteOfSnapshot(snapshot)?.facturaAfectada) ?? text(snapshot?.facturaAfectada),
    noteId: text(snapshot?.noteId),
    origen: origen === 'cola' || origen === 'devolucion' ? origen : null,
    ticketId: text(snapshot?.ticketId),
    tipo: row.counter_kind === 'debit_note' ? 'debit' : 'credit',
  };
}

/** The row's facts, before anything is decided (verdict "unknown" until then). */
function itemOfRow(row: EmissionRow, methods: FindMethod): RecoveryItem {
  const snapshot = parseObject(row.sale_payload_json);
  const provisional = snapshot?.documentNumber;
  return {
    clientUuid: row.client_uuid,
    createdAt: row.created_at,
    methodKey: row.method_key,
    methodLabel: methods(row.method_key)?.label ?? row.method_key,
    provisionalNumber: provisional === undefined || provisional === null || provisional === '' ? null : String(provisional),
    salePayload: snapshot,
    original: originalConPinDeLaFoto(snapshot),
    nota: noteOf(row, snapshot),
    documentNumber: row.document_number,
    reason: null,
    verdict: 'unknown',
  };
}

/** A journal write while recovering: its failure is logged and the next opening asks again. */
export async function quietly(what: string, write: () => Promise<unknown>): Promise<void> {
  try {
    await write();
  } catch (error) {
    console.error('[recuperación]', `no se pudo ${what}:`, failureText(error, 'error desconocido'));
  }
}

/** Decides one row: registered, printed, unconfirmed, not printed, or unknown with its reason. */
export async function recoverEmission(row: EmissionRow, methods: FindMethod = findDocumentMethod): Promise<RecoveryItem> {
  const item = itemOfRow(row, methods);
  const number = row.document_number;
  if (item.nota && number) {
    // A fiscal note's number is the machine's own counter: its return is told by the row's key alone.
    const registered = await notaTermicaYaRegistrada({
      noteId: item.nota.origen === 'cola' ? item.nota.noteId : null, clientUuid: row.client_uuid,
      documentNumber: isFiscalNoteAttempt(row) ? null : number,
    }).catch(() => false);
    if (registered) {
      await quietly('cerrar el comprobante ya registrado', () => markEmissionDone(row.client_uuid, number));
      return { ...item, verdict: 'registered' };
    }
  }
  if (row.status === 'orphan') return { ...item, verdict: 'printed' };
  const method = methods(row.method_key);
  if (typeof method?.reimprimirCopia === 'function') {
    if (number) return { ...item, verdict: 'unconfirmed' };
    await quietly('descartar la reserva sin número', () => discardEmissionAttempt(row.client_uuid));
    return { ...item, verdict: 'not_printed' };
  }
  if (!method?.verifyEmitted) {
    return { ...item, verdict: 'unknown', reason: `El método "${row.method_key}" ya no está disponible en este equipo.` };
  }
  const verdict = await askVerdict(method, row);
  if (verdict.state === 'printed') {
    await quietly('anotar el documento impreso', () => markEmissionOrphan(row.client_uuid, verdict.documentNumber));
    return { ...item, verdict: 'printed', documentNumber: verdict.documentNumber };
  }
  if (verdict.state === 'not_printed') {
    await quietly('descartar el intento', () => discardEmissionAttempt(row.client_uuid));
    return { ...item, verdict: 'not_printed' };
  }
  return { ...item, verdict: 'unknown', reason: verdict.reason };
}

/**
 * Every in-flight and orphan row decided, oldest first, without those that need nothing
 * more (not printed, or already registered). One row at a time: the printer answers one.
 */
export async function listEmissionsToRecover(methods: FindMethod = findDocumentMethod): Promise<RecoveryItem[]> {
  const items: RecoveryItem[] = [];
  for (const row of await listInFlightEmissions()) {
    const item = await recoverEmission(row, methods);
    if (item.verdict !== 'not_printed' && item.verdict !== 'registered') items.push(item);
  }
  return items;
}

/** For the top bar at sign-in: whether a row waits, from the journal alone (the printer is not asked). */
export const hasEmissionsToRecover = (): Promise<boolean> => hayEmisionesPorRecuperar();

/** The item as the sales screen registers it; none without a document number and a provisional number. */
export function toRecoveryItem(item: RecoveryItem, methods: FindMethod = findDocumentMethod): RecoveredSaleItem | null {
  if (!item.documentNumber || !item.provisionalNumber) return null;
  const emitidaEl = item.salePayload?.emitidaEl;
  return {
    clientUuid: item.clientUuid,
    provisionalNumber: item.provisionalNumber,
    fiscalNumber: item.documentNumber,
    documentType: methods(item.methodKey)?.documentType ?? item.methodKey,
    methodKey: item.methodKey,
    emittedAt: typeof emitidaEl === 'string' ? emitidaEl : item.createdAt,
    original: item.original,
    lineas: linesOfSnapshot(item.salePayload) ?? [],
  };
}

/** The same, built straight from a row (nothing asked). */
export function recoveryItemOfRow(row: EmissionRow, methods: FindMethod = findDocumentMethod): RecoveredSaleItem | null {
  return toRecoveryItem(itemOfRow(row, methods), methods);
}
