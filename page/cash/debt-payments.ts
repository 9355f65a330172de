// A customer's debt paid at the counter: its balance (the server's, corrected by what this
// till has not uploaded), the dollars each payment applies, and each payment recorded on
// the back end or, when it cannot be reached, in the drawer's ledger and the queue under
// its client UUID. The same UUID is the live post's Idempotency-Key: a post whose answer
// was lost and then queued pays the debt once.
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import { settleChargeForReceivable } from '../local-db/card-journal';
import { findLocalCustomerById } from '../local-db/customers';
import { anotarEnLaGaveta } from '../local-db/drawer';
import { aperturaSinSubir, enqueuePendingCashOp, resolveSessionId } from '../local-db/shifts';
import { sumUnsyncedCreditUsd, sumUnsyncedReceivablePaymentsUsd } from '../local-db/unsynced-figures';
import { formatRif, formatUsd } from '../model/formats';
import { bsToUsd, roundCents, roundUsd4, usdToBs } from '../model/money';
import type { PaymentCoverage } from '../payments/igtf-coverage';
import type { Payment } from '../payments/payment';
import { billsFromSale } from './bill-rows';
import { recordBillsAndUpload } from './bill-journal';
import { localShiftOf } from './shift-operations';

export interface DebtBalance {
  balanceBs: number;
  balanceUsd: number;
  exchangeRate: number;
  /** Local corrections or local data were used. */
  offline: boolean;
}

const num = z.coerce.number().catch(0);
const balanceAnswer = z.object({ balanceUsd: num, balanceBs: num.optional(), exchangeRate: num.optional() });

export async function customerDebtBalance(customerId: string): Promise<DebtBalance> {
  const [credit, paid] = await Promise.all([
    sumUnsyncedCreditUsd(customerId).catch(() => 0),
    sumUnsyncedReceivablePaymentsUsd(customerId).catch(() => 0),
  ]);
  const correction = roundUsd4(credit - paid);
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.accountsReceivable.balance(customerId));
    const server = balanceAnswer.parse(data);
    return {
      balanceUsd: Math.max(0, roundCents(server.balanceUsd + correction)),
      balanceBs: server.balanceBs ?? 0,
      exchangeRate: server.exchangeRate ?? 0,
      offline: correction !== 0,
    };
  } catch (failure) {
    if (!isRetryableBackendError(failure)) throw failure;
    const local = await findLocalCustomerById(customerId);
    return { balanceUsd: Math.max(0, roundCents((local?.outstanding_balance_usd ?? 0) + correction)), balanceBs: 0, exchangeRate: 0, offline: true };
  }
}

/** Tolerance of a typed amount above the debt. */
export const ABOVE_DEBT_TOLERANCE = 0.001;

export const amountAboveDebt = (amountUsd: number, debtUsd: number): boolean => amountUsd > debtUsd + ABOVE_DEBT_TOLERANCE;

/** The amount typed ("," read as "."); NaN when it is no number. */
export const typedAmount = (text: string): number => (text.trim() === '' ? NaN : Number(text.trim().replace(',', '.')));

/**
 * The payment's document in bolivars: the server's bolivar balance when the amount pays the
 * whole debt read online at today's rate, else the amount at the rate; 0 when invalid.
 */
export function debtDocumentBs(amountUsd: number, debtUsd: number, rate: number, balance: DebtBalance | null): number {
  if (!(amountUsd > 0) || amountAboveDebt(amountUsd, debtUsd) || !(rate > 0)) return 0;
  const whole = Math.round(amountUsd * 100) >= Math.round(debtUsd * 100);
  if (whole && balance && !balance.offline && balance.balanceBs > 0 && balance.exchangeRate > 0 && balance.exchangeRate.toFixed(8) === rate.toFixed(8)) {
    return balance.balanceBs;
  }
  return usdToBs(amountUsd, rate);
}

export interface PortionInput {
  payment: Pick<Payment, 'amountUSD' | 'isFx'>;
  cash: boolean;
  /** The payment's share of the document, and its IGTF, in bolivars. */
  shareBs: number;
  igtfBs: number;
  /** The payment's own bolivars. */
  paymentBs: number;
  rate: number;
  debtLeftUsd: number;
}

/** The dollars one payment applies to the debt, and its IGTF in dollars. */
export function debtPaymentPortion(p: PortionInput): { appliedUsd: number; igtfUsd: number } {
  const igtfUsd = p.igtfBs > 0 && p.rate > 0 ? bsToUsd(p.igtfBs, p.rate) : 0;
  if (p.payment.isFx && !p.cash) return { appliedUsd: roundUsd4(p.payment.amountUSD - igtfUsd), igtfUsd };
  const own = !(p.igtfBs > 0) && Math.abs(p.shareBs - p.paymentBs) <= 0.005;
  const dollars = own ? p.payment.amountUSD : p.rate > 0 ? p.shareBs / p.rate : 0;
  return { appliedUsd: roundUsd4(Math.min(dollars, p.debtLeftUsd)), igtfUsd };
}

export interface DebtPaymentRequest {
  clientUuid?: string;
  amountBs: number;
  amountUsd: number;
  branchId: string;
  cardType?: string | null;
  cashierUserId: string | null;
  /** The local shift; the server's id goes up. */
  cashSessionId: string;
  customerId: string;
  exchangeRate: number;
  igtfRate?: number;
  paymentMethod: string;
  enDivisa: boolean;
  paymentValidationId?: string | null;
  posTerminalCode?: string | null;
  referenceNumber?: string | null;
  batchNumber?: string;
  cardLast4?: string;
  recibidoUsd?: number;
  vueltoBs?: number;
}

const igtfOfAnswer = z.object({ tasa: num, baseBs: num, igtfBs: num, igtfUsd: num }).nullish().catch(null);

export const perceptionReceiptSchema = z.looseObject({
  numero: z.union([z.string(), z.number()]).transform(String),
  fecha: z.string().nullish(),
  hora: z.string().nullish(),
  agente: z.object({ razonSocial: z.string().nullish(), rif: z.string().nullish() }).nullish(),
  cliente: z.object({ nombre: z.string().nullish(), rif: z.string().nullish() }).nullish(),
  facturas: z.array(z.object({
    numero: z.union([z.string(), z.number()]).transform(String),
    fechaDeEmision: z.string().nullish(),
    numeroDeControl: z.string().nullish(),
    maquinaFiscal: z.string().nullish(),
    baseBs: num,
    igtfBs: num,
  })).catch([]),
  medioDePago: z.string().nullish(),
  referencia: z.string().nullish(),
  tasaDeCambio: num,
  alicuota: num,
  baseBs: num,
  igtfBs: num,
  igtfUsd: num,
  cajero: z.string().nullish(),
  anulado: z.object({ motivo: z.string().nullish() }).nullish(),
});
export type PerceptionReceipt = z.infer<typeof perceptionReceiptSchema>;

const paymentAnswer = z.object({
  appliedUsd: num,
  appliedBs: num,
  exchangeRate: num,
  fxDiffBs: num.optional().default(0),
  fxNoteIds: z.array(z.union([z.string(), z.number()]).transform(String)).catch([]).default([]),
  igtf: igtfOfAnswer,
  remainingBalanceUsd: num,
  remainingBalanceBs: num,
  totalCobradoBs: num.optional(),
  totalCobradoUsd: num.optional(),
  comprobanteIgtf: perceptionReceiptSchema.nullish().catch(null),
});

export type DebtPaymentAnswer = z.infer<typeof paymentAnswer> & { offline?: boolean; clientUuid: string };

export interface DebtPaymentInput {
  request: DebtPaymentRequest;
  /** The IGTF the payment is expected to carry; local only. */
  igtfBs?: number;
  igtfUsd?: number;
}

const CASH_LEDGER = 'receivable_payment';

/** The change of a foreign cash payment, as a negative bolivar entry of the drawer. */
export async function recordDebtPaymentChange(sessionId: string, clientUuid: string, vueltoBs: number | undefined, rate: number): Promise<void> {
  const change = roundCents(vueltoBs ?? 0);
  if (!(change > 0) || !(rate > 0)) return;
  await anotarEnLaGaveta(sessionId, {
    id: `${clientUuid}:vuelto`, kind: CASH_LEDGER, paymentMethod: 'EFECTIVO_BS', amountBs: -change, amountUsd: -roundUsd4(change / rate),
  });
}

const quietly = async (what: string, write: () => Promise<unknown>) => {
  try {
    await write();
  } catch (failure) {
    console.warn('[abono]', `${what}:`, failure instanceof Error ? failure.message : failure);
  }
};

/** Records one debt payment: on the back end, else in the drawer's ledger and the queue. */
export async function receivablePaymentMutation(input: DebtPaymentInput): Promise<DebtPaymentAnswer> {
  const req = input.request;
  const clientUuid = req.clientUuid ?? crypto.randomUUID();
  const countsInLedger = req.paymentMethod !== 'CREDITO_FAVOR';
  const clientCreatedAt = new Date().toISOString();
  const igtfBs = input.igtfBs ?? 0;
  const igtfUsd = input.igtfUsd ?? 0;
  const { clientUuid: _ignored, ...fields } = req;
  const body = { ...fields, clientUuid, clientCreatedAt };

  if (!(await aperturaSinSubir(req.cashSessionId).catch(() => false))) {
    try {
      const cashSessionId = (await resolveSessionId(req.cashSessionId)) ?? req.cashSessionId;
      const { data } = await apiClient.post<unknown>(
        API_ENDPOINTS.accountsReceivable.posPayment,
        { ...body, cashSessionId, enLinea: true },
        idempotent(clientUuid),
      );
      const answer = paymentAnswer.parse(data);
      if (countsInLedger && answer.appliedUsd > 0) {
        await quietly('no se anotó en la gaveta', async () => {
          await anotarEnLaGaveta(req.cashSessionId, {
            id: clientUuid, kind: CASH_LEDGER, paymentMethod: req.paymentMethod,
            amountBs: req.enDivisa ? 0 : roundCents((answer.totalCobradoBs ?? answer.appliedBs) + (req.vueltoBs ?? 0)),
            amountUsd: req.recibidoUsd ?? answer.totalCobradoUsd ?? answer.appliedUsd,
            cardType: req.cardType ?? null, posTerminalCode: req.posTerminalCode ?? null,
          });
          await recordDebtPaymentChange(req.cashSessionId, clientUuid, req.vueltoBs, req.exchangeRate);
        });
      }
      return { ...answer, clientUuid };
    } catch (failure) {
      if (!isRetryableBackendError(failure)) throw failure;
    }
  }

  const [balance, shift] = await Promise.all([customerDebtBalance(req.customerId).catch(() => null), localShiftOf(req.cashSessionId)]);
  if (!shift) throw new Error('No hay sesión de caja abierta.');
  const bolivars = req.amountBs > 0 ? req.amountBs : roundCents(req.amountUsd * req.exchangeRate);
  if (countsInLedger) {
    await anotarEnLaGaveta(req.cashSessionId, {
      id: clientUuid, kind: CASH_LEDGER, paymentMethod: req.paymentMethod,
      amountBs: req.enDivisa ? 0 : roundCents(bolivars + igtfBs + (req.vueltoBs ?? 0)),
      amountUsd: req.recibidoUsd ?? roundUsd4(req.amountUsd + igtfUsd),
      cardType: req.cardType ?? null, posTerminalCode: req.posTerminalCode ?? null,
    });
    await recordDebtPaymentChange(req.cashSessionId, clientUuid, req.vueltoBs, req.exchangeRate);
  }
  await enqueuePendingCashOp({
    clientUuid, opType: CASH_LEDGER, terminalId: shift.terminal_id, branchId: req.branchId, payload: body, localSessionId: req.cashSessionId,
  });
  return {
    clientUuid,
    appliedBs: req.amountBs ?? 0,
    appliedUsd: req.amountUsd,
    exchangeRate: req.exchangeRate,
    fxDiffBs: 0,
    fxNoteIds: [],
    igtf: igtfBs > 0 ? { tasa: req.igtfRate ?? 0, baseBs: bolivars, igtfBs, igtfUsd } : null,
    offline: true,
    remainingBalanceUsd: Math.max(0, roundUsd4((balance?.balanceUsd ?? 0) - req.amountUsd)),
    remainingBalanceBs: 0,
    comprobanteIgtf: null,
  };
}

export interface DebtCustomer {
  id: string;
  /** "V-12345678" */
  document: string;
  name: string;
}

export interface DebtRegistration {
  customer: DebtCustomer;
  payments: readonly Payment[];
  coverage: PaymentCoverage;
  rate: number;
  igtf: { charges: boolean; rate: number };
  debtUsd: number;
  cashSessionId: string;
  branchId: string;
  terminalId: string | null;
  cashierUserId: string | null;
  /** Cash methods (they may give change). */
  isCash: (method: string) => boolean;
}

export interface RegisteredDebtPayment {
  payment: Payment;
  answer: DebtPaymentAnswer;
  appliedUsd: number;
  igtfBs: number;
  igtfUsd: number;
  vueltoBs: number;
}

export interface DebtRegistrationResult {
  registered: RegisteredDebtPayment[];
  /** The stop's text, when a payment could not be registered. */
  stop: string | null;
  /** Exchange differences the server answered, with the fiscal notes generated. */
  fxDifferences: { amountBs: number; noteIds: string[] }[];
}

const paymentBsOf = (p: Payment, rate: number) =>
  p.isFx ? usdToBs(p.amountUSD, rate) : roundCents(p.terminalChargeBs ?? p.enteredBs ?? p.amountUSD * rate);

/** Registers each payment in order; the first that fails stops the rest, and those before it stand. */
export async function registerDebtPayments(r: DebtRegistration): Promise<DebtRegistrationResult> {
  const result: DebtRegistrationResult = { registered: [], stop: null, fxDifferences: [] };
  let debtLeft = r.debtUsd;
  for (const [i, payment] of r.payments.entries()) {
    const share = r.coverage.porciones[i];
    if (!share || !(share.documentoBs > 0)) {
      result.stop = `el pago con ${payment.methodLabel} no cubre nada del abono. Quítelo.`;
      break;
    }
    const cash = r.isCash(payment.method);
    const { appliedUsd, igtfUsd } = debtPaymentPortion({
      payment, cash, shareBs: share.documentoBs, igtfBs: share.igtfBs, paymentBs: paymentBsOf(payment, r.rate), rate: r.rate, debtLeftUsd: debtLeft,
    });
    const withBills = payment.isFx && (payment.bills ?? []).length > 0;
    const request: DebtPaymentRequest = {
      amountBs: share.documentoBs,
      amountUsd: appliedUsd,
      branchId: r.branchId,
      cardType: payment.cardType ?? null,
      cashierUserId: r.cashierUserId,
      cashSessionId: r.cashSessionId,
      customerId: r.customer.id,
      exchangeRate: r.rate,
      paymentMethod: payment.method,
      enDivisa: payment.isFx,
      paymentValidationId: payment.paymentValidationId ?? null,
      posTerminalCode: payment.posTerminalCode ?? null,
      referenceNumber: payment.referenceNumber ?? null,
      ...(payment.batchNumber ? { batchNumber: payment.batchNumber } : {}),
      ...(payment.cardLast4 ? { cardLast4: payment.cardLast4 } : {}),
      ...(share.igtfBs > 0 ? { igtfRate: r.igtf.rate } : {}),
      ...(withBills ? { recibidoUsd: roundUsd4(payment.amountUSD), ...(share.vueltoBs > 0 ? { vueltoBs: share.vueltoBs } : {}) } : {}),
    };
    let answer: DebtPaymentAnswer;
    try {
      answer = await receivablePaymentMutation({ request, ...(share.igtfBs > 0 ? { igtfBs: share.igtfBs, igtfUsd } : {}) });
    } catch (failure) {
      result.stop = `el pago con ${payment.methodLabel}: ${failure instanceof Error ? failure.message : String(failure)}`;
      break;
    }
    debtLeft = roundUsd4(debtLeft - answer.appliedUsd);
    result.registered.push({ payment, answer, appliedUsd: answer.appliedUsd, igtfBs: share.igtfBs, igtfUsd, vueltoBs: withBills ? share.vueltoBs : 0 });
    if (payment.terminalChargeId) {
      const chargeId = payment.terminalChargeId;
      await quietly('no se marcó el cobro de la tarjeta', () =>
        settleChargeForReceivable(chargeId, `${formatRif(r.customer.document)} · abono ${formatUsd(answer.appliedUsd)}`));
    }
    if (payment.bills?.length) {
      const rows = billsFromSale(payment.bills, {
        cashSessionId: r.cashSessionId, clientUuid: answer.clientUuid, currency: payment.method === 'EFECTIVO_EUR' ? 'EUR' : 'USD',
        customerDoc: r.customer.document, customerName: r.customer.name, terminalId: r.terminalId,
      }).map((row) => ({ ...row, notes: 'Abono a deuda', reason: 'debt_payment' }));
      await recordBillsAndUpload(rows, 'del abono');
    }
    if (Math.abs(answer.fxDiffBs) >= 0.01) result.fxDifferences.push({ amountBs: answer.fxDiffBs, noteIds: answer.fxNoteIds });
  }
  return result;
}
