// A deposit or payout from the dialog to the books: its voucher number, the movement
// (live or queued), for dollars the bills that enter or leave the drawer, and the slip
// it leaves. Writing the bills never fails the movement: it is already registered by then.
import { siguienteNumeroDeMovimiento } from '../local-db/counters';
import type { CashBillRow } from '../local-db/drawer';
import { findLocalTerminal } from '../local-db/till-store';
import { billsFromCounts, billsFromPayout, withTypedSerials, type PickedBill, type SerialsByDenomination } from './bill-rows';
import { recordBillsAndUpload } from './bill-journal';
import type { BillCounts } from './denominations';
import type { ReportSlip } from '../receipts/slips';
import { movementAmounts, type MovementCurrency, type MovementType } from './movement-rules';
import { cashMovementSlip } from './movement-slip';
import { localShiftOf, registerCashMovement, SIN_SESION_ABIERTA } from './shift-operations';

export interface MovementForm {
  sessionId: string;
  cashierUserId: string;
  type: MovementType;
  currency: MovementCurrency;
  /** Bolivars typed, or the dollars the counted bills add up to. */
  amount: number;
  rate: number;
  reason: string;
  /** Dollars in (deposit): counts and serials. */
  counts?: BillCounts;
  serials?: SerialsByDenomination;
  /** Dollars out (payout): the bills picked and the serials typed for those without one. */
  salen?: readonly PickedBill[];
  escritos?: Readonly<Record<string, string | undefined>>;
}

export interface RegisteredMovement {
  online: boolean;
  numero: string;
  /** The paper for the receipt printer; the caller prints it. */
  slip: ReportSlip;
}

export async function registrarMovimientoDeEfectivo(form: MovementForm): Promise<RegisteredMovement> {
  const shift = await localShiftOf(form.sessionId);
  if (!shift) throw new Error(SIN_SESION_ABIERTA);
  const terminal = await findLocalTerminal(shift.terminal_id);
  const numero = await siguienteNumeroDeMovimiento(form.type, terminal?.code ?? null);
  const clientUuid = crypto.randomUUID();
  const { online } = await registerCashMovement({
    sessionId: form.sessionId, clientUuid,
    request: {
      type: form.type, paymentMethod: form.currency === 'usd' ? 'EFECTIVO_USD' : 'EFECTIVO_BS',
      ...movementAmounts(form.type, form.currency, form.amount, form.rate),
      ...(form.currency === 'bs' ? { exchangeRateUsed: form.rate } : {}),
      notes: form.reason.trim(), cashierUserId: form.cashierUserId, numero, clientCreatedAt: new Date().toISOString(),
    },
  });
  let rows: CashBillRow[] = [];
  if (form.currency === 'usd') {
    rows = form.type === 'deposit'
      ? billsFromCounts('USD', form.counts ?? {}, form.sessionId, { reason: 'movement', notes: form.reason.trim(), clientUuid, terminalId: shift.terminal_id }, form.serials)
      : billsFromPayout(withTypedSerials(form.salen ?? [], form.escritos ?? {}), {
        cashSessionId: form.sessionId, clientUuid, currency: 'USD', terminalId: shift.terminal_id,
      }, 'movement');
    await recordBillsAndUpload(rows, `del movimiento ${numero}`);
  }
  const slip = cashMovementSlip({
    type: form.type, currency: form.currency, numero, terminal: terminal && { code: terminal.code, name: terminal.name },
    at: new Date(), reason: form.reason, amount: form.amount, bills: rows,
  });
  return { online, numero, slip };
}
