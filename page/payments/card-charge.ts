// Card charges and voids on the till's pin pad, journal first: the row is written before
// the request leaves and settled by the answer, so no charge the bank may have made goes
// unrecorded. Vouchers print on the receipt printer. No React here; nothing rejects.
import {
  beginTerminalCharge, hasChargeInFlight, markTerminalChargeVoided, resolveTerminalCharge, settleTerminalCharges,
} from '../local-db/card-journal';
import { findProvider } from '../providers/registry';
import type { AccountType, CardPaymentProvider, CardType, TerminalResult } from '../providers/types';
import { printVoucherText } from '../receipts/print';
import type { PrintResult } from '../receipts/send';

/** Finds a provider module by its key; null for none. The registry's by default; tests hand in their own. */
export type FindProvider = (key: string | null | undefined) => CardPaymentProvider | null;

export interface TerminalChargeRequest {
  provider: string;
  amountBs: number;
  cardType: CardType;
  /** "TDD" or "TDC" from the payment flow, "MENU_PUNTO_VENTA" from the provider's menu. */
  methodCode: string | null;
  /** The sale's number as the agent records it. */
  invoiceNumber: string;
  accountType?: AccountType;
  customerDoc: string;
}

export interface TerminalChargeResult {
  /** The journal row's id. */
  chargeId: string;
  result: TerminalResult;
  /** The receipt printer's record for the voucher; null when none was printed. */
  voucherPrinted: PrintResult | null;
}

export interface VoidChargeRequest {
  chargeId: string;
  provider: string;
  amountBs: number;
  cardType: CardType;
  reference: string;
  /** Voided for a return not registered yet: the row stays listed until it is. */
  awaitingReturn?: boolean;
}

export const CHARGE_NOT_JOURNALED =
  'No se pudieron guardar los datos en esta caja: el cobro no se envió al punto de venta y no se le cobró nada al cliente. Intente de nuevo; si se repite, cierre el POS y vuelva a abrirlo.';

export const CHARGE_IN_FLIGHT =
  'Esta venta tiene un cobro con tarjeta que quedó sin respuesta del punto de venta y pudo haberse cobrado: no se envía otro. Verifique en el pinpad si se procesó y resuélvalo en «Cobros con tarjeta sin respaldo»; después se puede cobrar de nuevo.';

export const noProviderText = (key: string) => `No hay ningún punto de venta "${key}" instalado en este equipo.`;
export const noVoidText = (key: string) => `El punto de venta "${key}" no permite anular desde el sistema.`;
export const notSupportedText = (key: string, operation: string) => `El punto de venta "${key}" no permite ${operation} desde el sistema.`;

const badRequest = (message: string, raw: unknown): TerminalResult => ({ approved: false, outcome: 'bad_request', message, raw });

/** Answered by a batch operation the provider does not offer. */
export const notSupportedResult = (key: string, operation: string): TerminalResult => badRequest(notSupportedText(key, operation), key);

const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** "approved" when approved; "in_flight" when nobody knows (the bank may have charged); else "failed". */
export function chargeStatusOf(result: Pick<TerminalResult, 'approved' | 'outcome'>): 'approved' | 'in_flight' | 'failed' {
  if (result.approved) return 'approved';
  return result.outcome === 'unknown' ? 'in_flight' : 'failed';
}

/** The nature the card imposed, from the agent's transaction type; null when it does not say. */
export function cardTypeFromTxType(result: { txType?: string | null }): CardType | null {
  const type = (result.txType ?? '').toLowerCase();
  if (type.includes('credit')) return 'credito';
  if (type.includes('debit')) return 'debito';
  return null;
}

/** A void's card type: the nature the card imposed when the answer said it, else what the cashier chose. */
export function voidCardType(row: { tx_type: string | null; card_type: string }): CardType {
  return cardTypeFromTxType({ txType: row.tx_type }) ?? (row.card_type.toLowerCase().includes('cred') ? 'credito' : 'debito');
}

/** Prints the result's voucher; null when there is none to print. */
export async function printTerminalVoucher(result: Pick<TerminalResult, 'voucher'>, title?: string): Promise<PrintResult | null> {
  const voucher = result.voucher;
  if (!voucher || voucher.trim() === '') return null;
  try {
    return await printVoucherText(voucher, title ? { title } : {});
  } catch (error) {
    return { success: false, message: errorText(error) };
  }
}

/**
 * Journal row, then the provider's sale, then the row settled by the answer. A row that
 * cannot be written stops the charge before anything is sent: a charge without its row
 * could not be found again if the answer were lost. Nor is a sale charged again while an
 * earlier charge of it has no answer. A failed update after the answer is only logged,
 * so the answer still reaches the cashier.
 */
export async function chargeWithTerminal(request: TerminalChargeRequest, find: FindProvider = findProvider): Promise<TerminalChargeResult> {
  const chargeId = crypto.randomUUID();
  const provider = find(request.provider);
  if (!provider) return { chargeId, result: badRequest(noProviderText(request.provider), request.provider), voucherPrinted: null };

  try {
    // An agent may charge a repeated number again: while an earlier charge of this sale
    // has no answer, a second one could take the customer's money twice.
    if (request.invoiceNumber && (await hasChargeInFlight(request.invoiceNumber))) {
      console.warn('[cobros] cobro no enviado: la venta', request.invoiceNumber, 'tiene un cobro sin respuesta sin resolver');
      return { chargeId, result: badRequest(CHARGE_IN_FLIGHT, request.invoiceNumber), voucherPrinted: null };
    }
    await beginTerminalCharge({
      id: chargeId, clientUuid: null, provisionalNumber: request.invoiceNumber, provider: provider.key,
      methodCode: request.methodCode, cardType: request.cardType, amountBs: request.amountBs,
    });
  } catch (error) {
    console.error('[cobros] no se pudo anotar el cobro antes de enviarlo; no se envió:', errorText(error));
    return { chargeId, result: badRequest(CHARGE_NOT_JOURNALED, { error: errorText(error) }), voucherPrinted: null };
  }

  const result = await saleOf(provider, request);
  try {
    await resolveTerminalCharge({
      id: chargeId, status: chargeStatusOf(result), outcome: result.outcome, reference: result.reference, authCode: result.authCode,
      batch: result.batch, cardLast4: result.cardLast4, cardBrand: result.cardBrand, cardBank: result.cardBank,
      acquirerBank: result.acquirerBank, txType: result.txType, message: result.message,
      voucher: result.voucher, raw: result.raw,
    });
  } catch (error) {
    console.error('[cobros] no se pudo anotar la respuesta del cobro', chargeId, ':', errorText(error));
  }
  const voucherPrinted = result.approved ? await printTerminalVoucher(result) : null;
  return { chargeId, result, voucherPrinted };
}

/** The provider's sale; a provider that breaks its promise and throws reads as no answer. */
async function saleOf(provider: CardPaymentProvider, request: TerminalChargeRequest): Promise<TerminalResult> {
  try {
    return await provider.sale({
      amountBs: request.amountBs, cardType: request.cardType, customerDoc: request.customerDoc,
      accountType: request.accountType ?? 'corriente', invoiceNumber: request.invoiceNumber,
    });
  } catch (error) {
    return { approved: false, outcome: 'unknown', message: `El punto de venta no informó el resultado del cobro. ${errorText(error)}`, raw: { error: errorText(error) } };
  }
}

/** Voids on the terminal; an approved void marks the row (and, for a return, keeps it listed) and prints "ANULACION". */
export async function voidTerminalCharge(request: VoidChargeRequest, find: FindProvider = findProvider): Promise<TerminalResult> {
  const provider = find(request.provider);
  if (!provider?.voidSale) return badRequest(noVoidText(request.provider), request.provider);
  let result: TerminalResult;
  try {
    result = await provider.voidSale({ amountBs: request.amountBs, cardType: request.cardType, reference: request.reference });
  } catch (error) {
    return { approved: false, outcome: 'unknown', message: `El punto de venta no informó el resultado de la anulación. ${errorText(error)}`, raw: { error: errorText(error) } };
  }
  if (result.approved) {
    try {
      await markTerminalChargeVoided(request.chargeId, request.awaitingReturn ?? false);
    } catch (error) {
      console.error('[cobros] no se pudo anotar la anulación del cobro', request.chargeId, ':', errorText(error));
    }
    await printTerminalVoucher(result, 'ANULACION');
  }
  return result;
}

/** Asks the terminal to print its last voucher again, and prints it here with "REIMPRESION". */
export async function reprintLastVoucher(key: string, find: FindProvider = findProvider): Promise<TerminalResult> {
  const provider = find(key);
  if (!provider?.reprint) return notSupportedResult(key, 'reimprimir el comprobante');
  const result = await provider.reprint();
  if (result.approved) await printTerminalVoucher(result, 'REIMPRESION');
  return result;
}

/** After a sale is posted: its charged card payments are backed by it from now on. */
export async function settleChargedPayments(clientUuid: string, payments: readonly { terminalChargeId?: string | null }[]): Promise<void> {
  await settleTerminalCharges(payments.flatMap((p) => (p.terminalChargeId ? [p.terminalChargeId] : [])), clientUuid);
}
