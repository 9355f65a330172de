// The rules of starting a return at the counter: which sales may be returned here and the
// texts of each refusal, the context the return's checkout works from, and the cart lines
// with what may still come back. Pure: the sale is read elsewhere.
import { roundUsd4 } from '../model/money';
import { formatBs, formatUsd } from '../model/formats';
import { igtfRateOfDocument } from '../payments/igtf-coverage';
import { isThermalInvoiceNumber, nonFiscalVoucherLabelOf } from '../receipts/numbers';
import type { SaleForReturn, SaleTicket } from '../returns/sale-lookup';
import type { CartLine, ReturnInvoice } from './cart-state';
import type { ReturnContext } from './return-context';

export const startReturnReason = (number: string): string => `iniciar la devolución del ticket #${number}`;
export const ABANDON_RETURN_REASON = 'abandonar una devolución con la plata ya devuelta';
export const PARKED_FOR_RETURN = 'Venta actual pausada para procesar la devolución.';
export const INVALID_TICKET_NUMBER = 'Número de ticket inválido.';
export const RESUME_FAILED =
  'La devolución quedó a medias tras reiniciar y no se pudo recuperar. Vuelva a iniciarla desde el número de la factura.';
export const ALREADY_REGISTERED_ON_RELOAD =
  'La devolución en pantalla ya había quedado registrada antes de reiniciar: se cerró sin emitir otra nota ni registrarla de nuevo.';
export const RETURN_ABANDONED =
  'Devolución abandonada. El cobro anulado queda marcado como "devuelto sin devolución" hasta que alguien lo resuelva.';
export const CARD_NOT_VOIDABLE_NOTE =
  'Esta venta se cobró con tarjeta y el cobro no se puede anular: conviene el crédito a favor. Devolver efectivo por una compra con tarjeta saca plata de la gaveta que nunca entró en ella.';

/** A refusal: its text and how long it shows. */
export interface Refusal {
  text: string;
  durationMs: number;
}

/** A provisional number (1 to 3 letters or digits, a hyphen, digits) upper-cased; any other text as a number; null when not one. */
export function parseReturnNumber(typed: string): string | null {
  const text = typed.trim().replace(/^#/, '').trim();
  if (/^[0-9A-Za-z]{1,3}-\d+$/.test(text)) return text.toUpperCase();
  const n = Number(text);
  return text !== '' && Number.isFinite(n) ? String(n) : null;
}

/** A sale that is not a finalized sale, refused with its text. */
export function saleKindRefusal(sale: Pick<SaleTicket, 'type' | 'status'>, number: string): Refusal | null {
  const refuse = (text: string) => ({ text, durationMs: 8_000 });
  if (sale.type === 'return') return refuse(`El ${number} es una devolución, no una venta. Busque el número de la factura original.`);
  if (sale.status === 'voided') return refuse(`La venta ${number} está anulada: ya se le devolvió todo al cliente.`);
  if (sale.type === 'sale' && sale.status !== 'finalized') return refuse(`La venta ${number} quedó sin terminar, así que no hay nada que devolver.`);
  if (sale.type !== 'sale') return refuse(`El ${number} no es una venta que se pueda devolver.`);
  return null;
}

/** The sale's document: its fiscal number, else its contingency invoice. */
export const saleDocumentOf = (sale: Pick<SaleTicket, 'fiscalDocumentNumber' | 'facturaDeContingencia'>): string | null =>
  sale.fiscalDocumentNumber ?? sale.facturaDeContingencia ?? null;

/**
 * The invoice the credit note cites: the fiscal number, never a contingency form (one rule
 * for a return started and one rebuilt after a reload).
 */
export function affectedInvoiceOf(sale: Pick<SaleTicket, 'fiscalDocumentNumber' | 'facturaDeContingencia'>): string | null {
  const fiscal = sale.fiscalDocumentNumber;
  if (!fiscal) return null;
  return sale.facturaDeContingencia && sale.facturaDeContingencia === fiscal ? null : fiscal;
}

/** A sale of another till: refused, naming that till. */
export function otherTillRefusal(
  sale: Pick<SaleTicket, 'terminalId' | 'fiscalDocumentNumber' | 'facturaDeContingencia'>,
  terminalId: string,
  till: { name: string | null; code: string } | null,
): Refusal | null {
  if (!sale.terminalId || sale.terminalId === terminalId) return null;
  const where = till ? `la caja "${till.name || till.code}" (código ${till.code})` : 'la caja donde se emitió';
  const doc = saleDocumentOf(sale);
  const text = doc && isThermalInvoiceNumber(doc)
    ? `Este ${nonFiscalVoucherLabelOf(doc)} se emitió en ${where}. La devolución debe hacerse en esa misma caja: su comprobante sale por la ticketera de esa caja, con su serie.`
    : `Esta factura se emitió en ${where}. La devolución debe hacerse en esa misma caja: la nota de crédito se imprime en su máquina fiscal.`;
  return { text, durationMs: 9_000 };
}

export const noDocumentUnanswered = (number: string): Refusal => ({
  text: `En esta caja la venta ${number} no tiene factura, y no se pudo consultar al servidor si se facturó después. Vuelva a intentarlo cuando haya conexión.`,
  durationMs: 12_000,
});
export const noDocument = (number: string): Refusal => ({
  text: `La venta ${number} está Pendiente de emisión de documento fiscal: no se le puede hacer una devolución. Si se reversa completa, anúlela desde Documentos → Ventas por facturar. Si el cliente devuelve sólo una parte, emita primero su factura ahí mismo y después haga la devolución, que sale con su nota de crédito.`,
  durationMs: 14_000,
});
export const zeroPrices = (number: string): Refusal => ({
  text: `Ticket ${number} tiene precios en cero (datos corruptos). Recupera stock vía ajuste de inventario en el admin.`,
  durationMs: 8_000,
});
export const fullyReturned = (number: string): Refusal => ({
  text: `Ticket ${number} ya fue devuelto completamente (incluyendo devoluciones offline en cola).`,
  durationMs: 6_000,
});

/** The id of a sale item: its own, else its place in the sale. */
export const saleItemId = (sale: Pick<SaleTicket, 'id'>, item: { id: string | null }, index: number): string => item.id ?? `${sale.id}::${index}`;

export const allPricesZero = (sale: Pick<SaleTicket, 'items'>): boolean =>
  sale.items.length > 0 && sale.items.every((item) => !(item.unitPriceUsd > 0));

/** The lines of the return: each sale item with what is still returnable (3 decimals, not below 0); none left are dropped. */
export function returnLines(sale: Pick<SaleTicket, 'id' | 'items'>, returned: Readonly<Record<string, number>>): CartLine[] {
  return sale.items.flatMap((item, index): CartLine[] => {
    const id = saleItemId(sale, item, index);
    const already = returned[id] ?? returned[item.productId] ?? 0;
    const left = Math.max(0, Math.round((item.quantity - already) * 1000) / 1000);
    if (!(left > 0)) return [];
    return [{
      productId: item.productId, sku: item.productSku ?? '', name: item.productName ?? item.productId, shortName: null, presentation: '',
      unitPrice: item.unitPriceUsd, vatRate: item.vatRate, promoDiscount: 0, discount: item.discountPercent / 100, quantity: 0,
      scanRequired: false, decimales: Number.isInteger(left) ? 0 : 3, targetQuantity: null, targetLocked: false,
      requiresRx: item.requiresRx === true, isControlled: false, originalQuantity: left, saleTicketItemId: id,
      ...(item.prescriptionItemId ? { prescriptionItemId: item.prescriptionItemId } : {}),
    }];
  });
}

/** The customer as the cart takes it: the walk-in "MOSTRADOR" without one. */
export function returnCustomer(sale: Pick<SaleTicket, 'customer'>): NonNullable<ReturnInvoice['customer']> {
  const c = sale.customer;
  if (!c?.documentNumber) return { doc: 'MOSTRADOR', name: 'Mostrador' };
  return { doc: `${c.documentType ?? 'V'}-${c.documentNumber}`, name: c.fullName ?? '' };
}

export interface ContextOptions {
  /** The number the cashier typed, when the sale has no ticket number. */
  typedNumber: string | number;
  provisionalNumber: string | null;
  isPending: boolean;
  /** Rebuilt after a reload: the card terminals of the sale are not read again. */
  rebuilt?: boolean;
}

/** The context the return's checkout works from. */
export function buildReturnContext(sale: SaleTicket, o: ContextOptions): ReturnContext {
  const exchange = sale.exchangeRateUsdBs && sale.exchangeRateUsdBs > 0 ? sale.exchangeRateUsdBs : null;
  const priceRate = sale.priceRateUsdBs && sale.priceRateUsdBs > 0 ? sale.priceRateUsdBs : null;
  const igtfUsd = sale.igtfAmountUsd;
  const igtfBs = sale.igtfAmountBs ?? Math.round(igtfUsd * (exchange ?? 0) * 100) / 100;
  const lotsByItemId: Record<string, string | null> = {};
  const soldByItemId: Record<string, number> = {};
  sale.items.forEach((item, index) => {
    const id = saleItemId(sale, item, index);
    lotsByItemId[id] = item.lotId;
    soldByItemId[id] = (soldByItemId[id] ?? 0) + item.quantity;
  });
  const puntoDelOriginal: ReturnContext['puntoDelOriginal'] = {};
  if (!o.rebuilt) {
    for (const p of sale.payments) {
      if (p.posTerminalCode && !puntoDelOriginal[p.paymentMethod]) {
        puntoDelOriginal[p.paymentMethod] = { cardType: p.cardType, posTerminalCode: p.posTerminalCode };
      }
    }
  }
  const c = sale.customer;
  return {
    ticketId: sale.id,
    ticketNumber: sale.ticketNumber ?? o.typedNumber,
    provisionalNumber: o.provisionalNumber,
    isPending: o.isPending,
    customerRif: c?.documentNumber ? `${c.documentType ?? 'V'}-${c.documentNumber}` : null,
    customerName: c?.fullName ?? null,
    affectedInvoiceNumber: affectedInvoiceOf(sale),
    affectedInvoiceDate: sale.fiscalDocumentDate ?? sale.createdAt ?? null,
    originalExchangeRate: priceRate ?? exchange,
    originalIgtfUsd: igtfUsd,
    originalIgtfBs: igtfBs,
    originalBaseIgtfBs: sale.igtfBaseBs,
    originalIgtfRate: igtfRateOfDocument(sale.igtfRate, sale.igtfBaseBs, igtfBs),
    originalMercanciaBs: (sale.subtotalExemptBs ?? 0) + (sale.subtotalTaxableBs ?? 0) + (sale.vatAmountBs ?? 0),
    originalNetUsd: roundUsd4(sale.totalUsd - igtfUsd),
    lotsByItemId,
    soldByItemId,
    originalPaymentMethods: [...new Set(sale.payments.map((p) => p.paymentMethod))],
    puntoDelOriginal,
    originalCreditUsd: roundUsd4(sale.payments.filter((p) => p.paymentMethod === 'CREDITO').reduce((s, p) => s + p.amountUsd, 0)),
  };
}

/** "Modo devolución · ticket 45." and, for a sale still queued, " (guardado sin conexión)". */
export const returnModeText = (number: string | number, pending: boolean): string =>
  `Modo devolución · ticket ${String(number)}${pending ? ' (guardado sin conexión)' : ''}.`;

/** A return taken up again after a restart from its fiscal credit note's row. */
export const resumedReturnText = (number: string | number, noteNumber: string | null): string =>
  noteNumber
    ? `La devolución del ticket ${String(number)} quedó a medias con su nota de crédito N° ${noteNumber} ya impresa: se retomó. Confírmela y se registra con esa nota, sin imprimir otra.`
    : `La devolución del ticket ${String(number)} quedó a medias mientras se imprimía su nota de crédito: se retomó. Al confirmarla, la máquina fiscal dice si la nota salió, y no se imprime otra si salió.`;

/** A fiscal credit note confirmed while its return could not be taken up on screen. */
export const lostFiscalNoteText = (noteNumber: string): string =>
  `La nota de crédito N° ${noteNumber} quedó confirmada y la devolución ya no está en pantalla. Regístrela con «Registrar la devolución con lo que dice la nota», o hágala otra vez con las mismas cantidades: se registra con esa nota, sin imprimir otra.`;

/** The refund method at the start: the sale's first method when allowed, else the first allowed, else bolivar cash. */
export function initialRefundMethod(saleMethods: readonly string[], allowed: readonly string[]): string {
  const first = saleMethods[0];
  if (first && allowed.includes(first)) return first;
  return allowed[0] ?? 'EFECTIVO_BS';
}

/** The sale's source as the screen reports it. */
export const isPendingSale = (sale: SaleForReturn): boolean => sale.source === 'pending';

export interface CashRefundCheck {
  method: string;
  /** The refund's dollars and, when entered, its bolivars. */
  usd: number;
  bs: number | null;
  rate: number | null;
  expectedBs: number;
  expectedUsd: number;
  /** Refunds already entered, in the same shape. */
  earlier: readonly { method: string; usd: number; bs: number | null }[];
}

/** The warning when a cash refund asks for more than the drawer should hold; null otherwise. */
export function cashRefundWarning(c: CashRefundCheck): string | null {
  const tail = 'Si la gaveta sí los tiene, reembolse y registre la carga de efectivo (Caja → Carga / retiro): hasta entonces, el arqueo va a mostrar un faltante de';
  if (c.method === 'EFECTIVO_BS') {
    if (!(c.rate && c.rate > 0)) return null;
    const rate = c.rate;
    const bsOf = (p: { usd: number; bs: number | null }) => (p.bs !== null && p.bs > 0 ? p.bs : p.usd * rate);
    const available = c.expectedBs - c.earlier.filter((p) => p.method === 'EFECTIVO_BS').reduce((s, p) => s + bsOf(p), 0);
    const asked = bsOf(c);
    if (!(asked - available > 0.01)) return null;
    return `El sistema ve ${formatBs(Math.max(0, available))} en la gaveta y el reembolso pide ${formatBs(asked)}. ${tail} ${formatBs(asked - available)}.`;
  }
  if (c.method === 'EFECTIVO_USD') {
    const available = c.expectedUsd - c.earlier.filter((p) => p.method === 'EFECTIVO_USD').reduce((s, p) => s + p.usd, 0);
    if (!(c.usd - available > 0.01)) return null;
    return `El sistema ve ${formatUsd(Math.max(0, available))} en efectivo en la gaveta y el reembolso pide ${formatUsd(c.usd)}. ${tail} ${formatUsd(c.usd - available)}.`;
  }
  return null;
}

/** "Se devuelve a la tasa de la factura…" when the sale's rate differs from today's. */
export function bannerRateText(saleRate: number | null, todayRate: number | null): string | null {
  if (!(saleRate && saleRate > 0 && todayRate && todayRate > 0)) return null;
  if (!(Math.abs(saleRate - todayRate) > 0.0001)) return null;
  const four = (n: number) => {
    const [whole = '0', decimals = '0000'] = n.toFixed(4).split('.');
    return `${whole.replace(/\B(?=(\d{3})+(?!\d))/g, '.')},${decimals}`;
  };
  return `Se devuelve a la tasa de la factura: Bs ${four(saleRate)} (hoy es ${four(todayRate)}). Una devolución reversa lo que se cobró, no lo que valdría hoy.`;
}

/** The drawer as the panel sees it in a return: the bills already put in refund payments are no longer there. */
export function drawerLessRefundBills<Bill extends { denomination: number; serial: string | null }>(
  usdStock: Readonly<Record<number, number>>,
  enGaveta: readonly Bill[],
  payments: readonly { bills?: readonly { denomination: number; serial?: string }[] }[],
): { usdStock: Record<number, number>; enGaveta: Bill[] } {
  const stock: Record<number, number> = { ...usdStock };
  const serials = new Set<string>();
  for (const bill of payments.flatMap((p) => p.bills ?? [])) {
    stock[bill.denomination] = Math.max(0, (stock[bill.denomination] ?? 0) - 1);
    if (bill.serial) serials.add(bill.serial);
  }
  return { usdStock: stock, enGaveta: enGaveta.filter((b) => !b.serial || !serials.has(b.serial)) };
}
