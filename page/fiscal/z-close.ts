// The Z's record and its marker. A marker is written before the Z is asked, so that a
// Z the printer closed without confirming it is found afterwards and recorded once,
// and one that did not come out is never assumed. No dialog here.
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import { enqueueFiscalZ, findLastLocalFiscalZ, markFiscalZSynced, zKey, type FiscalZRecord } from '../local-db/fiscal-journal';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { parseObject } from '../model/stored-json';
import { readFiscalReport, type FiscalReport } from './reports';

/** The local mark of a Z asked and not yet settled; the empty text is no marker. */
export const Z_EN_CURSO = 'z-en-curso';

const markerSchema = z.object({
  at: z.string().min(1),
  machineSerial: z.string(),
  zAnterior: z.number().finite(),
});

export type ZInProgressMarker = z.infer<typeof markerSchema>;

export interface ZContext {
  terminalId: string;
  branchId: string;
  closedAt?: string;
}

export interface ZRecordResult {
  synced: boolean;
  /** The server's refusal, when it refused the record (it stays queued here). */
  rechazo?: string;
}

export type ZReconcileState =
  | { estado: 'recuperado'; report: FiscalReport; synced: boolean; rechazo?: string }
  | { estado: 'no-salio' | 'desconocido' | 'nada' };

export async function markZInProgress(machineSerial: string, zAnterior: number): Promise<void> {
  const marker: ZInProgressMarker = { at: new Date().toISOString(), machineSerial, zAnterior };
  await guardarMarca(Z_EN_CURSO, JSON.stringify(marker));
}

export async function clearZInProgress(): Promise<void> {
  await guardarMarca(Z_EN_CURSO, '');
}

/** The marker, or null when there is none. */
export async function readZInProgress(): Promise<ZInProgressMarker | null> {
  const text = await leerMarca(Z_EN_CURSO);
  if (!text) return null;
  const parsed = markerSchema.safeParse(parseObject(text));
  if (parsed.success) return parsed.data;
  // Still the trace of an attempt, of no known machine: the printer's Z against the
  // local record alone decides whether it came out.
  console.warn('[fiscal] marca de Z en curso ilegible; se toma como intento sin datos:', text.slice(0, 200));
  return { at: '', machineSerial: '', zAnterior: 0 };
}

const present = (text: string) => (text.trim() === '' ? undefined : text);

/** The record the back end keeps of a Z, from the printer's Z report. */
export function toFiscalZRecord(report: FiscalReport, terminalId: string, branchId: string, closedAt: string): FiscalZRecord {
  const record: FiscalZRecord = {
    machineSerial: report.machineSerial,
    zNumber: Number(report.lastZNumber),
    terminalId,
    branchId,
    printerDatetime: report.printerDateTime,
    zReportDate: present(report.zReportDate),
    closedAt,
    exemptSales: report.exemptNet,
    generalRate1Sale: report.generalRate1Sale,
    generalRate1Tax: report.generalRate1Tax,
    reducedRate2Sale: report.reducedRate2Sale,
    reducedRate2Tax: report.reducedRate2Tax,
    additionalRate3Sale: report.additionalRate3Sale,
    additionalRate3Tax: report.additionalRate3Tax,
    igtfBase: report.igtfBaseNet,
    igtfValue: report.igtfValueNet,
    totalDevolution: report.totalDevolution,
    totalTax: report.totalTax,
    totalSalesGross: report.totalSalesGross,
    totalSalesNet: report.totalSalesNet,
    lastInvoiceNumber: report.lastInvoiceNumber,
    lastCreditNoteNumber: present(report.lastCreditNoteNumber),
    lastDebitNoteNumber: present(report.lastDebitNoteNumber),
    rawJson: JSON.stringify(report.raw),
  };
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined)) as FiscalZRecord;
}

/**
 * Keeps the Z here first (a failure to keep it propagates), then sends it. No answer or
 * a 500 or more leaves it for the upload pass; a refusal is answered with its reason.
 */
export async function recordFiscalZ(report: FiscalReport, context: ZContext): Promise<ZRecordResult> {
  const record = toFiscalZRecord(report, context.terminalId, context.branchId, context.closedAt ?? new Date().toISOString());
  await enqueueFiscalZ(record);
  const id = zKey(record.machineSerial, record.zNumber);
  try {
    await apiClient.post(API_ENDPOINTS.fiscalZReports.root, record, idempotent(id));
  } catch (e) {
    if (isRetryableBackendError(e)) return { synced: false };
    const rechazo = e instanceof Error && e.message ? e.message : 'rechazo del servidor';
    console.warn('[fiscal] el servidor no aceptó el Z', id, rechazo);
    return { synced: false, rechazo };
  }
  await markFiscalZSynced(id);
  return { synced: true };
}

/** The report's last Z number when it is a whole number; null otherwise. */
function lastZNumberOf(report: FiscalReport): number | null {
  const text = report.lastZNumber.trim();
  return /^\d+$/.test(text) ? Number(text) : null;
}

/**
 * What the printer's last Z says about the marker: a Z that came out and is not recorded
 * here is recorded (with the attempt's time), one that did not is settled; a report that
 * cannot be read, or whose Z number does not read, leaves a marker standing.
 */
export async function reconcileZClose(port: string, context: { terminalId: string; branchId: string }): Promise<ZReconcileState> {
  const marker = await readZInProgress();
  const read = await readFiscalReport(port, 'Z');
  if (!read.ok) return { estado: marker ? 'desconocido' : 'nada' };
  const printerZ = lastZNumberOf(read.report);
  // Without a readable Z number the marker is the only trace of a Z that may have printed.
  if (printerZ === null && marker) return { estado: 'desconocido' };
  const zNow = printerZ ?? 0;
  const local = read.report.machineSerial ? await findLastLocalFiscalZ(read.report.machineSerial) : null;
  const localZ = Number.isFinite(Number(local?.zNumber)) ? Number(local?.zNumber) : 0;
  const isNew = !marker || marker.machineSerial !== read.report.machineSerial || zNow > marker.zAnterior;
  if (zNow > 0 && zNow > localZ && isNew) {
    const result = await recordFiscalZ(read.report, { ...context, ...(marker?.at ? { closedAt: marker.at } : {}) });
    if (marker) await clearZInProgress();
    return { estado: 'recuperado', report: read.report, ...result };
  }
  if (!marker) return { estado: 'nada' };
  await clearZInProgress();
  return { estado: 'no-salio' };
}
