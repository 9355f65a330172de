// Where each foreign bill goes at the close: it stays as the next shift's float, goes to
// the safe, or is not in the drawer. The count decides against the journal; bills counted
// that no row explains enter as "found" before they leave.
import type { CashBillRow } from '../local-db/drawer';
import { billCurrency, countOf, currencySymbol, denomsFor, type BillCounts } from './denominations';

export type Destination = 'fondo' | 'caja_fuerte';
export type CloseDecision = Destination | 'no_esta';

/** A bill the journal says may still be in the drawer. */
export interface CloseCandidate {
  id: string;
  currency: 'USD' | 'EUR';
  denomination: number;
  serial: string | null;
  /** The system guessed it left as change: the count may say otherwise. */
  provisional: boolean;
}

/** The shift's rows of one currency as `billetesDelTurno` reads them. */
export interface ShiftBills {
  entradas: readonly { denomination: number; id: string; serial: string | null }[];
  salidas: readonly { chosenBy: string | null; denomination: number; fromBillId: string | null; id: string }[];
}

export interface CloseDecisions {
  porBillete: Readonly<Record<string, CloseDecision | undefined>>;
  /** Destination of the bills counted without record, per group key. */
  sinRegistro: Readonly<Record<string, Destination | undefined>>;
}

export interface DistributedDecisions extends CloseDecisions {
  /** Bills whose fate the cashier decided by hand. */
  porCajero: ReadonlySet<string>;
}

export interface CloseBillGroup {
  key: string;
  currency: 'USD' | 'EUR';
  denomination: number;
  candidatos: CloseCandidate[];
  fondo: number;
  cajaFuerte: number;
  noEstan: number;
  contados: number;
  sinDecidir: number;
  marcadosDeMas: number;
  sinRegistro: number;
}

export type CountedBills = Readonly<Partial<Record<'USD' | 'EUR', BillCounts>>>;

export const groupKey = (currency: string, denomination: number): string => `${billCurrency(currency)}:${denomination}`;

/** A bill taken by a hand-made choice (the cashier's, or an earlier close's) is out of the count. */
const settledChoice = (chosenBy: string | null): boolean => chosenBy === 'cajero' || chosenBy === 'cierre';

export function closeBillCandidates(currency: string, rows: ShiftBills): CloseCandidate[] {
  const taken = new Set(rows.salidas.filter((s) => settledChoice(s.chosenBy) && s.fromBillId).map((s) => s.fromBillId));
  const guessed = new Set(rows.salidas.filter((s) => !settledChoice(s.chosenBy) && s.fromBillId).map((s) => s.fromBillId));
  return rows.entradas
    .filter((e) => !taken.has(e.id))
    .map((e) => ({ id: e.id, currency: billCurrency(currency), denomination: e.denomination, serial: e.serial, provisional: guessed.has(e.id) }));
}

export function closeBillGroups(candidatos: readonly CloseCandidate[], contados: CountedBills, porBillete: CloseDecisions['porBillete']): CloseBillGroup[] {
  const groups: CloseBillGroup[] = [];
  for (const currency of ['USD', 'EUR'] as const) {
    const counts = contados[currency] ?? {};
    const values = new Set([...candidatos.filter((c) => c.currency === currency).map((c) => c.denomination),
      ...denomsFor(currency).filter((d) => countOf(counts, d) > 0)]);
    for (const denomination of [...values].sort((a, b) => b - a)) {
      const mine = candidatos.filter((c) => c.currency === currency && c.denomination === denomination);
      const with_ = (d: CloseDecision) => mine.filter((c) => porBillete[c.id] === d).length;
      const fondo = with_('fondo');
      const cajaFuerte = with_('caja_fuerte');
      const noEstan = with_('no_esta');
      const n = countOf(counts, denomination);
      groups.push({
        key: groupKey(currency, denomination), currency, denomination, candidatos: mine, fondo, cajaFuerte, noEstan, contados: n,
        sinDecidir: mine.length - fondo - cajaFuerte - noEstan,
        marcadosDeMas: Math.max(0, fondo + cajaFuerte - n),
        sinRegistro: Math.max(0, n - (mine.length - noEstan)),
      });
    }
  }
  return groups;
}

/**
 * The cashier's decisions stand; a mode ("Todo queda de fondo", "Todo va a la caja fuerte")
 * sends as many undecided bills as were counted (sure ones before guessed ones) and marks
 * the rest absent. Without a mode nothing more is decided.
 */
export function distributeCloseBills(
  candidatos: readonly CloseCandidate[],
  contados: CountedBills,
  delCajero: CloseDecisions,
  modo: Destination | null,
): DistributedDecisions {
  const porBillete: Record<string, CloseDecision | undefined> = { ...delCajero.porBillete };
  const sinRegistro: Record<string, Destination | undefined> = { ...delCajero.sinRegistro };
  const porCajero = new Set(Object.keys(delCajero.porBillete).filter((id) => delCajero.porBillete[id]));
  if (modo) {
    for (const group of closeBillGroups(candidatos, contados, delCajero.porBillete)) {
      let room = Math.max(0, group.contados - group.fondo - group.cajaFuerte);
      const undecided = group.candidatos.filter((c) => !porBillete[c.id]);
      for (const c of [...undecided.filter((u) => !u.provisional), ...undecided.filter((u) => u.provisional)]) {
        porBillete[c.id] = room > 0 ? modo : 'no_esta';
        room -= 1;
      }
      sinRegistro[group.key] ??= modo;
    }
  }
  return { porBillete, sinRegistro, porCajero };
}

const billWord = (n: number) => (n === 1 ? '1 billete' : `${n} billetes`);

/** One text per group that still needs an answer, in group order. */
export function closeBillProblems(groups: readonly CloseBillGroup[], sinRegistro: CloseDecisions['sinRegistro']): string[] {
  return groups.flatMap((g) => {
    const bill = `${currencySymbol(g.currency)}${g.denomination}`;
    if (g.sinDecidir > 0) return [`Falta decir qué pasa con ${billWord(g.sinDecidir)} de ${bill}.`];
    if (g.marcadosDeMas > 0) return [`De ${bill} contó ${g.contados} y marcó ${g.fondo + g.cajaFuerte} en la gaveta: diga cuál no está.`];
    if (g.sinRegistro > 0 && !sinRegistro[g.key]) {
      return [g.sinRegistro === 1
        ? `Diga adónde va el billete de ${bill} que contó sin registro.`
        : `Diga adónde van los ${g.sinRegistro} billetes de ${bill} que contó sin registro.`];
    }
    return [];
  });
}

export type CloseTotals = Record<'USD' | 'EUR', { fondo: number; cajaFuerte: number }>;

export function closeBillTotals(groups: readonly CloseBillGroup[], sinRegistro: CloseDecisions['sinRegistro']): CloseTotals {
  const totals: CloseTotals = { USD: { fondo: 0, cajaFuerte: 0 }, EUR: { fondo: 0, cajaFuerte: 0 } };
  for (const g of groups) {
    const t = totals[g.currency];
    t.fondo += g.denomination * g.fondo;
    t.cajaFuerte += g.denomination * g.cajaFuerte;
    if (sinRegistro[g.key] === 'fondo') t.fondo += g.denomination * g.sinRegistro;
    if (sinRegistro[g.key] === 'caja_fuerte') t.cajaFuerte += g.denomination * g.sinRegistro;
  }
  return totals;
}

/** The close's rows: one "out" per bill that stays or goes to the safe; absent bills write none. */
export function closeBillRows(
  groups: readonly CloseBillGroup[],
  decided: DistributedDecisions,
  shift: { cashSessionId: string; terminalId: string | null },
): CashBillRow[] {
  const rows: CashBillRow[] = [];
  const closeRow = (currency: string, denomination: number, destination: Destination) => ({
    cashSessionId: shift.cashSessionId, terminalId: shift.terminalId, currency, denomination,
    direction: 'out' as const, reason: 'close', destination,
  });
  for (const g of groups) {
    for (const c of g.candidatos) {
      const d = decided.porBillete[c.id];
      if (d !== 'fondo' && d !== 'caja_fuerte') continue;
      rows.push({ ...closeRow(g.currency, g.denomination, d), fromBillId: c.id, serial: c.serial, chosenBy: decided.porCajero.has(c.id) ? 'cajero' : 'sistema' });
    }
    const destination = decided.sinRegistro[g.key];
    if (!destination) continue;
    for (let i = 0; i < g.sinRegistro; i++) {
      const found = crypto.randomUUID();
      rows.push({
        id: found, cashSessionId: shift.cashSessionId, terminalId: shift.terminalId, currency: g.currency, denomination: g.denomination,
        direction: 'in', reason: 'found', notes: 'Apareció en el conteo del cierre sin entrada registrada.',
      });
      rows.push({ ...closeRow(g.currency, g.denomination, destination), fromBillId: found, chosenBy: 'sistema' });
    }
  }
  return rows;
}

export interface CloseChoice {
  salidaId: string;
  fromBillId: string;
  serial: string | null;
}

/**
 * Outs the system guessed are paired, value by value, with the bills the count says are
 * gone; what cannot be paired is reported, never invented.
 */
export function matchUnclaimedOuts(currency: string, rows: ShiftBills, porBillete: CloseDecisions['porBillete']): { elecciones: CloseChoice[]; avisos: string[] } {
  const byCashier = new Set(rows.salidas.filter((s) => s.chosenBy === 'cajero' && s.fromBillId).map((s) => s.fromBillId));
  const present = (id: string) => porBillete[id] === 'fondo' || porBillete[id] === 'caja_fuerte';
  const symbol = currencySymbol(currency);
  const elecciones: CloseChoice[] = [];
  const avisos: string[] = [];
  const values = new Set([...rows.entradas, ...rows.salidas].map((r) => r.denomination));
  for (const denomination of [...values].sort((a, b) => b - a)) {
    const absent = rows.entradas.filter((e) => e.denomination === denomination && !byCashier.has(e.id) && !present(e.id));
    const unclaimed = rows.salidas.filter((s) => s.denomination === denomination && s.chosenBy !== 'cajero');
    const pairs = Math.min(absent.length, unclaimed.length);
    for (let i = 0; i < pairs; i++) elecciones.push({ salidaId: unclaimed[i]!.id, fromBillId: absent[i]!.id, serial: absent[i]!.serial });
    if (absent.length > pairs) {
      avisos.push(`${absent.length - pairs} billete(s) de ${symbol}${denomination} no están en la gaveta y ninguna salida los reclama: salieron sin registrarse.`);
    }
    if (unclaimed.length > pairs) {
      avisos.push(`${unclaimed.length - pairs} salida(s) de ${symbol}${denomination} sin billete que las explique: el conteo dice que todos siguen en la gaveta.`);
    }
  }
  return { elecciones, avisos };
}
