// The emission journal's rows read for recovery: which unconfirmed receipt belongs to the
// cart on screen, and a printed row turned into the item the sales screen registers. The
// recovery dialog builds on these; no React here.
import type { EmissionRow } from '../../local-db/emission-journal';
import { findDocumentMethod } from './registry';
import type { DocumentMethod, EmissionRequest, ReprintAuthorisation } from './types';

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
  if (!row.sale_payload_json) return null;
  try {
    const parsed: unknown = JSON.parse(row.sale_payload_json);
    return parsed && typeof parsed === 'object' ? (parsed as Partial<EmissionRequest>) : null;
  } catch {
    return null;
  }
}

const linesOf = (row: EmissionRow): SaleLineFacts[] | null => {
  const lines = snapshotOf(row)?.lines;
  return Array.isArray(lines) ? lines.map((l) => ({ name: String(l.name), quantity: Number(l.quantity), unitPrice: Number(l.unitPrice) })) : null;
};

const isThermalNote = (row: EmissionRow) =>
  row.method_key === 'thermal_receipt' && (row.counter_kind === 'credit_note' || row.counter_kind === 'debit_note');

const reprintsCopies = (row: EmissionRow, methods: (key: string) => DocumentMethod | undefined) =>
  typeof methods(row.method_key)?.reimprimirCopia === 'function';

const numberedReceipt = (row: EmissionRow, methods: (key: string) => DocumentMethod | undefined) =>
  (row.status === 'in_flight' || row.status === 'orphan') && row.document_number !== null && reprintsCopies(row, methods) && !isThermalNote(row);

/** The first numbered receipt row (in flight or orphan) whose lines are the cart's. */
export function findRecoverableEmission(
  rows: readonly EmissionRow[], cartLines: readonly SaleLineFacts[], methods = findDocumentMethod,
): EmissionRow | null {
  if (cartLines.length === 0) return null;
  return rows.find((r) => numberedReceipt(r, methods) && sameSaleLines(linesOf(r) ?? [], cartLines)) ?? null;
}

/** The first receipt still in flight: no other may print by that method until it is resolved. */
export function findInFlightEmission(rows: readonly EmissionRow[], methods = findDocumentMethod): EmissionRow | null {
  return rows.find((r) => r.status === 'in_flight' && reprintsCopies(r, methods) && !isThermalNote(r)) ?? null;
}

/** The row as the item the sales screen registers; null without a document number and a provisional number. */
export function recoveryItemOfRow(row: EmissionRow, methods = findDocumentMethod): RecoveredSaleItem | null {
  const snapshot = snapshotOf(row);
  const provisional = snapshot?.documentNumber;
  if (!row.document_number || provisional === undefined || provisional === null || provisional === '') return null;
  return {
    clientUuid: row.client_uuid,
    provisionalNumber: String(provisional),
    fiscalNumber: row.document_number,
    documentType: methods(row.method_key)?.documentType ?? row.method_key,
    methodKey: row.method_key,
    emittedAt: typeof snapshot?.emitidaEl === 'string' ? snapshot.emitidaEl : row.created_at,
    original: snapshot?.reimpresion ?? null,
    lineas: linesOf(row) ?? [],
  };
}
