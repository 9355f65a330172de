// The float a close leaves for the till's next opening, and the opening's bill-by-bill
// check of it: which float bills are in the drawer, what happened to the others, and the
// rows that hand each one over to the new shift.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { fondoPendienteLocal, fondoYaRecibido, type CashBillRow } from '../local-db/drawer';
import { parseSqliteUtc } from '../local-db/sqlite-time';
import { billCurrency } from './denominations';

/** The server answers within this or the opening goes on with the till's own record. */
export const FONDO_PENDIENTE_TIMEOUT_MS = 6_000;

export interface PreviousFloatBill {
  id: string;
  cashSessionId: string;
  currency: 'USD' | 'EUR';
  denomination: number;
  serial: string | null;
  /** When the close recorded it (ISO or SQLite UTC text). */
  occurredAt: string;
}

export type FloatDecision = 'esta' | 'no_esta';
export type FloatDecisions = Readonly<Record<string, FloatDecision | undefined>>;

const ServerFloatBillSchema = z.object({
  id: z.string().min(1),
  cashSessionId: z.string(),
  currency: z.string(),
  denomination: z.coerce.number().positive(),
  serial: z.string().nullish(),
  occurredAt: z.string(),
});

/** The server's list, bare or under `bills`; entries that do not read are left out. */
function serverFloatOf(data: unknown): PreviousFloatBill[] {
  const list = Array.isArray(data) ? data : (data as { bills?: unknown } | null)?.bills;
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry) => {
    const read = ServerFloatBillSchema.safeParse(entry);
    if (!read.success) return [];
    const b = read.data;
    return [{ ...b, currency: billCurrency(b.currency), serial: b.serial?.trim() || null }];
  });
}

const timeOf = (bill: PreviousFloatBill): number => parseSqliteUtc(bill.occurredAt)?.getTime() ?? 0;

/**
 * One list from both records (the till's own entry wins), only the bills of the most
 * recent close, dollars before euros, then largest first, then oldest first.
 */
export function lastCloseFloat(local: readonly PreviousFloatBill[], server: readonly PreviousFloatBill[]): PreviousFloatBill[] {
  const byId = new Map<string, PreviousFloatBill>();
  for (const bill of server) byId.set(bill.id, bill);
  for (const bill of local) byId.set(bill.id, bill);
  const all = [...byId.values()];
  const latest = all.reduce<PreviousFloatBill | null>((best, b) => (!best || timeOf(b) > timeOf(best) ? b : best), null);
  if (!latest) return [];
  return all
    .filter((b) => b.cashSessionId === latest.cashSessionId)
    .sort((a, b) => (a.currency === b.currency ? 0 : a.currency === 'USD' ? -1 : 1) || b.denomination - a.denomination || timeOf(a) - timeOf(b));
}

/** Each source that fails counts as empty: the opening never waits on the float. */
export async function loadPreviousFloat(terminalId: string): Promise<PreviousFloatBill[]> {
  const local = await fondoPendienteLocal(terminalId)
    .then((rows) => rows.map((r): PreviousFloatBill => ({
      id: r.id, cashSessionId: r.cash_session_id, currency: billCurrency(r.currency), denomination: r.denomination,
      serial: r.serial, occurredAt: r.created_at,
    })))
    .catch((error: unknown) => {
      console.warn('[caja] no se pudo leer el fondo que dejó el cierre anterior:', error instanceof Error ? error.message : error);
      return [];
    });
  const server = await apiClient
    .get<unknown>(API_ENDPOINTS.terminals.cashBillsFondo, { params: { terminalId }, timeout: FONDO_PENDIENTE_TIMEOUT_MS })
    .then(({ data }) => serverFloatOf(data))
    .catch((error: unknown) => {
      console.warn('[caja] el servidor no dio el fondo pendiente:', error instanceof Error ? error.message : error);
      return [];
    });
  const received = await fondoYaRecibido([...local, ...server].map((b) => b.id)).catch(() => new Set<string>());
  return lastCloseFloat(local.filter((b) => !received.has(b.id)), server.filter((b) => !received.has(b.id)));
}

/** The float bills marked present, counted per currency and denomination. */
export function presentFloatCounts(float: readonly PreviousFloatBill[], decisions: FloatDecisions): Record<'USD' | 'EUR', Record<number, string>> {
  const counts: Record<'USD' | 'EUR', Record<number, string>> = { USD: {}, EUR: {} };
  for (const bill of float) {
    if (decisions[bill.id] !== 'esta') continue;
    const of = counts[bill.currency];
    of[bill.denomination] = String(Number(of[bill.denomination] ?? 0) + 1);
  }
  return counts;
}

/** What stops the opening, first problem first; empty when every bill is accounted for. */
export function floatHandoverProblems(float: readonly PreviousFloatBill[], decisions: FloatDecisions, note: string): string[] {
  const problems: string[] = [];
  const undecided = float.filter((b) => decisions[b.id] !== 'esta' && decisions[b.id] !== 'no_esta').length;
  if (undecided === 1) problems.push('Falta decir si está 1 billete del fondo que dejó el cierre anterior.');
  else if (undecided > 1) problems.push(`Falta decir si están ${undecided} billetes del fondo que dejó el cierre anterior.`);
  if (float.some((b) => decisions[b.id] === 'no_esta') && note.trim() === '') {
    problems.push('Escriba en «Qué pasó con los billetes que faltan» por qué no están.');
  }
  return problems;
}

/**
 * A present bill enters the new shift naming its close row; an absent one leaves without a
 * shift ("missing"), naming it too, so the float is never offered to another opening.
 */
export function floatHandoverRows(
  float: readonly PreviousFloatBill[],
  decisions: FloatDecisions,
  note: string,
  cashSessionId: string,
  terminalId: string | null,
): CashBillRow[] {
  return float.flatMap((bill): CashBillRow[] => {
    const common = { currency: bill.currency, denomination: bill.denomination, serial: bill.serial, fromBillId: bill.id, terminalId };
    if (decisions[bill.id] === 'esta') return [{ ...common, cashSessionId, direction: 'in', reason: 'opening' }];
    if (decisions[bill.id] === 'no_esta') return [{ ...common, cashSessionId: null, direction: 'out', reason: 'missing', notes: note.trim() || null }];
    return [];
  });
}
