// Writing the drawer's bill rows for the events that happen outside a single screen: the
// opening's float hand-over, the close's destinations, a voided sale's bills. Recording or
// uploading never stops the operation that caused it: the rows go up on a later pass.
import {
  asentarEleccionDelCierre,
  billetesDelTurno,
  cierreDeBilletesAnotado,
  listBillsForSale,
  recordCashBills,
  type CashBillRow,
} from '../local-db/drawer';
import { subirLoPendienteDeLaCaja } from '../sync/journal-upload';
import { closeBillCandidates, closeBillGroups, closeBillRows, matchUnclaimedOuts, type CloseCandidate, type CountedBills, type DistributedDecisions } from './close-bills';
import { billCurrency, type BillCounts } from './denominations';
import { billsFromCounts, type SerialsByDenomination } from './bill-rows';
import { floatHandoverRows, type FloatDecisions, type PreviousFloatBill } from './float-handover';

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** What was written, and the upload it started (which never rejects). */
export interface Recorded {
  anotados: number;
  subida: Promise<void>;
}

const NOTHING: Recorded = { anotados: 0, subida: Promise.resolve() };

function uploadInBackground(): Promise<void> {
  return subirLoPendienteDeLaCaja().then(
    () => undefined,
    (error: unknown) => console.warn('[caja] los billetes quedan para la próxima subida:', reasonOf(error)),
  );
}

/** Writes the rows and starts the upload; a failed write is logged and counts as nothing written. */
export async function recordBillsAndUpload(rows: readonly CashBillRow[], what: string): Promise<Recorded> {
  if (rows.length === 0) return NOTHING;
  try {
    await recordCashBills(rows);
  } catch (error) {
    console.warn(`[caja] no se pudieron anotar los billetes ${what}:`, reasonOf(error));
    return NOTHING;
  }
  return { anotados: rows.length, subida: uploadInBackground() };
}

const VOID_NOTE = 'Anulación de la venta';

interface SaleBillRow {
  id: string;
  cash_session_id: string | null;
  currency: string;
  denomination: number;
  serial: string | null;
  direction: string;
  reason: string;
  notes: string | null;
  from_bill_id: string | null;
  customer_doc: string | null;
  customer_name: string | null;
  provisional_number: string | null;
  terminal_id: string | null;
}

/**
 * The voided sale's bills leave the drawer. A bill taken in this shift is named; one from an
 * earlier shift is not this drawer's row to name. A bill whose return is already written
 * (the void asked twice) is not written again.
 */
export async function returnBillsOfVoidedSale(clientUuid: string, cashSessionId: string): Promise<Recorded> {
  const rows = await (listBillsForSale(clientUuid) as Promise<unknown[]>).then(
    (r) => r as SaleBillRow[],
    (error: unknown) => {
      console.warn('[caja] no se pudieron leer los billetes de la venta anulada:', reasonOf(error));
      return [] as SaleBillRow[];
    },
  );
  const returned = rows.filter((r) => r.direction === 'out' && r.reason === 'return' && r.notes === VOID_NOTE);
  const alreadyReturned = (bill: SaleBillRow): boolean => {
    const i = returned.findIndex((o) => o.from_bill_id
      ? o.from_bill_id === bill.id
      : o.currency === billCurrency(bill.currency) && o.denomination === bill.denomination && o.serial === bill.serial);
    if (i < 0) return false;
    returned.splice(i, 1);
    return true;
  };
  const leaving = rows
    .filter((r) => r.direction === 'in')
    .filter((r) => !alreadyReturned(r))
    .map((r): CashBillRow => ({
      cashSessionId,
      clientUuid,
      provisionalNumber: r.provisional_number,
      customerDoc: r.customer_doc,
      customerName: r.customer_name,
      currency: billCurrency(r.currency),
      denomination: r.denomination,
      serial: r.serial,
      direction: 'out',
      reason: 'return',
      notes: VOID_NOTE,
      fromBillId: r.cash_session_id === cashSessionId ? r.id : null,
      chosenBy: 'sistema',
      terminalId: r.terminal_id,
    }));
  return recordBillsAndUpload(leaving, 'de la venta anulada');
}

export interface OpeningBills {
  cashSessionId: string;
  terminalId: string | null;
  float: readonly PreviousFloatBill[];
  decisions: FloatDecisions;
  note: string;
  /** The bills counted as new additions, per currency, with their serials. */
  added: Readonly<Partial<Record<'USD' | 'EUR', { counts: BillCounts; serials?: SerialsByDenomination }>>>;
}

/** The float hand-over and the newly counted bills of an opened shift. */
export function recordOpeningBills(o: OpeningBills): Promise<Recorded> {
  const counted = (['USD', 'EUR'] as const).flatMap((currency) => {
    const a = o.added[currency];
    return a ? billsFromCounts(currency, a.counts, o.cashSessionId, { terminalId: o.terminalId }, a.serials) : [];
  });
  return recordBillsAndUpload([...floatHandoverRows(o.float, o.decisions, o.note, o.cashSessionId, o.terminalId), ...counted], 'de la apertura');
}

/** The close's candidates; euros count only when the shift took euros or holds euro bills. */
export async function loadCloseCandidates(cashSessionId: string, euroTakings: boolean): Promise<CloseCandidate[]> {
  try {
    const usd = closeBillCandidates('USD', await billetesDelTurno(cashSessionId, 'USD'));
    const eurRows = await billetesDelTurno(cashSessionId, 'EUR');
    const eur = euroTakings || eurRows.entradas.length > 0 ? closeBillCandidates('EUR', eurRows) : [];
    return [...usd, ...eur];
  } catch (error) {
    console.warn('[caja] no se pudieron leer los billetes del turno:', reasonOf(error));
    return [];
  }
}

export interface CloseBills {
  cashSessionId: string;
  terminalId: string | null;
  candidatos: readonly CloseCandidate[];
  contados: CountedBills;
  decididos: DistributedDecisions;
}

/** What the close wrote; `fallo` when its rows could not be written (the cashier is told). */
export interface CloseBillsRecorded extends Recorded {
  avisos: string[];
  fallo: boolean;
}

/**
 * The close's bill rows, once per shift: the outs the system guessed take the absent bills,
 * then each bill's destination is written. A shift whose close rows exist is left as it is,
 * so a close sent again neither doubles the float nor re-pairs its own rows. A failure is
 * logged and answered as `fallo`, never dropped in silence: the next opening needs the float.
 */
export async function recordCloseBills(c: CloseBills): Promise<CloseBillsRecorded> {
  try {
    if (await cierreDeBilletesAnotado(c.cashSessionId)) return { ...NOTHING, avisos: [], fallo: false };
  } catch (error) {
    console.warn('[caja] no se pudo saber si el cierre ya anotó sus billetes:', reasonOf(error));
    return { ...NOTHING, avisos: [], fallo: true };
  }
  const avisos: string[] = [];
  let rewritten = 0;
  for (const currency of ['USD', 'EUR'] as const) {
    try {
      const rows = await billetesDelTurno(c.cashSessionId, currency);
      if (rows.entradas.length === 0) continue;
      const matched = matchUnclaimedOuts(currency, rows, c.decididos.porBillete);
      await asentarEleccionDelCierre(matched.elecciones);
      rewritten += matched.elecciones.length;
      avisos.push(...matched.avisos);
    } catch (error) {
      console.warn('[caja] no se pudieron asentar las salidas del cierre:', reasonOf(error));
    }
  }
  const groups = closeBillGroups(c.candidatos, c.contados, c.decididos.porBillete);
  const rows = closeBillRows(groups, c.decididos, c);
  const recorded = await recordBillsAndUpload(rows, 'del cierre');
  const subida = recorded.anotados === 0 && rewritten > 0 ? uploadInBackground() : recorded.subida;
  return { ...recorded, subida, avisos, fallo: rows.length > 0 && recorded.anotados === 0 };
}
