// Batch readings and closes of the till's integrated card terminal, and the comparison of
// the terminal's totals with what the till journalled. Every reading and close leaves a
// row (approved or not); a close is refused here while any charge is unresolved, since
// after it the batch's charges can no longer be voided. No React here; nothing rejects.
import {
  listUnresolvedTerminalCharges, recordTerminalBatch, type OpenBatchGroup, type TerminalBatchInput,
} from '../local-db/card-journal';
import { roundCents } from '../model/money';
import { findProvider } from '../providers/registry';
import type { Acquirer, TerminalResult } from '../providers/types';
import { notSupportedResult, printTerminalVoucher, type FindProvider } from './card-charge';

export interface BatchContext {
  provider: string;
  acquirer: Acquirer;
  methodCode: string | null;
  /** The open groups of that provider, as the till had them when the operation started. */
  system: readonly OpenBatchGroup[];
}

export interface CloseContext extends BatchContext {
  forced: boolean;
}

export interface BatchComparison {
  totalDiffBs: number;
  creditDiffBs: number;
  debitDiffBs: number;
  matches: boolean;
  splitMismatch: boolean;
}

export const unresolvedChargesTitle = (n: number) => `Hay ${n} ${n === 1 ? 'cobro' : 'cobros'} sin resolver`;
export const UNRESOLVED_CHARGES_ADVICE =
  'Resuélvalos antes de cerrar: una vez cerrado el lote ya no se pueden anular, y devolverle la plata al cliente pasa a ser un trámite con el banco.';
/** Why a close is refused: the batch dialog shows the same words as a title and its advice. */
export const unresolvedChargesText = (n: number) => `${unresolvedChargesTitle(n)}. ${UNRESOLVED_CHARGES_ADVICE}`;

export const closedElsewhereText = (batch: string) => `Cerrado fuera del POS: el equipo ya está en el lote ${batch}.`;

const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

const zeroGroup = (provider: string, batch: string): OpenBatchGroup => ({
  provider, batch, methodCodes: '', count: 0, totalBs: 0, creditBs: 0, debitBs: 0, creditCount: 0, debitCount: 0,
});

/** The group of that batch number (compared as text); a group of zeros when there is none. */
export function systemGroupOf(groups: readonly OpenBatchGroup[], batch: string | null | undefined): OpenBatchGroup {
  const wanted = String(batch ?? '');
  return groups.find((g) => g.batch === wanted) ?? zeroGroup(groups[0]?.provider ?? '', wanted);
}

/** Open groups whose number is below the terminal's current one: closed on the pin pad or by the acquirer. */
export function olderOpenBatches(groups: readonly OpenBatchGroup[], current: string | null | undefined): OpenBatchGroup[] {
  const n = current === null || current === undefined || String(current).trim() === '' ? NaN : Number(current);
  if (!Number.isFinite(n)) return [];
  return groups.filter((g) => {
    const b = g.batch.trim() === '' ? NaN : Number(g.batch);
    return Number.isFinite(b) && b < n;
  });
}

/** Not affiliated with the chosen network: nothing to close there, which is not a failure. */
export function isTerminalNotRegistered(result: Pick<TerminalResult, 'detail' | 'message'>): boolean {
  return `${result.detail ?? ''} ${result.message ?? ''}`.toLowerCase().includes('terminal no registrad');
}

const diff = (terminal: number | null | undefined, system: number) => Math.round(((terminal ?? 0) - system) * 100) / 100;

/** Terminal minus system, to the cent. The amount is what must match: the terminal's count includes voids. */
export function compareBatchTotals(
  system: Pick<OpenBatchGroup, 'totalBs' | 'creditBs' | 'debitBs'>,
  terminal: { totalBs?: number | null; creditBs?: number | null; debitBs?: number | null } | null | undefined,
): BatchComparison {
  const totalDiffBs = diff(terminal?.totalBs, system.totalBs);
  const creditDiffBs = diff(terminal?.creditBs, system.creditBs);
  const debitDiffBs = diff(terminal?.debitBs, system.debitBs);
  // 0.01 itself is within: compared in cents so binary fractions do not push it out.
  const within = (d: number) => Math.abs(Math.round(d * 100)) <= 1;
  const matches = within(totalDiffBs);
  return { totalDiffBs, creditDiffBs, debitDiffBs, matches, splitMismatch: matches && (!within(creditDiffBs) || !within(debitDiffBs)) };
}

/** Journals a reading or a close with the system's figures for that batch at this moment. Never rejects. */
export async function recordBatchResult(kind: 'report' | 'close', context: BatchContext, result: TerminalResult): Promise<void> {
  const totals = result.batchTotals ?? null;
  const batch = totals?.batch ?? result.batch ?? null;
  const group = batch === null ? undefined : context.system.find((g) => g.batch === String(batch));
  try {
    await recordTerminalBatch({
      id: crypto.randomUUID(), kind, provider: context.provider, acquirer: context.acquirer, methodCode: context.methodCode,
      ok: result.approved, outcome: result.outcome, message: result.message, terminal: totals?.terminal ?? null, batch,
      creditBs: totals?.creditBs ?? null, debitBs: totals?.debitBs ?? null, totalBs: totals?.totalBs ?? null,
      creditCount: totals?.creditCount ?? null, debitCount: totals?.debitCount ?? null, verifierCode: totals?.verifierCode ?? null,
      systemTotalBs: group ? roundCents(group.totalBs) : null, systemCount: group ? group.count : null,
      voucher: result.voucher ?? null, raw: result.raw ?? null,
    });
  } catch (error) {
    console.error('[lotes] no se pudo anotar el', kind === 'close' ? 'cierre' : 'reporte', 'del lote', batch, ':', errorText(error));
  }
}

/** Each open group below the terminal's current batch gets a successful "closed_elsewhere" close row. Never rejects. */
export async function recordClosedElsewhere(context: BatchContext, current: string): Promise<void> {
  for (const group of olderOpenBatches(context.system, current)) {
    const row: TerminalBatchInput = {
      id: crypto.randomUUID(), kind: 'close', provider: context.provider, acquirer: context.acquirer, methodCode: context.methodCode,
      ok: true, outcome: 'closed_elsewhere', message: closedElsewhereText(current), terminal: null, batch: group.batch,
      creditBs: null, debitBs: null, totalBs: null, creditCount: null, debitCount: null, verifierCode: null,
      systemTotalBs: roundCents(group.totalBs), systemCount: group.count, voucher: null, raw: null,
    };
    try {
      await recordTerminalBatch(row);
    } catch (error) {
      console.error('[lotes] no se pudo anotar el lote', group.batch, 'como cerrado fuera del POS:', errorText(error));
    }
  }
}

const failedCall = (error: unknown, what: string): TerminalResult => ({
  approved: false, outcome: 'unknown', message: `El punto de venta no informó el resultado (${what}). ${errorText(error)}`, raw: { error: errorText(error) },
});

/** Reads the terminal's current totals, journals the reading and the batches it shows were closed elsewhere. */
export async function readBatchTotals(context: BatchContext, find: FindProvider = findProvider): Promise<TerminalResult> {
  const provider = find(context.provider);
  if (!provider?.batchReport) return notSupportedResult(context.provider, 'leer el lote');
  let result: TerminalResult;
  try {
    result = await provider.batchReport(context.acquirer);
  } catch (error) {
    result = failedCall(error, 'reporte del lote');
  }
  await recordBatchResult('report', context, result);
  const current = result.batchTotals?.batch;
  if (result.approved && current) await recordClosedElsewhere(context, current);
  return result;
}

/**
 * Closes the terminal's batch. Refused before anything is sent or written while a charge is
 * unresolved: once closed, its charges can no longer be voided. An approved close prints
 * its voucher as "CIERRE DE LOTE".
 */
export async function closeTerminalBatch(context: CloseContext, find: FindProvider = findProvider): Promise<TerminalResult> {
  const provider = find(context.provider);
  if (!provider?.closeBatch) return notSupportedResult(context.provider, 'cerrar el lote');
  let unresolved: number;
  try {
    unresolved = (await listUnresolvedTerminalCharges()).length;
  } catch (error) {
    console.error('[lotes] no se pudieron leer los cobros sin resolver; no se cierra:', errorText(error));
    return { approved: false, outcome: 'bad_request', message: 'No se pudieron leer los cobros de esta caja: no se cerró el lote. Intente de nuevo.', raw: { error: errorText(error) } };
  }
  if (unresolved > 0) return { approved: false, outcome: 'bad_request', message: unresolvedChargesText(unresolved), raw: { unresolved } };
  let result: TerminalResult;
  try {
    result = await provider.closeBatch(context.acquirer, context.forced);
  } catch (error) {
    result = failedCall(error, 'cierre de lote');
  }
  await recordBatchResult('close', context, result);
  if (result.approved) await printTerminalVoucher(result, 'CIERRE DE LOTE');
  return result;
}
