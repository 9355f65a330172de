// Return mode at the counter: the start from the search box behind a supervisor, the checks
// of the sale, the context the return's checkout works from, its rebuild after a reload, the
// card charges of the sale (those an earlier unfinished return voided applied as refunds),
// the cash refund warnings, the abandon and the two window events of confirmed notes.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useGavetaDeLaCaja } from '../cash/shift-queries';
import {
  EVENT_DEVOLUCION_DESDE_LA_NOTA, EVENT_REGISTER_RECOVERED_RETURN, openEmissionRecovery, takeWaitingRecoveredReturn, type RecoveredReturnDetail,
} from '../fiscal/methods/events';
import { getReturnedQuantitiesByItem } from '../local-db/ticket-cache';
import { findLocalTerminal } from '../local-db/till-store';
import { findReturnDraft, saveReturnDraft } from '../local-db/parked-sales';
import { roundCents, roundUsd4 } from '../model/money';
import { formatBs } from '../model/formats';
import { anyChargeNotVoidable, chargeUsdValue, saleTerminalCharges, type SaleTerminalCharge } from '../payments/card-charge-return';
import { CardChargeVoidList } from '../payments/card-charge-void-list';
import type { PaymentExtra } from '../payments/payment';
import { nonFiscalVoucherLabel } from '../receipts/numbers';
import { igtfShareOfReturn, refundMethodsFor } from '../returns/refund-rules';
import {
  fetchSaleFiscalNumber, findSaleForReturn, keepSaleCopy, loadSaleForReturn, normalizeSaleNumber, readLocalSaleCopy,
  searchSalesByNumber, type SaleCandidate, type SaleForReturn,
} from '../returns/sale-lookup';
import { WhichSaleDialog } from '../returns/which-sale-dialog';
import { findReturnToResume, markedReturnRegistered, type ReturnOfNote } from '../returns/resume-return';
import { AuthorizationDialog } from '../shell/authorization-dialog';
import type { CartLine } from './cart-state';
import { Dormant } from './dormant';
import type { Cart } from './use-cart';
import type { ReturnContext } from './return-context';
import {
  ABANDON_RETURN_REASON, ALREADY_REGISTERED_ON_RELOAD, CARD_NOT_VOIDABLE_NOTE, INVALID_TICKET_NUMBER, PARKED_FOR_RETURN, RESUME_FAILED, RETURN_ABANDONED,
  allPricesZero, buildReturnContext, cashRefundWarning, fullyReturned, initialRefundMethod, noDocument, noDocumentUnanswered,
  lostFiscalNoteText, otherTillRefusal, parseReturnNumber, resumedReturnText, returnCustomer, returnLines, returnModeText, saleDocumentOf, saleKindRefusal,
  startReturnReason, zeroPrices, type Refusal,
} from './return-start';

export interface ReturnModeOptions {
  cart: Cart;
  terminalId: string | null;
  branchId: string | null;
  todayRate: number | null;
  cashSessionId: string | null;
  /** The shift's opening cash: what the drawer should hold when its view cannot be read. */
  openingCash: { bs: number; usd: number } | null;
  focusSearch: () => void;
  /** The rate that governs the screen while the return is on it (null: today's). */
  setSaleRate: (rate: number | null) => void;
  /** Runs the checkout (a confirmed note of this very return is registered by it). */
  checkout: () => void;
}

class Refused extends Error {
  constructor(readonly refusal: Refusal) {
    super(refusal.text);
  }
}

interface Charges {
  voidable: SaleTerminalCharge[];
  /** Voided by an earlier return that was not finished, still awaiting their return. */
  alreadyVoided: SaleTerminalCharge[];
}

const NO_CHARGES: Charges = { voidable: [], alreadyVoided: [] };

const voidDetails = (c: SaleTerminalCharge): string => `Anulación Nº ${c.reference ?? '—'}${c.cardLast4 ? ` · ***${c.cardLast4}` : ''}`;
const alreadyVoidedDetails = (c: SaleTerminalCharge): string =>
  `Anulación Nº ${c.reference ?? '—'} · devuelta antes${c.cardLast4 ? ` · ***${c.cardLast4}` : ''}`;

export function useReturnMode(o: ReturnModeOptions) {
  const { cart } = o;
  const latest = useRef(o);
  latest.current = o;
  const [authFor, setAuthFor] = useState<string | null>(null);
  const [chooser, setChooser] = useState<{ number: string; candidates: SaleCandidate[] } | null>(null);
  const [context, setContext] = useState<ReturnContext | null>(null);
  const [saleRate, setSaleRateState] = useState<number | null>(null);
  const [charges, setCharges] = useState<Charges>(NO_CHARGES);
  const [draft, setDraft] = useState<unknown[] | null>(null);
  const draftApplied = useRef<string | null>(null);
  const [voidedIds, setVoidedIds] = useState<string[]>([]);
  const [refundMethod, setRefundMethod] = useState<string | null>(null);
  // The drawer bills the cashier identified as the ones handed out in dollar refunds.
  const [chosenBills, setChosenBills] = useState<string[]>([]);
  const [askAbandon, setAskAbandon] = useState(false);
  const [authAbandon, setAuthAbandon] = useState(false);
  const starting = useRef(false);
  const drawer = useGavetaDeLaCaja(cart.returnMode.active ? o.cashSessionId : null);

  const setRate = useCallback((rate: number | null) => {
    setSaleRateState(rate);
    latest.current.setSaleRate(rate);
  }, []);

  const clearReturn = useCallback(() => {
    latest.current.cart.cancelReturn();
    setContext(null);
    setRate(null);
    setCharges(NO_CHARGES);
    setDraft(null);
    draftApplied.current = null;
    setVoidedIds([]);
    setRefundMethod(null);
    setChosenBills([]);
  }, [setRate]);

  /** The search box's "Iniciar Devolución" row: an open sale is parked first, then a supervisor authorises. */
  const request = useCallback((number: string) => {
    const c = latest.current.cart;
    if (c.returnMode.active) return;
    if (c.lines.length > 0) {
      const ref = c.customer?.doc ?? `PARQUEO-AUTO-${String(Date.now()).slice(-4)}`;
      c.suspend(ref, null);
      toast.info(PARKED_FOR_RETURN);
    }
    setAuthFor(number);
  }, []);

  const load = useCallback(async (typed: string, chosen: SaleCandidate | null) => {
    const { terminalId, branchId } = latest.current;
    const number = parseReturnNumber(typed);
    if (number === null) {
      toast.error(INVALID_TICKET_NUMBER);
      return;
    }
    if (!terminalId || !branchId) throw new Error('la caja no está identificada');
    if (!chosen) {
      const candidates = await searchSalesByNumber(terminalId, branchId, number).catch(() => []);
      if (candidates.length > 1) {
        setChooser({ number, candidates });
        return;
      }
    }
    const sale: SaleForReturn = chosen ? await loadSaleForReturn(chosen.id) : await findSaleForReturn(terminalId, branchId, number);
    const kind = saleKindRefusal(sale, number);
    if (kind) throw new Refused(kind);
    if (sale.terminalId && sale.terminalId !== terminalId) {
      const till = await findLocalTerminal(sale.terminalId).catch(() => null);
      const refusal = otherTillRefusal(sale, terminalId, till ? { name: till.name, code: till.code } : null);
      if (refusal) throw new Refused(refusal);
    }
    let fiscal = sale;
    if (!saleDocumentOf(sale)) {
      if (sale.source === 'backend') throw new Refused(noDocument(number));
      const answer = await fetchSaleFiscalNumber(sale.id);
      if (answer.kind === 'unanswered') throw new Refused(noDocumentUnanswered(number));
      if (!answer.number) throw new Refused(noDocument(number));
      fiscal = { ...sale, fiscalDocumentNumber: answer.number };
    }
    if (allPricesZero(fiscal)) throw new Refused(zeroPrices(number));
    const returned = await getReturnedQuantitiesByItem(sale.id).catch(() => ({}));
    const lines = returnLines(fiscal, returned);
    if (lines.length === 0) throw new Refused(fullyReturned(number));
    if (sale.source === 'backend') await keepSaleCopy(fiscal).catch(() => undefined);
    const ctx = buildReturnContext(fiscal, {
      typedNumber: number, provisionalNumber: sale.provisionalNumber, isPending: sale.source === 'pending',
    });
    latest.current.cart.beginReturnWithInvoice({ id: sale.id, customer: returnCustomer(fiscal), lines });
    setRefundMethod(initialRefundMethod(ctx.originalPaymentMethods, refundMethodsFor(ctx.originalPaymentMethods)));
    setRate(ctx.originalExchangeRate);
    setContext(ctx);
    toast.success(returnModeText(ctx.ticketNumber, ctx.isPending));
  }, [setRate]);

  const start = useCallback(async (typed: string, chosen: SaleCandidate | null) => {
    starting.current = true;
    try {
      await load(typed, chosen);
    } catch (error) {
      if (error instanceof Refused) toast.error(error.refusal.text, { duration: error.refusal.durationMs });
      else toast.error(`No se pudo cargar el ticket: ${error instanceof Error ? error.message : String(error)}`);
    } finally {
      starting.current = false;
      latest.current.focusSearch();
    }
  }, [load]);

  /** The quantities and refunds a note's row kept, onto a return on screen where none was entered yet. */
  const takeUpKept = useCallback((kept: ReturnOfNote, begun?: readonly CartLine[]) => {
    const c = latest.current.cart;
    // Just begun, the cart of this render does not show the return yet: its lines are given.
    const lines = begun ?? c.lines;
    if (!begun && (!c.returnMode.active || c.returnMode.invoiceId !== kept.ticketId)) return;
    if (!lines.some((l) => l.quantity > 0)) {
      for (const item of kept.items) {
        const line = lines.find((l) => (item.saleTicketItemId && l.saleTicketItemId === item.saleTicketItemId) || l.productId === item.productId);
        if (line) c.setQty(line.productId, item.quantity);
      }
    }
    if (begun || c.payments.length === 0) {
      for (const refund of kept.refunds) c.addPayment(refund.paymentMethod, refund.amountUsd, '');
    }
  }, []);

  // Back on screen after a reload: the context is rebuilt from the till's copy of the sale.
  const invoiceId = cart.returnMode.active ? cart.returnMode.invoiceId : null;
  useEffect(() => {
    if (!invoiceId || context || starting.current) return;
    let cancelled = false;
    void (async () => {
      // Registered (or queued) before the page went away: nothing of it is left to do.
      if (await markedReturnRegistered(invoiceId).catch(() => false)) {
        if (cancelled) return;
        toast.info(ALREADY_REGISTERED_ON_RELOAD, { duration: 10_000 });
        clearReturn();
        return;
      }
      const copy = await readLocalSaleCopy(invoiceId).catch(() => null);
      if (cancelled) return;
      if (!copy || copy.sale.items.length === 0 || copy.sale.payments.length === 0) {
        toast.error(RESUME_FAILED, { duration: 10_000 });
        clearReturn();
        return;
      }
      const ctx = buildReturnContext(copy.sale, {
        typedNumber: copy.ticketNumber ?? copy.sale.id, provisionalNumber: copy.sale.provisionalNumber,
        isPending: copy.syncStatus === 'pending', rebuilt: true,
      });
      setRate(ctx.originalExchangeRate);
      setContext(ctx);
      const kept = await findReturnToResume(invoiceId).catch(() => null);
      if (kept && !cancelled) takeUpKept(kept);
    })();
    return () => {
      cancelled = true;
    };
  }, [invoiceId, context, clearReturn, setRate, takeUpKept]);

  // Started again with an empty cart while a return's fiscal credit note had printed (or was
  // printing): the return comes back on screen from the note's row, to be registered with it.
  const resumeCheckout = useRef(false);
  const takeUpNote = useCallback(async (kept: ReturnOfNote): Promise<boolean> => {
    const copy = await readLocalSaleCopy(kept.ticketId).catch(() => null);
    if (!copy || copy.sale.items.length === 0 || copy.sale.payments.length === 0) return false;
    const returned = await getReturnedQuantitiesByItem(copy.sale.id).catch(() => ({}));
    const lines = returnLines(copy.sale, returned);
    const c = latest.current.cart;
    if (lines.length === 0 || c.lines.length > 0 || c.returnMode.active || starting.current) return false;
    const ctx = buildReturnContext(copy.sale, {
      typedNumber: copy.ticketNumber ?? copy.sale.id, provisionalNumber: copy.sale.provisionalNumber,
      isPending: copy.syncStatus === 'pending', rebuilt: true,
    });
    c.beginReturnWithInvoice({ id: copy.sale.id, customer: returnCustomer(copy.sale), lines });
    setRefundMethod(initialRefundMethod(ctx.originalPaymentMethods, refundMethodsFor(ctx.originalPaymentMethods)));
    setRate(ctx.originalExchangeRate);
    setContext(ctx);
    takeUpKept(kept, lines.map((l) => ({ ...l, quantity: 0 })));
    toast.info(resumedReturnText(ctx.ticketNumber, kept.documentNumber), { duration: 12_000 });
    return true;
  }, [setRate, takeUpKept]);
  // The screen's opening and a note handed over by the recovery may both take the return up at
  // once: the second shares the first's outcome instead of beginning it twice.
  const takingUp = useRef<Promise<boolean> | null>(null);
  const returning = cart.returnMode.active;
  useEffect(() => {
    if (!returning) takingUp.current = null;
  }, [returning]);
  const resumeFromNote = useCallback((kept: ReturnOfNote): Promise<boolean> => {
    if (!takingUp.current) {
      const taking = takeUpNote(kept).catch(() => false);
      takingUp.current = taking;
      void taking.then((done) => {
        if (!done && takingUp.current === taking) takingUp.current = null;
      });
    }
    return takingUp.current;
  }, [takeUpNote]);

  useEffect(() => {
    const c = latest.current.cart;
    if (c.returnMode.active || c.lines.length > 0) return;
    let cancelled = false;
    void (async () => {
      const kept = await findReturnToResume().catch(() => null);
      if (kept && !cancelled) await resumeFromNote(kept);
    })();
    return () => {
      cancelled = true;
    };
    // Once, when the screen opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // A note handed back by the recovery for a return that had to be taken up first: its checkout runs once the context is set.
  useEffect(() => {
    if (!context || !resumeCheckout.current) return;
    resumeCheckout.current = false;
    latest.current.checkout();
  }, [context]);

  // The sale's card charges and the draft of an earlier abandoned return, read once per context.
  const contextKey = context?.ticketId ?? null;
  useEffect(() => {
    if (!context) return;
    let cancelled = false;
    void (async () => {
      try {
        const [all, kept] = await Promise.all([saleTerminalCharges(context.ticketId, context.provisionalNumber), findReturnDraft(context.ticketId)]);
        if (cancelled) return;
        setCharges({
          voidable: all.filter((c) => c.status === 'settled' || c.status === 'approved'),
          alreadyVoided: all.filter((c) => c.status === 'voided' && c.awaitingReturn === true),
        });
        setDraft(kept);
      } catch {
        if (cancelled) return;
        setCharges(NO_CHARGES);
        setDraft(null);
      }
    })();
    return () => {
      cancelled = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [contextKey]);

  // Charges an earlier unfinished return voided: that money already went back, applied here as refunds.
  const rate = saleRate ?? o.todayRate;
  const applied = useRef(new Set<string>());
  useEffect(() => {
    if (!context || !(rate && rate > 0)) return;
    for (const charge of charges.alreadyVoided) {
      if (applied.current.has(charge.id) || cart.payments.some((p) => p.terminalChargeId === charge.id)) continue;
      applied.current.add(charge.id);
      const extra: PaymentExtra = {
        terminalChargeId: charge.id, terminalChargeBs: charge.amountBs, cardType: charge.cardType,
        ...(charge.reference ? { referenceNumber: charge.reference } : {}),
      };
      cart.addPayment(charge.methodCode ?? 'TDD', chargeUsdValue(charge, rate), alreadyVoidedDetails(charge), extra);
      setVoidedIds((ids) => (ids.includes(charge.id) ? ids : [...ids, charge.id]));
    }
  }, [context, rate, charges.alreadyVoided, cart]);
  useEffect(() => {
    if (!context) applied.current.clear();
  }, [context]);

  // The draft's quantities, once per context, onto lines still untouched.
  useEffect(() => {
    if (!context || !draft || draftApplied.current === context.ticketId) return;
    if (cart.lines.length === 0 || cart.lines.some((l) => l.quantity > 0)) return;
    draftApplied.current = context.ticketId;
    for (const entry of draft) {
      const e = entry as { productId?: unknown; quantity?: unknown };
      if (typeof e?.productId === 'string' && Number(e.quantity) > 0) cart.setQty(e.productId, Number(e.quantity));
    }
  }, [context, draft, cart]);

  // The window events of notes confirmed elsewhere.
  useEffect(() => {
    const sameInvoice = (facturaAfectada: string) => {
      const ctx = latestContext.current;
      return !!ctx?.affectedInvoiceNumber && latest.current.cart.returnMode.active
        && normalizeSaleNumber(ctx.affectedInvoiceNumber) === normalizeSaleNumber(String(facturaAfectada ?? ''));
    };
    const onRecovered = (event: Event) => {
      const detail = (event as CustomEvent<RecoveredReturnDetail>).detail;
      if (!detail) return;
      event.preventDefault();
      if (!sameInvoice(detail.facturaAfectada)) {
        void (async () => {
          // A fiscal credit note's return that is not on screen yet is taken up first, then registered.
          const kept = await findReturnToResume().catch(() => null);
          const itsOwn = kept && normalizeSaleNumber(kept.facturaAfectada ?? '') === normalizeSaleNumber(String(detail.facturaAfectada ?? ''))
            && (kept.documentNumber === null || kept.documentNumber === detail.documentNumber);
          if (itsOwn) {
            const c = latest.current.cart;
            if (c.returnMode.active && c.returnMode.invoiceId === kept.ticketId) {
              // On screen already, its context maybe still being rebuilt: checked out once it is there.
              if (latestContext.current?.ticketId === kept.ticketId) latest.current.checkout();
              else resumeCheckout.current = true;
              return;
            }
            resumeCheckout.current = true;
            if (await resumeFromNote(kept)) return;
            resumeCheckout.current = false;
          }
          lostReturn(detail);
        })();
        return;
      }
      latest.current.checkout();
    };
    const lostReturn = (detail: RecoveredReturnDetail) => {
      toast.warning(detail.fiscal ? lostFiscalNoteText(detail.documentNumber) : (
        `El ${nonFiscalVoucherLabel('credit')} N° ${detail.documentNumber} quedó confirmado y la devolución ya no está en pantalla. Regístrela con «Registrar la devolución con lo que dice el comprobante», o hágala otra vez con las mismas cantidades: se registra con este comprobante, sin imprimir otro.`
      ), { duration: 12_000 });
      window.setTimeout(openEmissionRecovery, 400);
    };
    const onFromNote = (event: Event) => {
      const detail = (event as CustomEvent<RecoveredReturnDetail>).detail;
      if (!detail || !sameInvoice(detail.facturaAfectada)) return;
      clearReturn();
      toast.info(`La devolución en pantalla es la de la nota N° ${detail.documentNumber}, ya registrada: se cerró.`, { duration: 8_000 });
    };
    window.addEventListener(EVENT_REGISTER_RECOVERED_RETURN, onRecovered);
    window.addEventListener(EVENT_DEVOLUCION_DESDE_LA_NOTA, onFromNote);
    // Handed over by the recovery before this screen was there: taken now.
    const waiting = takeWaitingRecoveredReturn();
    if (waiting) onRecovered(new CustomEvent(EVENT_REGISTER_RECOVERED_RETURN, { detail: waiting, cancelable: true }));
    return () => {
      window.removeEventListener(EVENT_REGISTER_RECOVERED_RETURN, onRecovered);
      window.removeEventListener(EVENT_DEVOLUCION_DESDE_LA_NOTA, onFromNote);
    };
  }, [clearReturn, resumeFromNote]);
  const latestContext = useRef(context);
  latestContext.current = context;

  // Totals in return mode: the IGTF given back is the returned goods' share of the sale's.
  const figures = useMemo(() => {
    if (!returning || !context) return null;
    const goodsBs = cart.totals.totalBs ?? (rate ? roundCents(cart.totals.totalUSD * rate) : 0);
    const igtf = igtfShareOfReturn(context.originalIgtfBs, context.originalBaseIgtfBs, context.originalMercanciaBs, goodsBs, context.originalIgtfRate);
    const divisor = context.originalExchangeRate ?? o.todayRate;
    const displayTotalUsd = roundUsd4(roundCents(cart.totals.totalUSD + (divisor && divisor > 0 ? igtf.igtfBs / divisor : 0)));
    const paid = cart.payments.reduce((s, p) => s + p.amountUSD, 0);
    const pendingUsd = Math.max(0, roundCents(displayTotalUsd - paid));
    return { igtfBs: igtf.igtfBs, displayTotalUsd, pendingUsd };
  }, [returning, context, cart.totals.totalBs, cart.totals.totalUSD, cart.payments, rate, o.todayRate]);

  const allowed = useMemo(() => (context ? refundMethodsFor(context.originalPaymentMethods) : []), [context]);
  const onVoided = useCallback((charge: SaleTerminalCharge, usd: number) => {
    setCharges((c) => ({ voidable: c.voidable.filter((x) => x.id !== charge.id), alreadyVoided: c.alreadyVoided }));
    setVoidedIds((ids) => [...ids, charge.id]);
    latest.current.cart.addPayment(charge.methodCode ?? 'TDD', usd, voidDetails(charge), {
      terminalChargeId: charge.id, terminalChargeBs: charge.amountBs, cardType: charge.cardType,
      ...(charge.reference ? { referenceNumber: charge.reference } : {}),
    });
  }, []);

  const panelProps = returning && context && figures ? {
    allowedRefundMethods: allowed,
    maxCreditRefundUsd: context.originalCreditUsd,
    refundMethod,
    onRefundMethodChange: setRefundMethod,
    refundCustomerRegistered: context.customerRif !== null,
    elegidos: chosenBills,
    onSetElegidos: setChosenBills,
    displayTotalUsd: figures.displayTotalUsd,
    igtfDevueltoBsAnclado: figures.igtfBs,
    refundToCard: charges.voidable.length > 0 && rate
      ? <CardChargeVoidList charges={charges.voidable} pendingUsd={figures.pendingUsd} rate={rate} onVoided={onVoided} />
      : undefined,
    refundExtraNote: charges.voidable.length > 0 && rate && anyChargeNotVoidable(charges.voidable, figures.pendingUsd, rate)
      ? CARD_NOT_VOIDABLE_NOTE : undefined,
  } : {};

  /** A refund is always added; a cash one beyond what the drawer should hold warns first. */
  const warnCashRefund = (method: string, amountUsd: number, extra?: PaymentExtra) => {
    const view = drawer.data?.totals;
    const expected = view ? { bs: view.expectedBs, usd: view.expectedUsd } : latest.current.openingCash;
    if (!returning || !expected) return;
    const warning = cashRefundWarning({
      method, usd: amountUsd, bs: extra?.enteredBs ?? null, rate, expectedBs: expected.bs, expectedUsd: expected.usd,
      earlier: cart.payments.map((p) => ({ method: p.method, usd: p.amountUSD, bs: p.enteredBs ?? null })),
    });
    if (warning) toast.warning(warning, { duration: 12_000 });
  };

  const abandon = () => {
    const bankRefunds = cart.payments.some((p) => !!p.paymentValidationId);
    if (voidedIds.length === 0 && !bankRefunds) clearReturn();
    else setAskAbandon(true);
  };
  const abandonAnyway = async () => {
    setAuthAbandon(false);
    if (context) await saveReturnDraft(context.ticketId, cart.lines).catch(() => undefined);
    clearReturn();
    toast.info(RETURN_ABANDONED, { duration: 10_000 });
    o.focusSearch();
  };

  const alreadyVoidedBs = charges.alreadyVoided.reduce((s, c) => s + c.amountBs, 0);
  const cartNotice = returning && charges.alreadyVoided.length > 0 ? (
    <Alert severity="warning" sx={{ m: 1 }}>
      <Typography variant="subtitle2">{`Esta venta ya tiene ${formatBs(alreadyVoidedBs)} devueltos`}</Typography>
      <Typography variant="body2">
        El cobro con tarjeta se anuló en una devolución anterior que quedó a medias, así que ese dinero ya salió y no se puede traer de vuelta. Está aplicado abajo como reembolso: <b>no lo entregue otra vez</b>. Si esta devolución fuera por menos de lo que ya se devolvió, no va a poder confirmarse — tienen que ser los mismos artículos de aquella vez.
      </Typography>
    </Alert>
  ) : null;

  const voidedCount = voidedIds.length;
  const dialogs = (
    <>
      <Dormant open={authFor !== null && chooser === null}>
      <AuthorizationDialog
        open={authFor !== null && chooser === null} reason={startReturnReason(authFor ?? '')} requiredPermission="pos.return"
        onCancel={() => {
          setAuthFor(null);
          o.focusSearch();
        }}
        onSuccess={() => {
          const number = authFor;
          setAuthFor(null);
          if (number !== null) void start(number, null);
        }}
      />
      </Dormant>
      <Dormant open={chooser !== null}>
      <WhichSaleDialog
        open={chooser !== null} number={chooser?.number ?? ''} candidates={chooser?.candidates ?? []}
        onChoose={(candidate) => {
          const number = chooser?.number ?? '';
          setChooser(null);
          void start(number, candidate);
        }}
        onCancel={() => {
          setChooser(null);
          o.focusSearch();
        }}
      />
      </Dormant>
      <Dormant open={askAbandon}>
      <Dialog open={askAbandon} onClose={() => setAskAbandon(false)} maxWidth="xs" fullWidth aria-labelledby="plata-devuelta">
        <DialogTitle id="plata-devuelta">Ya se le devolvió la plata al cliente</DialogTitle>
        <DialogContent>
          <Typography variant="body2" gutterBottom>
            {voidedCount === 0 ? 'Se le mandó al cliente un reembolso por Pago Móvil'
              : voidedCount === 1 ? 'Se anuló un cobro con tarjeta de esta venta' : `Se anularon ${voidedCount} cobros con tarjeta de esta venta`}
            , y eso <b>no se puede deshacer</b>.
          </Typography>
          <Typography variant="body2">
            Si abandona ahora, la mercancía no vuelve al inventario y no queda nota de crédito que respalde el dinero devuelto. Lo correcto es terminar la devolución.
          </Typography>
        </DialogContent>
        <DialogActions>
          <Button color="error" onClick={() => {
            setAskAbandon(false);
            setAuthAbandon(true);
          }}>Abandonar igual</Button>
          <Button variant="contained" autoFocus onClick={() => setAskAbandon(false)}>Seguir con la devolución</Button>
        </DialogActions>
      </Dialog>
      </Dormant>
      <Dormant open={authAbandon}>
      <AuthorizationDialog
        open={authAbandon} reason={ABANDON_RETURN_REASON} requiredPermission="pos.return"
        onCancel={() => setAuthAbandon(false)} onSuccess={() => void abandonAnyway()}
      />
      </Dormant>
    </>
  );

  return { context, saleRate, request, abandon, panelProps, cartNotice, dialogs, warnCashRefund, refundMethod, voidedIds, chosenBills, clearReturn };
}

export type ReturnMode = ReturnType<typeof useReturnMode>;
