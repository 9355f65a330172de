// The sale's documents as the checkout builds them: the emission request from the cart, the
// one document of a recovered sale, the contingency invoice, and what the emission's outcome
// means for the sale. Pure.
import { discountCommentLine } from '../fiscal/commands';
import { formatContingencyNumber, formatControlNumber } from '../fiscal/contingency';
import type { RecoveredSaleItem } from '../fiscal/methods/emission-recovery';
import type { EmissionOutcome, EmissionRequest, EmittedDocument } from '../fiscal/methods/types';
import { allocateBsToPayments } from '../payments/payment-shares';
import type { Payment } from '../payments/payment';
import type { CartCustomer, CartLine } from './cart-state';
import type { CartTotals } from './cart-totals';
import type { ContingencyResult } from './contingency-invoice-dialog';

/** What the emission and the payload read of a payment method. */
export interface CheckoutMethodFacts {
  code: string;
  kind?: string | null;
  currency?: string | null;
  isFx: boolean;
  fiscalMedium?: number | null;
}

/** The types a sale's number is taken from. */
const NUMBERING_TYPES = new Set(['hka_fiscal', 'factura_contingencia', 'factura_termica']);

/** Each payment's bolivars: the document's bolivars spread over the payments. */
export const paymentBs = (payments: readonly Payment[], totals: CartTotals, rate: number, roundingBs = 0): number[] =>
  allocateBsToPayments(payments, totals.totalBs, rate, roundingBs);

export interface EmissionInput {
  clientUuid: string;
  provisionalNumber: string;
  lines: readonly CartLine[];
  payments: readonly Payment[];
  methods: readonly CheckoutMethodFacts[];
  customer: (CartCustomer & { email?: string | null; address?: string | null }) | null;
  totals: CartTotals;
  rate: number;
  roundingBs?: number;
  terminalCode: string | null;
  terminalId: string | null;
}

export function buildEmissionRequest(s: EmissionInput): EmissionRequest {
  const bs = paymentBs(s.payments, s.totals, s.rate, s.roundingBs);
  const fxPaidUsd = s.payments.filter((p) => p.isFx).reduce((sum, p) => sum + p.amountUSD, 0);
  const bsPaidUsd = s.payments.filter((p) => !p.isFx).reduce((sum, p) => sum + p.amountUSD, 0);
  return {
    clientUuid: s.clientUuid,
    lines: s.lines.filter((l) => l.quantity > 0).map((l) => ({
      name: l.name,
      shortName: l.shortName,
      unitPrice: l.unitPrice,
      discount: l.discount,
      discountLabel: discountCommentLine({ discount: l.discount, manualDiscount: l.manualDiscount ?? null, promotionName: l.promoName ?? null }),
      quantity: l.quantity,
      vatRate: l.vatRate,
    })),
    exchangeRateUsdBs: s.rate,
    tasaDePreciosUsdBs: s.totals.tasaDePrecios,
    customer: s.customer
      ? { doc: s.customer.doc, name: s.customer.name, email: s.customer.email ?? null, address: s.customer.address ?? null }
      : { doc: '', name: '' },
    fxPaidUsd,
    bsPaidUsd,
    igtfBs: s.totals.igtfBs,
    igtfBaseBs: s.totals.igtfBaseBs,
    igtfRate: s.totals.igtfRate,
    documentNumber: s.provisionalNumber,
    terminalCode: s.terminalCode,
    terminalId: s.terminalId,
    payments: s.payments.map((p, i) => {
      const method = s.methods.find((m) => m.code === p.method);
      return {
        method: p.method,
        amountUsd: p.amountUSD,
        amountBs: bs[i] ?? 0,
        kind: method?.kind ?? null,
        currency: method?.currency ?? null,
        isFx: p.isFx,
        fiscalMedium: method?.fiscalMedium ?? null,
      };
    }),
  };
}

/** A recovered sale posts the one document that already printed. */
export function recoveredDocument(item: RecoveredSaleItem): EmittedDocument {
  return {
    documentNumber: item.fiscalNumber,
    documentType: item.documentType || 'hka_fiscal',
    emittedAt: item.emittedAt,
    methodKey: item.methodKey || 'hka_fiscal',
    ...(item.original ? { rawResponse: { reimpresion: item.original } } : {}),
    status: 'emitted',
  };
}

export function primaryNumberOf(outcome: EmissionOutcome): string | null {
  const doc = outcome.emittedDocuments.find((d) => NUMBERING_TYPES.has(d.documentType) && d.documentNumber);
  return doc?.documentNumber ?? null;
}

/** The fiscal printer certainly printed nothing: no number came back and its failure is not marked uncertain. */
export function fiscalCertainlyFailed(outcome: EmissionOutcome): boolean {
  return primaryNumberOf(outcome) === null && outcome.failures.some((f) => f.methodKey === 'hka_fiscal' && !f.incierto);
}

export function contingencyDocument(form: ContingencyResult): EmittedDocument {
  return {
    methodKey: 'contingencia',
    documentType: 'factura_contingencia',
    documentNumber: formatContingencyNumber(form.series, form.number),
    controlNumber: formatControlNumber(form.controlPrefix, form.control),
    status: 'emitted',
    emittedAt: form.emittedAt,
    rawResponse: { series: form.series, number: form.number, control: form.control, reason: form.reason, machineRegistration: form.machineRegistration },
  };
}

export const emissionFailureText = (label: string, message: string) =>
  `No se emitió ${label}: ${message}. La venta se completó; reinténtelo desde pendientes.`;
