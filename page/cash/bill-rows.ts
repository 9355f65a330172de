// The rows each drawer event writes to the bill journal: bills counted in, taken from a
// customer, handed out (with which drawer bill left and who picked it), and the check that
// every bill of a cash movement carries its serial.
import type { CashBillRow } from '../local-db/drawer';
import { countOf, currencySymbol, denomsFor, type BillCounts } from './denominations';

/** Serials typed per denomination: the i-th entry is the i-th bill of that value. */
export type SerialsByDenomination = Readonly<Record<number, readonly string[] | undefined>>;

/** A bill as the drawer holds it (`billetesEnGaveta`). */
export interface DrawerBill {
  id: string;
  denomination: number;
  serial: string | null;
  customer_name?: string | null;
  created_at?: string;
}

export type ElegidoPor = 'cajero' | 'sistema';

/** One bill that leaves: picked by the cashier, by the system, or (empty drawer) by no bill at all. */
export interface PickedBill {
  denomination: number;
  elegidoPor?: ElegidoPor;
  fromBillId: string | null;
  serial: string | null;
}

/** The fields every bill of one sale, payout or payment shares. */
export interface BillContext {
  cashSessionId: string | null;
  clientUuid?: string | null;
  currency: string;
  customerDoc?: string | null;
  customerName?: string | null;
  provisionalNumber?: string | null;
  terminalId?: string | null;
}

const trimmedOrNull = (text: string | null | undefined): string | null => (text && text.trim() ? text.trim() : null);

/** One "in" row per counted bill; the i-th bill of a value takes the i-th serial of that value. */
export function billsFromCounts(
  currency: string,
  counts: BillCounts,
  cashSessionId: string | null,
  extra: Partial<CashBillRow> = {},
  serials: SerialsByDenomination = {},
): CashBillRow[] {
  return denomsFor(currency).flatMap((denomination) =>
    Array.from({ length: countOf(counts, denomination) }, (_, i): CashBillRow => ({
      reason: 'opening',
      ...extra,
      cashSessionId,
      currency,
      denomination,
      direction: 'in',
      serial: trimmedOrNull(serials[denomination]?.[i]),
    })),
  );
}

/** One "in" row per bill a customer handed over. */
export function billsFromSale(
  bills: readonly { denomination: number; serial?: string | null }[],
  context: BillContext,
): CashBillRow[] {
  return bills
    .filter((b) => b.denomination > 0)
    .map((b) => ({ ...contextFields(context), denomination: b.denomination, serial: trimmedOrNull(b.serial), direction: 'in', reason: 'sale' }));
}

/** One "out" row per bill that leaves, naming the drawer bill it was ("change", "return", "movement"). */
export function billsFromPayout(salen: readonly PickedBill[], context: BillContext, reason: 'change' | 'return' | 'movement'): CashBillRow[] {
  return salen
    .filter((b) => b.denomination > 0)
    .map((b) => ({
      ...contextFields(context),
      denomination: b.denomination,
      serial: trimmedOrNull(b.serial),
      direction: 'out',
      reason,
      chosenBy: b.elegidoPor ?? 'sistema',
      fromBillId: b.fromBillId,
    }));
}

function contextFields(c: BillContext) {
  return {
    cashSessionId: c.cashSessionId,
    clientUuid: c.clientUuid ?? null,
    currency: c.currency,
    customerDoc: c.customerDoc ?? null,
    customerName: c.customerName ?? null,
    provisionalNumber: c.provisionalNumber ?? null,
    terminalId: c.terminalId ?? null,
  };
}

/**
 * One drawer bill per value to hand out: the cashier's chosen ones first, then the drawer's
 * own order; with none left of a value, an entry without bill (the stock still counts it).
 */
export function pickDrawerBills(denominaciones: readonly number[], enGaveta: readonly DrawerBill[], elegidos: readonly string[]): PickedBill[] {
  const chosen = new Set(elegidos);
  const queues = new Map<number, { cajero: DrawerBill[]; sistema: DrawerBill[] }>();
  for (const bill of enGaveta) {
    const q = queues.get(bill.denomination) ?? { cajero: [], sistema: [] };
    (chosen.has(bill.id) ? q.cajero : q.sistema).push(bill);
    queues.set(bill.denomination, q);
  }
  return denominaciones.map((denomination) => {
    const q = queues.get(denomination);
    const mine = q?.cajero.shift();
    if (mine) return { denomination, elegidoPor: 'cajero', fromBillId: mine.id, serial: mine.serial };
    const any = q?.sistema.shift();
    if (any) return { denomination, elegidoPor: 'sistema', fromBillId: any.id, serial: any.serial };
    return { denomination, elegidoPor: 'sistema', fromBillId: null, serial: null };
  });
}

export interface MissingSerial {
  /** The payout's drawer bill id, "sin-registro-<index>", or "<denomination>-<position>" for a deposit. */
  key: string;
  denomination: number;
  position: number;
}

export type SerialCheck =
  | { tipo: 'bolivares' }
  | { tipo: 'retiro'; salen: readonly PickedBill[]; escritos: Readonly<Record<string, string | undefined>> }
  | { tipo: 'carga'; currency: string; counts: BillCounts; serials: SerialsByDenomination };

/** The key a leaving bill's typed serial is kept under. */
export const payoutSerialKey = (bill: PickedBill, index: number): string => bill.fromBillId ?? `sin-registro-${index}`;

/**
 * The payout's bills that leave without a serial on record, numbered per value in order;
 * positions do not move while the cashier types them in.
 */
export function payoutBillsWithoutSerial(salen: readonly PickedBill[]): MissingSerial[] {
  const seen = new Map<number, number>();
  return salen.flatMap((bill, index) => {
    if (trimmedOrNull(bill.serial)) return [];
    const position = (seen.get(bill.denomination) ?? 0) + 1;
    seen.set(bill.denomination, position);
    return [{ key: payoutSerialKey(bill, index), denomination: bill.denomination, position }];
  });
}

/** The leaving bills with the serials typed for them filled in. */
export function withTypedSerials(salen: readonly PickedBill[], escritos: Readonly<Record<string, string | undefined>>): PickedBill[] {
  return salen.map((bill, index) => (trimmedOrNull(bill.serial) ? bill : { ...bill, serial: trimmedOrNull(escritos[payoutSerialKey(bill, index)]) }));
}

export function missingSerials(check: SerialCheck): MissingSerial[] {
  if (check.tipo === 'bolivares') return [];
  if (check.tipo === 'retiro') return payoutBillsWithoutSerial(check.salen).filter((m) => !trimmedOrNull(check.escritos[m.key]));
  return denomsFor(check.currency).flatMap((denomination) =>
    Array.from({ length: countOf(check.counts, denomination) }, (_, i) => i)
      .filter((i) => !trimmedOrNull(check.serials[denomination]?.[i]))
      .map((i) => ({ key: `${denomination}-${i + 1}`, denomination, position: i + 1 })),
  );
}

const SHOWN_MISSING = 5;

export function missingSerialsMessage(missing: readonly MissingSerial[], currency = 'USD'): string | null {
  const symbol = currencySymbol(currency);
  const [first] = missing;
  if (!first) return null;
  if (missing.length === 1) return `Falta el serial del billete ${symbol}${first.denomination} n.º ${first.position}.`;
  const named = missing.slice(0, SHOWN_MISSING).map((m) => `${symbol}${m.denomination} n.º ${m.position}`).join(', ');
  const beyond = missing.length - SHOWN_MISSING;
  return `Faltan ${missing.length} seriales: ${named}${beyond > 0 ? ` y ${beyond} más` : ''}.`;
}
