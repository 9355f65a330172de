// The checkout key in return mode: check the refund, print the credit note once (the fiscal
// note through the emission journal and its counter, the receipt printer's voucher through
// its reserved number), post or queue the return, let the refund's bills leave the drawer,
// restock, and close. The note printed for a return is remembered in a mark until the
// return is registered, so a second press after any failure reuses it. No React here.
import { billsFromPayout, pickDrawerBills, type DrawerBill, type PickedBill } from '../cash/bill-rows';
import { recordBillsAndUpload } from '../cash/bill-journal';
import { fiscalTotalsBs, type FiscalTotalsBs } from '../fiscal/commands';
import { verifyFiscalSerial } from '../fiscal/binding';
import { emitNoteOnce } from '../fiscal/note-journal';
import { NO_COUNTER_BEFORE } from '../fiscal/methods/journal';
import { loadFiscalPrinterSettings } from '../fiscal/settings';
import { printedCreditNoteKey, printThermalNote, sameNoteLines } from '../fiscal/thermal-note';
import { markEmissionDone } from '../local-db/emission-journal';
import { restockLocalLot, restockLocalProduct } from '../local-db/lots';
import { deleteReturnDraft } from '../local-db/parked-sales';
import { guardarMarca, leerMarca } from '../local-db/settings';
import { getReturnedQuantitiesByItem } from '../local-db/ticket-cache';
import { notaTermicaSinResolver, notaTermicaYaRegistrada } from '../local-db/thermal-numbers';
import { settleVoidedForReturn } from '../local-db/card-journal';
import { formatDate } from '../model/formats';
import { roundCents } from '../model/money';
import { newUuid } from '../model/new-uuid';
import { parseObject } from '../model/stored-json';
import type { EmittedNote, ReturnTicketPayload } from '../model/ticket-payload';
import type { Payment, PaymentBill } from '../payments/payment';
import { allocateBsToPayments } from '../payments/payment-shares';
import { isThermalInvoiceNumber, nonFiscalVoucherLabel } from '../receipts/numbers';
import type { CartLine } from '../sales/cart-state';
import type { CheckoutNotice } from '../sales/checkout-stops';
import type { ReturnContext } from '../sales/return-context';
import { igtfShareOfReturn, USD_REFUND_METHODS, validateRefund, type RefundLine } from './refund-rules';
import type { RegisterReturnResult } from './register-return';
import { returnOfMarkedNote, sameReturnItems } from './resume-return';

/** A new return's UUID: the browser's random UUID, else one drawn from its cryptographic generator. */
export const uuidV4 = (): string => newUuid();

export const YA_REGISTRADA =
  'Esta devolución ya se registró. No se emitió ninguna nota de crédito. Si la pantalla sigue mostrándola, use Abortar Devolución.';
export const MAQUINA_NO_CONTESTO =
  'La máquina fiscal no contestó y no se sabe si la nota de crédito salió. No se emite otra: revise el papel y el reporte X de la máquina antes de repetir la devolución.';
const NO_NOTE = ' No se emitió ninguna nota de crédito.';

/** What the screen remembers of the note printed for the sale on screen. */
export interface ReturnMemory {
  devolucionUuid: string | null;
  emittedNote: EmittedNote | null;
  noteMachineBs: FiscalTotalsBs | null;
  ticketId: string | null;
}

export const emptyReturnMemory = (): ReturnMemory => ({ devolucionUuid: null, emittedNote: null, noteMachineBs: null, ticketId: null });

export interface ReturnCheckoutInput {
  context: ReturnContext | null;
  lines: readonly CartLine[];
  /** The refund payments entered on the panel. */
  payments: readonly Payment[];
  customer: { doc: string; name: string } | null;
  /** The refund method chosen (used when no payment was entered). */
  refundMethod: string;
  /** The screen's rate (the sale's, in return mode). */
  rate: number | null;
  till: {
    terminalId: string | null;
    terminalCode: string | null;
    cashSessionId: string | null;
    branchId: string | null;
    cashierUserId: string | null;
  };
  storeCreditCustomerId: string | null;
  reason: string | null;
  restock: boolean | null;
  /** The card charges voided for this return, settled once it is registered. */
  voidedChargeIds?: readonly string[];
  /** The drawer bills the cashier identified as handed out. */
  chosenBillIds?: readonly string[];
}

export interface ReturnDone {
  affectedInvoiceNumber: string | null;
  igtfBs: number;
  goodsBs: number;
  refundLabels: string[];
  noteNumber: string | null;
  offline: boolean;
  ticketNumber: string | number | null;
  refundedBs: number;
  refundedUsd: number;
  units: number;
  restock: boolean;
}

export interface StoreCreditOffer {
  amountUsd: number;
  vouchers: { code: string | null; amountUsd: number }[];
  reference: string | null;
}

export interface ReturnCheckoutPorts {
  notify: (notice: CheckoutNotice) => void;
  /** The reason dialog: its confirmation gives the reason and the restock choice; null when cancelled. */
  askReason: (lent: { reason: string | null; restock: boolean | null }) => Promise<{ reason: string; restock: boolean } | null>;
  registerReturn: (payload: ReturnTicketPayload) => Promise<RegisterReturnResult>;
  /** Opens the emission recovery (a thermal note left in flight). */
  openRecovery: () => void;
  /** Leaves return mode and clears the cart. */
  leaveReturnMode: () => void;
  /** The reason given belongs to quantities that cannot go: it is asked again. */
  forgetReason?: () => void;
  showDone: (done: ReturnDone) => void;
  showStoreCredit?: (offer: StoreCreditOffer) => void;
  drawerBills?: () => Promise<readonly DrawerBill[]>;
  drawerChanged?: () => void;
  /** The fiscal printer's port when it is enabled, else null (tests give it). */
  fiscalPort?: () => Promise<string | null>;
  /** The receipt printer's or the fiscal printer's answer a second time is reused from here. */
  memory: ReturnMemory;
  /**
   * The returns registered on this screen, by their context (a second press after success does
   * nothing). A later return of what is left of the same sale starts with a context of its own.
   */
  returnedOnScreen: Pick<WeakSet<ReturnContext>, 'has' | 'add'>;
}

const FOREIGN = new Set(USD_REFUND_METHODS);
const lineNet = (l: CartLine) => roundCents(l.unitPrice * (1 - (l.discount || 0)) * l.quantity);
const noteLineOf = (l: CartLine) => ({ name: l.name, unitPrice: l.unitPrice, discount: l.discount || 0, quantity: l.quantity, vatRate: l.vatRate });
const totalOf = (t: FiscalTotalsBs) => roundCents(t.exemptBs + t.taxableBaseBs + t.vatBs);
const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

async function logged(tag: string, step: () => Promise<unknown>): Promise<void> {
  try {
    await step();
  } catch (error) {
    console.warn(tag, messageOf(error));
  }
}

async function defaultFiscalPort(): Promise<string | null> {
  try {
    const settings = await loadFiscalPrinterSettings();
    return settings.enabled && settings.port.trim() ? settings.port.trim() : null;
  } catch {
    return null;
  }
}

/** The memory of the sale's note: the screen's, else the mark's (it survives a reload). */
async function recallNote(saleId: string, memory: ReturnMemory): Promise<ReturnMemory> {
  if (memory.ticketId === saleId && memory.devolucionUuid) return memory;
  try {
    const stored = parseObject(await leerMarca(printedCreditNoteKey(saleId)));
    if (stored && typeof stored.devolucionUuid === 'string') {
      return {
        devolucionUuid: stored.devolucionUuid,
        emittedNote: (stored.emittedNote as EmittedNote | null) ?? null,
        noteMachineBs: (stored.noteMachineBs as FiscalTotalsBs | null) ?? null,
        ticketId: saleId,
      };
    }
  } catch (error) {
    console.warn('[returns] no se pudo leer la nota de crédito recordada:', messageOf(error));
  }
  return emptyReturnMemory();
}

async function remember(saleId: string, memory: ReturnMemory, next: ReturnMemory): Promise<void> {
  Object.assign(memory, next);
  await guardarMarca(printedCreditNoteKey(saleId), JSON.stringify(next));
}

async function forget(saleId: string, memory: ReturnMemory): Promise<void> {
  Object.assign(memory, emptyReturnMemory());
  await logged('[returns] no se pudo limpiar la nota recordada:', () => guardarMarca(printedCreditNoteKey(saleId), ''));
}

const noteFrom = (number: string, emittedAt: string, bs: FiscalTotalsBs, igtfBaseBs: number, rawResponse?: unknown): EmittedNote => ({
  documentNumber: number,
  emittedAt,
  exemptBs: bs.exemptBs,
  taxableBaseBs: bs.taxableBaseBs,
  vatBs: bs.vatBs,
  taxableBaseByRateBs: bs.taxableBaseByRateBs,
  ...(igtfBaseBs > 0 ? { igtfBaseBs } : {}),
  ...(rawResponse !== undefined && rawResponse !== null ? { rawResponse } : {}),
});

/**
 * The drawer bills a refund hands out: those its payment names by serial (the ones given to
 * the customer), then any of the value; chosen by the cashier only when identified on screen.
 */
export function refundBillsLeaving(bills: readonly PaymentBill[], drawer: readonly DrawerBill[], chosenIds: readonly string[]): PickedBill[] {
  const named: string[] = [];
  for (const bill of bills) {
    const serial = bill.serial?.trim();
    const match = serial ? drawer.find((b) => b.denomination === bill.denomination && b.serial === serial && !named.includes(b.id)) : undefined;
    if (match) named.push(match.id);
  }
  const chosen = new Set(chosenIds);
  return pickDrawerBills(bills.map((b) => b.denomination), drawer, [...named, ...chosenIds])
    .map((b) => (b.fromBillId && !chosen.has(b.fromBillId) ? { ...b, elegidoPor: 'sistema' as const } : b));
}

/** The whole return branch. Never rejects: every failure reaches the cashier as a notice. */
export async function runReturnCheckout(input: ReturnCheckoutInput, ports: ReturnCheckoutPorts): Promise<void> {
  try {
    await runSteps(input, ports);
  } catch (error) {
    ports.notify({ tone: 'error', text: `No se pudo procesar la devolución: ${messageOf(error)}`, durationMs: Infinity, closeButton: true });
  }
}

async function runSteps(input: ReturnCheckoutInput, ports: ReturnCheckoutPorts): Promise<void> {
  const { context: ctx, till } = input;
  const notify = ports.notify;
  const returned = input.lines.filter((l) => l.quantity > 0);
  const goodsUsd = roundCents(returned.reduce((s, l) => s + lineNet(l), 0));
  // 1. What must be there at all.
  if (!(goodsUsd > 0)) return notify({ tone: 'error', text: 'Seleccione al menos un producto para devolver.' });
  if (!ctx || !till.terminalId || !till.cashSessionId || !till.branchId) {
    return notify({ tone: 'error', text: 'Falta contexto de devolución (ticket, terminal o caja).' });
  }
  if (ports.returnedOnScreen.has(ctx)) {
    notify({ tone: 'error', text: YA_REGISTRADA, durationMs: 10_000 });
    ports.leaveReturnMode();
    return;
  }
  // 2. Items.
  if (returned.length === 0) return notify({ tone: 'error', text: 'Indique al menos una unidad a devolver.' });

  // 3. Amounts: the IGTF given back is the share of the sale's that these goods are.
  const rate = input.rate;
  const noteLines = returned.map(noteLineOf);
  const goodsBs = rate && rate > 0 ? totalOf(fiscalTotalsBs(noteLines, rate)) : 0;
  const igtf = igtfShareOfReturn(ctx.originalIgtfBs, ctx.originalBaseIgtfBs, ctx.originalMercanciaBs, goodsBs, ctx.originalIgtfRate);
  const igtfRate = ctx.originalExchangeRate && ctx.originalExchangeRate > 0 ? ctx.originalExchangeRate : rate ?? 0;
  const igtfUsd = igtf.igtfBs > 0 && igtfRate > 0 ? roundCents(igtf.igtfBs / igtfRate) : 0;
  const amountUsd = roundCents(goodsUsd + igtfUsd);

  // 4. Refunds: those entered, else the whole amount by the chosen method.
  const entered: Payment[] = input.payments.length > 0
    ? [...input.payments]
    : [{ id: 0, method: input.refundMethod || 'EFECTIVO_BS', methodLabel: input.refundMethod || 'EFECTIVO_BS', amountUSD: amountUsd, isFx: FOREIGN.has(input.refundMethod), details: '' }];

  // 5. Rate and store credit.
  if (!(rate && rate > 0)) return notify({ tone: 'error', text: 'No hay tasa USD/Bs vigente. Espere a que cargue antes de procesar la devolución.' });
  if (entered.some((p) => p.method === 'CREDITO_FAVOR') && !input.customer?.doc?.trim()) {
    return notify({ tone: 'error', text: 'El crédito a favor requiere un cliente. Asocie un cliente a la devolución.' });
  }

  // 6. A thermal sale: a voucher of this sale already reserved decides first.
  const affected = ctx.affectedInvoiceNumber;
  const thermal = !!affected && isThermalInvoiceNumber(affected);
  const voucherLabel = nonFiscalVoucherLabel('credit');
  let reason = input.reason;
  let restock = input.restock;
  let thermalPrinted: { uuid: string; number: string; foto: Record<string, unknown> | null; emitidaEl: string } | null = null;
  if (thermal && affected) {
    const held = await notaTermicaSinResolver(affected, 'nota_credito');
    if (held && held.status !== 'in_flight' && await notaTermicaYaRegistrada({ clientUuid: held.clientUuid, documentNumber: held.documento })) {
      await logged('[returns] no se pudo cerrar el comprobante ya registrado:', () => markEmissionDone(held.clientUuid, held.documento));
    } else if (held?.status === 'in_flight') {
      notify({ tone: 'error', durationMs: 12_000, text: `Esta devolución ya tiene el ${voucherLabel} N° ${held.documento} por la ticketera, sin confirmar: indique si salió o reimprímalo como COPIA. No se le toma otro número.` });
      ports.openRecovery();
      return;
    } else if (held) {
      const heldLines = Array.isArray(held.foto?.lines) ? (held.foto.lines as CartLine[]) : null;
      if (!sameNoteLines(heldLines, noteLines)) {
        const what = (heldLines ?? []).map((l) => `${l.quantity} × ${l.name}`).join(', ');
        notify({ tone: 'error', durationMs: Infinity, closeButton: true, text: `El ${voucherLabel} N° ${held.documento} ya salió por la ticketera para esta venta, por: ${what}. Devuelva eso mismo y se registra con ese comprobante, sin imprimir otro.` });
        return;
      }
      thermalPrinted = { uuid: held.clientUuid, number: held.documento, foto: held.foto, emitidaEl: held.emitidaEl };
      if (!reason && typeof held.foto?.motivoDeLaDevolucion === 'string') reason = held.foto.motivoDeLaDevolucion;
      if (restock === null && typeof held.foto?.restock === 'boolean') restock = held.foto.restock;
    }
  }

  // A fiscal note already printed (or in doubt) for this return lends the reason and restock it
  // was printed with; one known printed covers only what it was printed for.
  const lent = thermal ? null : await returnOfMarkedNote(ctx.ticketId).catch(() => null);
  if (lent) {
    if (!reason && lent.reason) reason = lent.reason;
    if (restock === null && lent.restock !== null) restock = lent.restock;
    if (lent.documentNumber && !sameReturnItems(lent.items, returned)) {
      const what = lent.lines.map((l) => `${l.quantity} × ${l.name}`).join(', ');
      return notify({
        tone: 'error', durationMs: Infinity, closeButton: true,
        text: `La nota de crédito N° ${lent.documentNumber} ya salió para esta venta, por: ${what}. Devuelva eso mismo y se registra con esa nota, sin imprimir otra.`,
      });
    }
  }

  // 7. The reason, asked once.
  if (!reason || restock === null) {
    const answer = await ports.askReason({ reason, restock });
    if (!answer) return;
    reason = answer.reason;
    restock = answer.restock;
  }

  // 8. Nothing beyond what remains unreturned (returns queued on this till count).
  const before = await getReturnedQuantitiesByItem(ctx.ticketId);
  for (const line of returned) {
    const key = line.saleTicketItemId ?? line.productId;
    const sold = line.saleTicketItemId ? ctx.soldByItemId[line.saleTicketItemId] : undefined;
    const already = before[key] ?? before[line.productId] ?? 0;
    const beyond = sold !== undefined ? Math.round((already + line.quantity) * 1000) > Math.round(sold * 1000) : already > 0;
    if (beyond) {
      ports.forgetReason?.();
      return notify({ tone: 'error', durationMs: 10_000, text: `Este ticket ya fue devuelto: no queda cantidad por devolver de ${line.name}. No se emitió ninguna nota de crédito.` });
    }
  }

  // 9. The note of this sale, if one printed already.
  let memory = await recallNote(ctx.ticketId, ports.memory);
  if (thermalPrinted && !memory.emittedNote) {
    const bs = fiscalTotalsBs(noteLines, rate);
    memory = {
      devolucionUuid: thermalPrinted.uuid,
      emittedNote: noteFrom(thermalPrinted.number, thermalPrinted.emitidaEl, bs, igtf.baseBs, thermalPrinted.foto?.reimpresion),
      noteMachineBs: bs,
      ticketId: ctx.ticketId,
    };
  }
  if (lent?.documentNumber && !memory.emittedNote && memory.devolucionUuid === lent.clientUuid) {
    // The journal already knows the fiscal note printed (the recovery or an earlier press found
    // it by its counter): it is this return's, reused without asking the printer again.
    const bs = fiscalTotalsBs(noteLines, rate);
    memory = { ...memory, emittedNote: noteFrom(lent.documentNumber, lent.emittedAt ?? new Date().toISOString(), bs, igtf.baseBs), noteMachineBs: bs };
  }

  // 10. The refund checked while no note exists yet.
  const fiscalPort = thermal || !affected ? null : await (ports.fiscalPort ?? defaultFiscalPort)();
  const knownNoteBs = affected && (thermal || fiscalPort) ? totalOf(fiscalTotalsBs(noteLines, rate)) : null;
  const refundBs = (noteBs: number | null) =>
    allocateBsToPayments(entered, noteBs !== null ? roundCents(noteBs + igtf.igtfBs) : null, rate);
  const refundLines = (shares: number[]): RefundLine[] => entered.map((p, i) => ({ paymentMethod: p.method, amountUsd: p.amountUSD, amountBs: p.isFx ? undefined : shares[i] }));
  if (!memory.emittedNote) {
    const problem = validateRefund(refundLines(refundBs(knownNoteBs)), amountUsd, ctx.originalPaymentMethods, FOREIGN, !!ctx.customerRif, knownNoteBs, igtf.igtfBs, rate);
    if (problem) return notify({ tone: 'error', durationMs: Infinity, closeButton: true, text: `${problem}${NO_NOTE}` });
  }

  // 11. The return's UUID: the one tied to the note, else new.
  let uuid = memory.devolucionUuid ?? uuidV4();
  const draft = {
    referenceTicketId: ctx.isPending ? undefined : ctx.ticketId,
    referenceClientUuid: ctx.isPending ? ctx.ticketId : undefined,
    items: returned.map((l) => ({ saleTicketItemId: l.saleTicketItemId, productId: l.productId, quantity: l.quantity, lotId: l.saleTicketItemId ? ctx.lotsByItemId?.[l.saleTicketItemId] ?? null : null })),
    originalPaymentMethods: ctx.originalPaymentMethods,
    refunds: entered.map((p) => ({ paymentMethod: p.method, amountUsd: p.amountUSD })),
    storeCreditCustomerId: input.storeCreditCustomerId,
    totalUsd: amountUsd,
  };

  // 12. The credit note.
  let note = memory.emittedNote;
  let noteBs = memory.noteMachineBs;
  if (note) {
    notify({ tone: 'info', text: thermal ? `Se reutiliza el ${voucherLabel} N° ${note.documentNumber}, ya emitido.` : `Se reutiliza la nota de crédito N° ${note.documentNumber}, ya emitida.` });
  } else if (thermal && affected) {
    const printed = await printThermalNote({
      clientUuid: uuid, deQue: affected, tipo: 'credit', customer: input.customer, devolucion: draft, exchangeRateUsdBs: rate,
      facturaAfectada: affected, fechaAfectada: formatDate(ctx.affectedInvoiceDate), igtfBaseBs: igtf.baseBs, igtfBs: igtf.igtfBs,
      lines: noteLines, motivo: reason, motivoDeLaDevolucion: reason, origen: 'devolucion', restock, terminalCode: till.terminalCode,
      terminalId: till.terminalId, ticketId: ctx.ticketId,
    });
    if (printed.success && printed.documentNumber && printed.notaBs) {
      uuid = printed.anotacion ?? uuid;
      note = noteFrom(printed.documentNumber, printed.emitidaEl ?? new Date().toISOString(), printed.notaBs, igtf.baseBs);
      noteBs = printed.notaBs;
      await remember(ctx.ticketId, ports.memory, { devolucionUuid: uuid, emittedNote: note, noteMachineBs: noteBs, ticketId: ctx.ticketId });
      notify({ tone: 'success', text: `Comprobante no fiscal de devolución N° ${printed.documentNumber} emitido por la ticketera.` });
    } else {
      notify({ tone: 'warning', durationMs: 10_000, text: `No se pudo imprimir el comprobante de la devolución (${printed.message}). Quedará pendiente en la cola de notas.` });
    }
  } else if (affected && fiscalPort) {
    const serialCheck = await verifyFiscalSerial(fiscalPort);
    const serial = serialCheck.ok ? serialCheck.serial : null;
    const date = formatDate(ctx.affectedInvoiceDate);
    if (!serial || !date) {
      notify({ tone: 'warning', durationMs: 10_000, text: 'La NC no se pudo emitir en el acto (falta el serial de la máquina fiscal o la fecha de la factura); quedará pendiente en la cola de notas.' });
    } else {
      // The mark names the return's UUID before anything prints: a reload finds the journal row by it.
      await remember(ctx.ticketId, ports.memory, { devolucionUuid: uuid, emittedNote: null, noteMachineBs: null, ticketId: ctx.ticketId });
      const fxUsd = roundCents(entered.filter((p) => FOREIGN.has(p.method)).reduce((s, p) => s + p.amountUSD, 0));
      const emission = await emitNoteOnce({
        clientUuid: uuid,
        port: fiscalPort,
        note: {
          kind: 'credit',
          reference: { affectedInvoiceNumber: affected, affectedInvoiceDate: date, affectedMachineSerial: serial },
          lines: noteLines,
          exchangeRateUsdBs: rate,
          customer: input.customer ? { doc: input.customer.doc, name: input.customer.name } : null,
          fxPaidUsd: fxUsd,
          bsPaidUsd: roundCents(amountUsd - fxUsd),
          divisaBs: igtf.baseBs,
        },
        // Read back by the recovery and by a restarted screen: the note's kind and invoice beside the return as it stands.
        snapshot: {
          devolucion: draft, ticketId: ctx.ticketId, terminalId: till.terminalId, origen: 'devolucion',
          nota: { tipo: 'credit', facturaAfectada: affected, fechaAfectada: date, motivo: reason },
          lines: noteLines, exchangeRateUsdBs: rate, reason, motivoDeLaDevolucion: reason, restock,
          igtfBs: igtf.igtfBs, igtfBaseBs: igtf.baseBs, emitidaEl: new Date().toISOString(),
        },
      });
      if (emission.state === 'unknown') {
        return notify({ tone: 'error', durationMs: 15_000, text: MAQUINA_NO_CONTESTO });
      }
      if (emission.state === 'printed') {
        const bs = emission.result?.notaBs ?? fiscalTotalsBs(noteLines, rate);
        note = noteFrom(emission.documentNumber, new Date().toISOString(), bs, igtf.baseBs, emission.result?.raw ?? undefined);
        noteBs = bs;
        await remember(ctx.ticketId, ports.memory, { devolucionUuid: uuid, emittedNote: note, noteMachineBs: noteBs, ticketId: ctx.ticketId });
        notify({
          tone: 'success',
          text: emission.result ? `Nota de crédito N° ${emission.documentNumber} emitida en la máquina fiscal.` : `Se reutiliza la nota de crédito N° ${emission.documentNumber}, ya emitida.`,
        });
      } else {
        await forget(ctx.ticketId, ports.memory);
        // The counter could not be read before printing: nothing printed, and nothing is registered yet.
        if (emission.message === NO_COUNTER_BEFORE) return notify({ tone: 'error', durationMs: 15_000, text: NO_COUNTER_BEFORE });
        notify({ tone: 'warning', durationMs: 10_000, text: `No se pudo imprimir la NC (${emission.message}). Quedará pendiente en la cola de notas.` });
      }
    }
  }

  // 13. The refunds' bolivars over the note and its IGTF.
  const shares = refundBs(noteBs ? totalOf(noteBs) : null);
  const refunds = entered.map((p, i) => {
    const point = ctx.puntoDelOriginal[p.method];
    const amountBs = note ? shares[i] : p.isFx ? undefined : p.enteredBs ?? shares[i];
    return {
      paymentMethod: p.method,
      amountUsd: Math.round(p.amountUSD * 10_000) / 10_000,
      ...(amountBs !== undefined ? { amountBs } : {}),
      ...((p.posTerminalCode ?? point?.posTerminalCode) ? { posTerminalCode: (p.posTerminalCode ?? point?.posTerminalCode) as string } : {}),
      ...((p.cardType ?? point?.cardType) ? { cardType: (p.cardType ?? point?.cardType) as string } : {}),
      ...(p.referenceNumber ? { referenceNumber: p.referenceNumber } : {}),
      ...(p.paymentValidationId ? { paymentValidationId: p.paymentValidationId } : {}),
    };
  });

  // 14. Post or queue.
  const payload: ReturnTicketPayload = {
    clientUuid: uuid,
    cashierUserId: till.cashierUserId ?? '',
    ...(ctx.isPending ? { referenceClientUuid: ctx.ticketId } : { referenceTicketId: ctx.ticketId }),
    cashSessionId: till.cashSessionId,
    terminalId: till.terminalId,
    branchId: till.branchId,
    exchangeRateUsdBs: rate,
    clientCreatedAt: new Date().toISOString(),
    items: returned.map((l) => ({
      ...(l.saleTicketItemId && !l.saleTicketItemId.includes('::') ? { saleTicketItemId: l.saleTicketItemId } : {}),
      productId: l.productId,
      quantity: l.quantity,
    })),
    refunds,
    ...(note ? { emittedNote: note } : {}),
    reason,
    restock,
    storeCreditCustomerId: input.storeCreditCustomerId,
  };
  const answer = await ports.registerReturn(payload);
  if (thermal && note) await logged('[returns] no se pudo cerrar el comprobante:', () => markEmissionDone(uuid, note!.documentNumber));
  if (!thermal && note) await logged('[returns] no se pudo cerrar la nota:', () => markEmissionDone(uuid, note!.documentNumber));

  // 15. The foreign bills that leave the drawer.
  await logged('[pos] no se pudieron anotar los billetes de la devolución:', async () => {
    const drawer = entered.some((p) => p.bills?.length) ? ((await ports.drawerBills?.()) ?? []) : [];
    const used: string[] = [];
    const rows = entered.flatMap((p) => {
      if (!p.bills?.length) return [];
      const picked = refundBillsLeaving(p.bills, drawer.filter((b) => !used.includes(b.id)), input.chosenBillIds ?? []);
      for (const b of picked) if (b.fromBillId) used.push(b.fromBillId);
      return billsFromPayout(picked, {
        cashSessionId: till.cashSessionId, clientUuid: uuid, currency: p.method === 'EFECTIVO_EUR' ? 'EUR' : 'USD',
        customerDoc: input.customer?.doc ?? null, customerName: input.customer?.name ?? null, provisionalNumber: ctx.provisionalNumber, terminalId: till.terminalId,
      }, 'return');
    });
    const recorded = await recordBillsAndUpload(rows, 'de la devolución');
    if (recorded.anotados > 0) ports.drawerChanged?.();
  });

  // 16. Restock.
  if (restock) {
    for (const line of returned) {
      const lot = line.saleTicketItemId ? ctx.lotsByItemId?.[line.saleTicketItemId] : null;
      await logged('[returns] no se pudo reponer el stock local:', () =>
        lot ? restockLocalLot(lot, line.quantity) : restockLocalProduct(line.productId, till.branchId as string, line.quantity));
    }
  }

  // 17. Close.
  ports.returnedOnScreen.add(ctx);
  if (input.voidedChargeIds?.length) await logged('[returns] no se pudieron saldar las anulaciones:', () => settleVoidedForReturn(input.voidedChargeIds!));
  await logged('[returns] no se pudo borrar el borrador de la devolución:', () => deleteReturnDraft(ctx.ticketId));
  ports.leaveReturnMode();
  // The mark goes only once the screen left the return: a page gone in between finds it and
  // knows the return on screen is registered already.
  await forget(ctx.ticketId, ports.memory);
  const refundedBs = roundCents(refunds.reduce((s, r) => s + (r.amountBs ?? 0), 0));
  ports.showDone({
    affectedInvoiceNumber: affected,
    igtfBs: igtf.igtfBs,
    goodsBs: noteBs ? totalOf(noteBs) : goodsBs,
    refundLabels: entered.map((p) => p.methodLabel || p.method),
    noteNumber: note?.documentNumber ?? null,
    offline: !answer.online,
    ticketNumber: answer.online ? answer.ticket.ticketNumber : null,
    refundedBs,
    refundedUsd: amountUsd,
    units: returned.reduce((s, l) => s + l.quantity, 0),
    restock,
  });

  // 18. What the cashier must know when it stayed on the till.
  if (!answer.online) {
    if (answer.rechazadaPor && note) {
      const what = thermal ? `El ${voucherLabel}` : 'La nota de crédito';
      notify({ tone: 'error', durationMs: 15_000, text: `${what} N° ${note.documentNumber} ya se imprimió, pero el servidor no aceptó la devolución: ${answer.rechazadaPor}. Quedó en «Pendientes», a la vista, para resolverla. No la vuelva a hacer.` });
    } else {
      notify({ tone: 'warning', text: `Devolución guardada offline ($${amountUsd.toFixed(2)}). Se enviará al servidor cuando vuelva la conexión.` });
    }
  }

  // 19. Store credit given.
  const creditUsd = roundCents(refunds.filter((r) => r.paymentMethod === 'CREDITO_FAVOR').reduce((s, r) => s + r.amountUsd, 0));
  if (creditUsd > 0.005 && ports.showStoreCredit) {
    const vouchers = answer.online && answer.ticket.storeCreditVouchers?.length
      ? answer.ticket.storeCreditVouchers.map((v) => ({ code: v.code ?? null, amountUsd: v.amountUsd }))
      : [{ code: null, amountUsd: creditUsd }];
    const reference = vouchers.find((v) => v.code)?.code ?? (answer.online ? `Devolución #${String(answer.ticket.ticketNumber ?? '')}` : null);
    ports.showStoreCredit({ amountUsd: creditUsd, vouchers, reference });
  }
}
