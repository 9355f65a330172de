// The sale branch of the checkout, from F2 to the finished ticket, in its fixed order: the
// stops, the unconfirmed documents, the document choice, the change by mobile payment, the
// emission (or a contingency form), the debt slip, the posting and the bookkeeping after it.
// Nothing is posted before the document step, and nothing prints twice for one sale. The
// screen's parts (dialogs, toasts, the cart, the posting) come in as ports.
import { recordBillsAndUpload } from '../cash/bill-journal';
import { billsFromPayout, billsFromSale, pickDrawerBills, type DrawerBill } from '../cash/bill-rows';
import { markEmissionDone } from '../local-db/emission-journal';
import { registrarUsoLocalDeCotizacion } from '../local-db/quotes';
import { pmvpLocalDe } from '../local-db/catalogue';
import { printNonFiscalCopy } from '../fiscal/credit-copy';
import type { DocumentChoice } from '../fiscal/methods/document-choice-dialog';
import type { RecoveredSaleItem } from '../fiscal/methods/emission-recovery';
import { openEmissionRecovery } from '../fiscal/methods/events';
import { emitWithMethod, emptyOutcome } from '../fiscal/methods/journal';
import { listEnabledDocumentMethods } from '../fiscal/methods/registry';
import type { DocumentMethod, EmissionOutcome, EmittedDocument } from '../fiscal/methods/types';
import { reportPrinterFailure, reportPrinterRepaired } from '../fiscal/printer-failure';
import { formatUsd } from '../model/formats';
import { AVISO_SERVIDOR_LENTO, AVISO_SERVIDOR_LENTO_ID } from '../sync/connectivity';
import type { RegisterSaleResult, SaleTicketPayload } from '../model/ticket-payload';
import { printReportSlip } from '../receipts/print';
import { nonFiscalVoucherLabel } from '../receipts/numbers';
import type { CartCustomer, CartLine } from './cart-state';
import type { CartTotals } from './cart-totals';
import { sendChangeOnce, sentChangeNotice, type ChangeByMobileSender, type ChangeMemory, type SentChange } from './checkout-change';
import { creditDebtUsd, creditWithoutPaperText, debtSlip } from './checkout-credit';
import {
  buildEmissionRequest, contingencyDocument, emissionFailureText, fiscalCertainlyFailed, primaryNumberOf, recoveredDocument,
  type CheckoutMethodFacts,
} from './checkout-documents';
import { buildSalePayload, type CheckoutChange } from './checkout-payload';
import { earlyStop, pmvpBreaches, pmvpStop, type CheckoutNotice } from './checkout-stops';
import { decideUnconfirmed, documentPhrase } from './checkout-unconfirmed';
import type { ContingencyResult } from './contingency-invoice-dialog';
import { lotesAEntregar, type LotPlan } from './counter-lots';
import type { SaleIdentity } from './sale-identity';
import type { Payment } from '../payments/payment';

export type PostingAnswer = RegisterSaleResult;

/** The record the finished-ticket dialog shows. */
export interface FinishedTicket {
  id: string;
  /** The sale's client UUID, posted or queued. */
  clientUuid: string;
  ticketNumber: string | null;
  provisionalNumber: string;
  totalUsd: number;
  totalBs: number | null;
  changeUsd: number;
  igtfAmountUsd: number;
  vatAmountUsd: number;
  documentNumber: string | null;
  controlNumber: string | null;
  facturaTermica: boolean;
  lines: { productId: string; name: string; quantity: number }[];
  /** The lots to hand out per product id, planned at checkout; none without a branch or when the plan failed. */
  entregasDeLaCopia?: Record<string, LotPlan>;
  enSegundoPlano?: boolean;
  isPending?: true;
  status?: 'finalized';
  type?: 'sale';
}

export interface CheckoutSale {
  lines: readonly CartLine[];
  customer: CartCustomer | null;
  payments: readonly Payment[];
  totals: CartTotals;
  isPayable: boolean;
  till: {
    terminalId: string | null;
    terminalCode: string | null;
    cashSessionId: string | null;
    branchId: string | null;
    cashierUserId: string | null;
  };
  rate: { value: number; effectiveDate?: string | null; provisional?: boolean } | null;
  methods: readonly CheckoutMethodFacts[];
  change: (CheckoutChange & { restBsExact: number; restUsd: number }) | null;
  online: boolean;
  /** The loaded quote the sale honours, when it does. */
  quote?: { id: string; number: string } | null;
  /** The reservation the sale sells, if any. */
  reservationId?: string | null;
}

export interface CheckoutPorts {
  notify: (notice: CheckoutNotice) => void;
  focusSearch: () => void;
  takeIdentity: () => Promise<SaleIdentity | null>;
  chooseDocument: (methods: readonly DocumentMethod[]) => Promise<DocumentChoice>;
  askContingency: (provisionalNumber: string) => Promise<ContingencyResult | null>;
  /** A sale already posting: the checkout returns silently. */
  postingRunning: () => boolean;
  registerSale: (payload: SaleTicketPayload) => Promise<PostingAnswer>;
  /** Forgets the identity, the change and the loaded quote, and clears the sale. */
  finishSale: () => void;
  onFinished?: (ticket: FinishedTicket) => void;
  /** The drawer's dollar bills, for the serials of the change handed out. */
  drawerBills?: () => Promise<readonly DrawerBill[]>;
  /** The drawer's counts are stale after bills were written. */
  drawerChanged?: () => void;
  changeByMobile?: ChangeByMobileSender | null;
  changeMemory: ChangeMemory;
  settleTerminalCharges?: (clientUuid: string, payments: readonly Payment[]) => Promise<void>;
}


const num = (v: unknown, fallback: number) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? fallback : Number(v));

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The server's field errors, else its message, else the exception's text. */
export function registrationErrorDetail(error: unknown): string {
  const data = (error as { response?: { data?: unknown } } | null)?.response?.data as
    | { errors?: Record<string, unknown>; message?: unknown }
    | undefined;
  if (data?.errors && typeof data.errors === 'object' && Object.keys(data.errors).length) {
    return Object.entries(data.errors).map(([field, value]) => `${field}: ${typeof value === 'object' ? JSON.stringify(value) : String(value)}`).join(' · ');
  }
  if (typeof data?.message === 'string' && data.message) return data.message;
  return error instanceof Error ? error.message : String(error);
}

async function logged(tag: string, step: () => Promise<unknown>): Promise<void> {
  try {
    await step();
  } catch (error) {
    console.error(tag, error instanceof Error ? error.message : error);
  }
}

/**
 * The sale branch. `recovered` is a document that already printed for this sale (from the
 * recovery or a previous attempt): it is posted with it and nothing prints.
 */
export async function runSaleCheckout(sale: CheckoutSale, ports: CheckoutPorts, recovered: RecoveredSaleItem | null = null): Promise<void> {
  const stopNow = earlyStop({
    isPayable: sale.isPayable,
    hasCustomer: sale.customer !== null,
    terminalId: sale.till.terminalId,
    cashSessionId: sale.till.cashSessionId,
    branchId: sale.till.branchId,
    rate: sale.rate?.value ?? null,
  });
  if (stopNow) {
    ports.notify(stopNow);
    if (stopNow.focusSearch) ports.focusSearch();
    return;
  }
  if (ports.postingRunning()) return;
  const rate = sale.rate as NonNullable<CheckoutSale['rate']>;

  if (sale.online && !recovered) {
    const pmvp = await pmvpLocalDe(sale.lines.map((l) => l.productId)).catch(() => new Map<string, number>());
    const breaches = pmvpBreaches(sale.lines, pmvp);
    if (breaches.length) return ports.notify(pmvpStop(breaches));
  }

  // Processing from here: the totals are taken now for the finished ticket.
  const totalUsd = sale.totals.totalUSD;
  const totalBs = sale.totals.totalBs;
  const sold = sale.lines.filter((l) => l.quantity > 0);
  const lotPlan = await plannedLots(sold, sale.till.branchId);

  let identity: SaleIdentity | null = null;
  let inFlight: Awaited<ReturnType<typeof decideUnconfirmed>> | null = null;
  if (!recovered) {
    identity = await ports.takeIdentity().catch(() => null);
    const decision = await decideUnconfirmed(identity, sold.map((l) => ({ name: l.name, quantity: l.quantity, unitPrice: l.unitPrice })));
    if (decision.kind === 'stop') {
      ports.notify(decision.notice);
      openEmissionRecovery();
      return;
    }
    if (decision.kind === 'recovered') {
      recovered = decision.document;
      ports.notify(decision.notice);
    }
    inFlight = decision;
  }
  const clientUuid = recovered?.clientUuid ?? identity?.clientUuid ?? crypto.randomUUID();
  const provisionalNumber = recovered?.provisionalNumber ?? identity?.provisionalNumber ?? '';

  // The document.
  let outcome: EmissionOutcome = emptyOutcome();
  let chosen: DocumentMethod | null = null;
  if (recovered) {
    outcome.emittedDocuments = [recoveredDocument(recovered)];
    outcome.primaryDocumentNumber = recovered.fiscalNumber;
    outcome.primaryMethodKey = recovered.methodKey;
  } else {
    const methods = await listEnabledDocumentMethods();
    if (methods.length) {
      const choice = await ports.chooseDocument(methods);
      if (choice.kind === 'cancelled') return;
      if (choice.kind === 'method') chosen = methods.find((m) => m.key === choice.key) ?? null;
    }
    const unconfirmed = inFlight?.kind === 'go' ? inFlight.inFlight : null;
    if (chosen && unconfirmed && unconfirmed.method_key === chosen.key) {
      ports.notify({
        tone: 'error',
        durationMs: 12_000,
        text: `El ${nonFiscalVoucherLabel()} N° ${unconfirmed.document_number ?? ''} por la ticketera quedó sin confirmar (la caja se cortó mientras imprimía). Resuélvalo antes de emitir otro por la ticketera.`,
      });
      openEmissionRecovery();
      return;
    }
  }

  // The change by mobile payment, before anything prints.
  let sentChange: SentChange | null = null;
  const change = sale.change;
  if (ports.changeByMobile && change && change.restMethod === 'PAGO_MOVIL' && change.restUsd > 0.005) {
    const step = await sendChangeOnce(ports.changeByMobile, ports.changeMemory, change.restBsExact, provisionalNumber, sale.customer?.doc ?? null);
    if (!step.go) return ports.notify(step.notice);
    sentChange = step.sent;
    if (sentChange) ports.notify(sentChangeNotice(sentChange));
  }

  if (chosen) {
    try {
      outcome = await emitWithMethod(chosen.key, buildEmissionRequest({
        clientUuid, provisionalNumber, lines: sold, payments: sale.payments, methods: sale.methods, customer: sale.customer,
        totals: sale.totals, rate: rate.value, roundingBs: change?.roundingBs ?? 0, terminalCode: sale.till.terminalCode,
        terminalId: sale.till.terminalId,
      }));
    } catch (error) {
      console.error('[emission] falló:', error);
      outcome = emptyOutcome();
    }
    for (const failure of outcome.failures) {
      ports.notify({ tone: 'warning', durationMs: 7_000, text: emissionFailureText(failure.label, failure.message) });
    }
    if (chosen.key === 'hka_fiscal' && primaryNumberOf(outcome)) void logged('[impresora-fiscal]', reportPrinterRepaired);
  }
  let documentNumber = primaryNumberOf(outcome);
  let controlNumber: string | null = null;

  if (chosen?.key === 'hka_fiscal' && fiscalCertainlyFailed(outcome)) {
    const form = await ports.askContingency(provisionalNumber);
    if (form) {
      const doc = contingencyDocument(form);
      outcome = { ...outcome, emittedDocuments: [doc] };
      documentNumber = doc.documentNumber ?? null;
      controlNumber = doc.controlNumber ?? null;
      await logged('[checkout]', () => markEmissionDone(clientUuid, documentNumber));
      await logged('[impresora-fiscal]', () => reportPrinterFailure(form.emittedAt));
    }
  }

  // A sale on credit: the debt's paper.
  const debtUsd = creditDebtUsd(sale.payments);
  if (debtUsd > 0) {
    const fiscalCopyPort = chosen?.key === 'hka_fiscal' && documentNumber && !controlNumber ? outcome.primaryPort : null;
    if (!fiscalCopyPort && chosen?.key !== 'thermal_receipt') ports.notify({ tone: 'warning', durationMs: 7_000, text: creditWithoutPaperText(debtUsd) });
    void printReportSlip(debtSlip({
      customer: sale.customer, documentNumber, provisionalNumber, totalUsd, debtUsd, rate: rate.value, now: new Date(),
    })).then((r) => {
      if (!r.success) console.warn('[checkout] no salió el comprobante de deuda:', r.message);
    });
    if (fiscalCopyPort && documentNumber) {
      void printNonFiscalCopy(fiscalCopyPort, {
        customerName: sale.customer?.name ?? null,
        customerDoc: sale.customer?.doc ?? null,
        invoiceNumber: documentNumber,
        provisional: provisionalNumber,
        items: sold.map((l) => ({ name: l.shortName || l.name, quantity: l.quantity, subtotalUsd: l.unitPrice * (1 - l.discount) * l.quantity })),
        debtUsd,
      }).then(
        (r) => { if (!r.ok) ports.notify({ tone: 'warning', durationMs: 6_000, text: `No se imprimió la copia no fiscal del crédito: ${r.message}` }); },
        (error: unknown) => console.error('[non-fiscal-copy] falló:', error),
      );
    }
  }

  // The posting.
  const emittedDocuments: EmittedDocument[] = outcome.emittedDocuments;
  let answer: PostingAnswer;
  try {
    answer = await ports.registerSale(buildSalePayload({
      clientUuid, provisionalNumber,
      cashierUserId: sale.till.cashierUserId ?? '',
      cashSessionId: sale.till.cashSessionId as string,
      terminalId: sale.till.terminalId as string,
      branchId: sale.till.branchId as string,
      customer: sale.customer, lines: sold, payments: sale.payments, totals: sale.totals, rate, change, sentChange,
      emittedDocuments, quote: sale.quote ?? null, reservationId: sale.reservationId, now: new Date().toISOString(),
    }));
  } catch (error) {
    const detail = registrationErrorDetail(error);
    console.error('[checkout] error al registrar venta:', detail);
    ports.notify({ tone: 'error', text: `No se pudo registrar la venta. ${detail}` });
    return;
  }

  // After the posting: each step only logged when it fails.
  if (documentNumber) {
    await logged('[checkout]', () => markEmissionDone(clientUuid, documentNumber));
    if (recovered && recovered.clientUuid === clientUuid && recovered.fiscalNumber === documentNumber) {
      ports.notify({ tone: 'success', text: `Venta registrada con ${documentPhrase(documentNumber)}.` });
    }
  }
  if (sale.quote) {
    const { id: quoteId, number: quoteNumber } = sale.quote;
    const saleNumber = answer.online && answer.ticket.ticketNumber !== null ? String(answer.ticket.ticketNumber) : provisionalNumber;
    await logged('[cotizaciones] no se pudo anotar el uso de la cotización:', () =>
      registrarUsoLocalDeCotizacion({ saleClientUuid: clientUuid, quoteId, quoteNumber, saleNumber }));
  }
  if (ports.settleTerminalCharges) {
    const settle = ports.settleTerminalCharges;
    await logged('[pos] no se pudieron saldar los cobros del punto de venta:', () => settle(clientUuid, sale.payments));
  }
  await logged('[pos] no se pudieron anotar los billetes de la venta:', async () => {
    const context = {
      cashSessionId: sale.till.cashSessionId, clientUuid, customerDoc: sale.customer?.doc ?? null,
      customerName: sale.customer?.name ?? null, provisionalNumber, terminalId: sale.till.terminalId,
    };
    const received = sale.payments.flatMap((p) =>
      billsFromSale(p.bills ?? [], { ...context, currency: p.method === 'EFECTIVO_EUR' ? 'EUR' : 'USD' }));
    const out = change && change.denominaciones.length
      ? billsFromPayout(pickDrawerBills(change.denominaciones, (await ports.drawerBills?.()) ?? [], change.chosenBillIds), { ...context, currency: 'USD' }, 'change')
      : [];
    const recorded = await recordBillsAndUpload([...received, ...out], 'de la venta');
    if (recorded.anotados > 0) ports.drawerChanged?.();
  });

  ports.finishSale();
  finishTicket(ports, answer, {
    clientUuid, provisionalNumber, totalUsd, totalBs, documentNumber, controlNumber,
    facturaTermica: chosen?.key === 'thermal_receipt' && documentNumber !== null && controlNumber === null,
    lines: sold.map((l) => ({ productId: l.productId, name: l.name, quantity: l.quantity })), lotPlan,
    changeUsd: sale.totals.changeUSD, igtfUsd: sale.totals.igtfUSD, vatUsd: sale.totals.vatUSD,
  });
}

/** The sold lines' lots to hand out; none without a branch, and a failure only logged. */
async function plannedLots(sold: readonly CartLine[], branchId: string | null): Promise<Record<string, LotPlan> | undefined> {
  if (!branchId) return undefined;
  try {
    return await lotesAEntregar(sold, branchId);
  } catch (error) {
    console.warn('[checkout] no se pudo planear los lotes a entregar:', error instanceof Error ? error.message : error);
    return undefined;
  }
}

interface TicketFacts {
  clientUuid: string;
  provisionalNumber: string;
  totalUsd: number;
  totalBs: number | null;
  documentNumber: string | null;
  controlNumber: string | null;
  facturaTermica: boolean;
  lines: FinishedTicket['lines'];
  lotPlan: Record<string, LotPlan> | undefined;
  changeUsd: number;
  igtfUsd: number;
  vatUsd: number;
}

function finishTicket(ports: CheckoutPorts, answer: PostingAnswer, t: TicketFacts): void {
  const common = {
    clientUuid: t.clientUuid, provisionalNumber: t.provisionalNumber, totalBs: t.totalBs, documentNumber: t.documentNumber,
    controlNumber: t.controlNumber, facturaTermica: t.facturaTermica, lines: t.lines, entregasDeLaCopia: t.lotPlan,
  };
  if (answer.online) {
    const { ticket } = answer;
    const total = num(ticket.totalUsd, t.totalUsd);
    ports.onFinished?.({
      ...common, id: ticket.id, ticketNumber: ticket.ticketNumber == null ? null : String(ticket.ticketNumber), totalUsd: total,
      changeUsd: num(ticket.changeUsd, t.changeUsd), igtfAmountUsd: num(ticket.igtfAmountUsd, t.igtfUsd), vatAmountUsd: num(ticket.vatAmountUsd, t.vatUsd),
    });
    ports.notify({ tone: 'success', durationMs: 4_000, text: `Ticket #${ticket.ticketNumber ?? ''} procesado · ${formatUsd(total)}` });
    return;
  }
  ports.onFinished?.({
    ...common, id: t.clientUuid, ticketNumber: null, totalUsd: t.totalUsd, changeUsd: t.changeUsd, igtfAmountUsd: t.igtfUsd, vatAmountUsd: t.vatUsd,
    enSegundoPlano: answer.enSegundoPlano === true, isPending: true, status: 'finalized', type: 'sale',
  });
  if (answer.rechazadaPor) {
    const doc = capitalised(documentPhrase(t.documentNumber ?? '').trimEnd());
    ports.notify({
      tone: 'error', durationMs: 15_000,
      text: `${doc} ya se imprimió, pero el servidor no aceptó la venta: ${answer.rechazadaPor}. Quedó en «Pendientes», a la vista, para resolverla. No la vuelva a cobrar.`,
    });
  } else if (answer.enSegundoPlano) {
    ports.notify({
      tone: 'warning', durationMs: 6_000, id: AVISO_SERVIDOR_LENTO_ID,
      text: `${AVISO_SERVIDOR_LENTO} (venta ${t.provisionalNumber}, ${formatUsd(t.totalUsd)}).`,
    });
  } else {
    ports.notify({
      tone: 'info', durationMs: 6_000,
      text: `Venta offline (${t.provisionalNumber}) guardada · ${formatUsd(t.totalUsd)}. Se sincronizará cuando vuelva la conexión.`,
    });
  }
}

/** F2 while a checkout runs does nothing: one at a time, the flag told to the screen. */
export function singleFlight(run: () => Promise<void>, onBusy: (busy: boolean) => void = () => {}): () => Promise<void> {
  let running = false;
  return async () => {
    if (running) return;
    running = true;
    onBusy(true);
    try {
      await run();
    } finally {
      running = false;
      onBusy(false);
    }
  };
}
