// Fiscal documents as printer command lists: customer, header, reference, items,
// discounts and payments of invoices and credit or debit notes. Pure and total: missing
// values become zeros or defaults. A guard, when given, collects the numbers that would
// not fit their fields, so that an emitter can refuse before anything is printed.
import { formatBs } from '../model/formats';
import { roundCents, usdToBs } from '../model/money';
import { lineListAndDiscount, lineUnitTotalExact, priceWithoutVat, vatBreakdown, vatBreakdownExact, type VatLine } from '../model/vat';
import {
  AMOUNT_DIGITS, amountField, digitFieldProblem, DISCOUNT_DIGITS, discountField, invoiceTaxFlag, mediumField, noteTaxDigit,
  PRICE_DIGITS, priceField, printerDocumentId, printerItemName, printerText, QUANTITY_DIGITS, quantityField,
} from './fields';
import { fiscalMediumOf, FOREIGN_CURRENCY_MEDIUM, type FiscalMediumSource } from './media';

export type FiscalCommandList = string[];

/** Operator texts of the numbers that would not fit their fields, in command order. */
export interface FieldGuard {
  problems: string[];
}

export interface FiscalLine extends VatLine {
  name?: string | null;
  shortName?: string | null;
  discountLabel?: string | null;
}

export interface FiscalCustomer {
  doc?: string | null;
  name?: string | null;
  address?: string | null;
}

/** A payment as the printer sees it: its medium, its bolivars, and whether it is foreign currency. */
export interface PrinterPayment {
  medium: number;
  amountBs: number;
  isFx: boolean;
}

type Field = 'price' | 'quantity' | 'discount' | 'payment';
const FIELD_DIGITS: Record<Field, number> = {
  price: PRICE_DIGITS, quantity: QUANTITY_DIGITS, discount: DISCOUNT_DIGITS, payment: AMOUNT_DIGITS,
};
const SCALE: Record<Field, number> = { price: 100, quantity: 1000, discount: 100, payment: 100 };

function fieldProblemText(field: Field, problem: 'negative' | 'too-wide', value: number, item: string): string {
  const shown = field === 'quantity' ? String(value) : formatBs(value);
  const subject = {
    price: `el precio de «${item}» (${shown})`,
    quantity: `la cantidad de «${item}» (${shown})`,
    discount: `el descuento de «${item}» (${shown})`,
    payment: `un pago de ${shown}`,
  }[field];
  return problem === 'negative'
    ? `La impresora fiscal no admite números negativos: ${subject}.`
    : `El número no cabe en su campo de la impresora fiscal: ${subject}.`;
}

function guardField(guard: FieldGuard | undefined, field: Field, value: number, item = ''): void {
  if (!guard) return;
  const problem = digitFieldProblem(value * SCALE[field], FIELD_DIGITS[field]);
  if (problem) guard.problems.push(fieldProblemText(field, problem, value, item));
}

/** Price without VAT, quantity and description; the price from the unit bolivars with VAT. */
export function itemCommandBody(unitBsWithVat: number, line: FiscalLine, description: string, guard?: FieldGuard): string {
  const price = priceWithoutVat(unitBsWithVat, line.vatRate);
  guardField(guard, 'price', price, description);
  guardField(guard, 'quantity', line.quantity, description);
  return `${priceField(price)}${quantityField(line.quantity)}${printerText(description)}`;
}

export function invoiceItemCommand(unitBsWithVat: number, line: FiscalLine, guard?: FieldGuard): string {
  return invoiceTaxFlag(line.vatRate) + itemCommandBody(unitBsWithVat, line, printerItemName(line), guard);
}

export type NoteKind = 'credit' | 'debit';

export function noteItemCommand(kind: NoteKind, unitBsWithVat: number, line: FiscalLine, guard?: FieldGuard): string {
  const lead = kind === 'credit' ? 'd' : '`';
  return lead + noteTaxDigit(line.vatRate) + itemCommandBody(unitBsWithVat, line, printerItemName(line), guard);
}

/** 0.125 gives "12,5%". */
export function discountPercentText(discount: number): string {
  return `${String(Math.round(discount * 10000) / 100).replace('.', ',')}%`;
}

export function invoiceDiscountCommands(discountBs: number, label: string, item = '', guard?: FieldGuard): FiscalCommandList {
  guardField(guard, 'discount', discountBs, item);
  return [`q-${discountField(discountBs)}`, `@${printerText(label, 40)}`];
}

export interface DiscountedLine {
  discount?: number | null;
  manualDiscount?: number | null;
  promotionName?: string | null;
}

/** The comment the sales screen passes as a line's `discountLabel`; null without a discount. */
export function discountCommentLine(line: DiscountedLine): string | null {
  const discount = line.discount ?? 0;
  if (!(discount > 0)) return null;
  if ((line.manualDiscount ?? 0) > 0) return `DESCUENTO ${discountPercentText(discount)}`;
  const promotion = (line.promotionName ?? '').trim();
  if (promotion) return `PROMOCION ${promotion}`;
  return `DESCUENTO ${discountPercentText(discount)}`;
}

const given = (value: string | number | null | undefined): value is string | number =>
  value !== null && value !== undefined && String(value).trim() !== '';

/** Up to three header lines: control number and till joined, then the address. */
export function invoiceHeaderCommands(
  provisional: string | number | null | undefined,
  terminalCode: string | null | undefined,
  address: string | null | undefined,
): FiscalCommandList {
  const x = given(provisional) ? printerText(`NRO DE CONTROL: ${provisional}`) : null;
  const y = given(terminalCode) ? printerText(`CAJA: ${terminalCode}`) : null;
  const lines: string[] = [];
  if (x && y) lines.push(`${x} | ${y}`);
  else if (x || y) lines.push((x ?? y)!);
  if (given(address)) lines.push(printerText(`DIR: ${address}`));
  return lines.slice(0, 3).map((line, i) => `i0${i + 1}${line}`);
}

const isCounterCustomer = (id: string) => id === '' || id === 'MOSTRADOR';

/** Nothing for a counter sale; else the id and, when given, the name (30 characters). */
export function invoiceCustomerCommands(doc: string | null | undefined, name: string | null | undefined): FiscalCommandList {
  const id = printerDocumentId(doc);
  if (isCounterCustomer(id)) return [];
  const commands = [`iR*${id}`];
  if (given(name)) commands.push(`iS*${printerText(name).slice(0, 30)}`);
  return commands;
}

/** A note always names its customer: a counter sale as "V-00000000", "CONSUMIDOR FINAL". */
export function noteCustomerCommands(doc: string | null | undefined, name: string | null | undefined): FiscalCommandList {
  const id = printerDocumentId(doc);
  const shownName = given(name) ? printerText(name).slice(0, 30).trim() : 'CONSUMIDOR FINAL';
  return [`iR*${isCounterCustomer(id) ? 'V-00000000' : id}`, `iS*${shownName}`];
}

export interface NoteReference {
  affectedInvoiceNumber?: string | number | null;
  /** DD/MM/YYYY. */
  affectedInvoiceDate?: string | null;
  affectedMachineSerial?: string | null;
}

export function noteReferenceCommands(reference: NoteReference): FiscalCommandList {
  const digits = String(reference.affectedInvoiceNumber ?? '').replace(/\D/g, '');
  const date = (reference.affectedInvoiceDate ?? '').replace(/[^0-9/]/g, '').slice(0, 10);
  return [
    `iF*${digits.padStart(12, '0').slice(-12)}`,
    `iD*${date}`,
    `iI*${printerDocumentId(reference.affectedMachineSerial)}`,
  ];
}

export interface PaymentCommandOptions {
  /** The document closes with IGTF (the printer is programmed for it). */
  igtf: boolean;
  /** The medium that closes the IGTF; used only from 1 to 19. */
  igtfMedium?: number | null;
  /** Invoices: the payments; notes: none. */
  payments?: readonly PrinterPayment[];
  /** The document's bolivars. */
  documentBs?: number | null;
  /** Bolivars of foreign currency on which the sale charged IGTF. */
  divisaAplicadaBs?: number | null;
  /** Notes: dollars paid in foreign currency, at `rate`. */
  fxPaidUsd?: number;
  rate?: number;
  /** Notes: bolivars of foreign currency declared on the note. */
  divisaBsAnclada?: number | null;
}

const COUNTED_BS = 0.005;

/** Every payment but the last with its amount, the last with its medium only (the printer takes the rest). */
function paymentsTakingTheRest(payments: readonly PrinterPayment[], guard?: FieldGuard): FiscalCommandList {
  return payments.map((p, i) => {
    if (i === payments.length - 1) return `1${mediumField(p.medium)}`;
    guardField(guard, 'payment', p.amountBs);
    return `2${mediumField(p.medium)}${amountField(p.amountBs)}`;
  });
}

export function buildPaymentCommands(options: PaymentCommandOptions, guard?: FieldGuard): FiscalCommandList {
  const payments = (options.payments ?? []).filter((p) => p.amountBs > COUNTED_BS);
  const medium = options.igtfMedium != null && options.igtfMedium >= 1 && options.igtfMedium <= 19 ? options.igtfMedium : null;
  const documentBs = options.documentBs ?? null;

  if (!options.igtf) {
    return payments.length === 0 ? ['3', '101'] : ['3', ...paymentsTakingTheRest(payments, guard)];
  }

  if (payments.length === 0) {
    const anchored = (options.divisaBsAnclada ?? 0) > 0 ? options.divisaBsAnclada! : 0;
    const fxPaidUsd = options.fxPaidUsd ?? 0;
    if (!(fxPaidUsd > 0 || anchored > 0)) return ['101', '199'];
    const declared = anchored > 0 ? roundCents(anchored) : roundCents(fxPaidUsd * (options.rate ?? 0));
    const foreign = documentBs !== null ? Math.min(declared, documentBs) : declared;
    guardField(guard, 'payment', foreign);
    const commands = [`220${amountField(foreign)}`];
    if (medium !== null && documentBs !== null) {
      const rest = roundCents(Math.max(0, documentBs - foreign));
      if (rest > COUNTED_BS) commands.push(`201${amountField(rest)}`);
    }
    commands.push(medium !== null ? `1${mediumField(medium)}` : '101', '199');
    return commands;
  }

  const commands = ['3'];
  const foreignPayments = payments.filter((p) => p.isFx);
  const nationalPayments = payments.filter((p) => !p.isFx);
  if (foreignPayments.length > 0) {
    const foreignBs = roundCents(foreignPayments.reduce((sum, p) => sum + p.amountBs, 0));
    const applied = roundCents(options.divisaAplicadaBs ?? 0);
    const declared = applied > 0 && applied <= foreignBs
      ? applied
      : documentBs !== null ? Math.min(foreignBs, documentBs) : foreignBs;
    guardField(guard, 'payment', declared);
    commands.push(`2${mediumField(FOREIGN_CURRENCY_MEDIUM)}${amountField(declared)}`);
    if (medium !== null) {
      let rest = documentBs !== null ? roundCents(Math.max(0, documentBs - declared)) : Infinity;
      for (const p of nationalPayments) {
        const amount = Math.min(p.amountBs, rest);
        if (amount > COUNTED_BS) {
          guardField(guard, 'payment', amount);
          commands.push(`2${mediumField(p.medium)}${amountField(amount)}`);
          rest = roundCents(rest - amount);
        }
      }
      commands.push(`1${mediumField(medium)}`);
    } else if (nationalPayments.length === 0) {
      commands.push('101');
    } else {
      commands.push(...paymentsTakingTheRest(nationalPayments, guard));
    }
  } else {
    commands.push(...paymentsTakingTheRest(nationalPayments, guard));
  }
  commands.push('199');
  return commands;
}

export type IgtfConfigurationCheck =
  | { ok: false; message: string }
  | { ok: true; cierreIgtf: boolean; divisaComoNacional: boolean };

export const IGTF_NOT_CONFIGURED =
  'La venta cobró IGTF y la impresora no está configurada para IGTF: la factura saldría sin él. Soporte técnico lo activa con Ctrl+Alt+I → «Impresora fiscal» → «3 · IGTF» → «Configurar la máquina para IGTF», después de un Reporte Z y antes de la primera venta del día.';

/** Whether the sale's IGTF and the printer's programming agree, and how the document closes. */
export function checkIgtfConfiguration(cobroIgtf: boolean, maquinaIgtf: boolean): IgtfConfigurationCheck {
  if (cobroIgtf && !maquinaIgtf) return { ok: false, message: IGTF_NOT_CONFIGURED };
  return { ok: true, cierreIgtf: maquinaIgtf, divisaComoNacional: maquinaIgtf && !cobroIgtf };
}

export interface InvoicePayment extends FiscalMediumSource {
  amountUsd?: number | null;
  amountBs?: number | null;
}

export interface InvoiceRequest {
  port: string;
  lines: readonly FiscalLine[];
  exchangeRateUsdBs: number;
  /** The rate the prices were set at; the exchange rate when absent. */
  tasaDePreciosUsdBs?: number | null;
  customer?: FiscalCustomer | null;
  fxPaidUsd?: number;
  bsPaidUsd?: number;
  provisional?: string | number | null;
  terminalCode?: string | null;
  payments?: readonly InvoicePayment[];
  /** The sale charged IGTF. */
  cobroIgtf?: boolean;
  /** Bolivars of foreign currency on which IGTF was charged. */
  igtfBaseBs?: number | null;
}

export interface PrinterIgtfSettings {
  igtfEnabled: boolean;
  igtfFiscalMedium?: number | null;
}

/** The invoice's payments as the printer takes them; foreign currency declared as national when the sale charged no IGTF. */
export function printerPayments(request: InvoiceRequest, divisaComoNacional: boolean): PrinterPayment[] {
  const rate = request.exchangeRateUsdBs;
  return (request.payments ?? []).map((p) => {
    const own = fiscalMediumOf(p);
    const medium = divisaComoNacional && own >= FOREIGN_CURRENCY_MEDIUM ? 2 : own;
    const amountUsd = p.amountUsd ?? 0;
    const amountBs = p.isFx ? usdToBs(amountUsd, rate) : p.amountBs != null ? p.amountBs : amountUsd * rate;
    return { medium, amountBs, isFx: divisaComoNacional ? false : Boolean(p.isFx) };
  });
}

export function buildInvoiceCommands(request: InvoiceRequest, settings: PrinterIgtfSettings, guard?: FieldGuard): FiscalCommandList {
  const check = checkIgtfConfiguration(Boolean(request.cobroIgtf), settings.igtfEnabled);
  const cierreIgtf = check.ok ? check.cierreIgtf : false;
  const divisaComoNacional = check.ok ? check.divisaComoNacional : false;
  const priceRate = (request.tasaDePreciosUsdBs ?? 0) > 0 ? request.tasaDePreciosUsdBs! : request.exchangeRateUsdBs;
  const customer = request.customer ?? {};

  const commands: FiscalCommandList = [
    ...invoiceCustomerCommands(customer.doc, customer.name),
    ...invoiceHeaderCommands(request.provisional, request.terminalCode, customer.address),
  ];
  for (const line of request.lines) {
    const { listaUnitBs, descuentoBs } = lineListAndDiscount(line, priceRate);
    commands.push(invoiceItemCommand(listaUnitBs, line, guard));
    if (descuentoBs >= 0.01) {
      const label = (line.discountLabel ?? '').trim() || `DESCUENTO ${discountPercentText(line.discount ?? 0)}`;
      commands.push(...invoiceDiscountCommands(descuentoBs, label, printerItemName(line), guard));
    }
  }
  commands.push(...buildPaymentCommands({
    igtf: cierreIgtf,
    igtfMedium: settings.igtfFiscalMedium,
    fxPaidUsd: divisaComoNacional ? 0 : request.fxPaidUsd ?? 0,
    rate: request.exchangeRateUsdBs,
    payments: printerPayments(request, divisaComoNacional),
    documentBs: vatBreakdown(request.lines, priceRate).subtotalBs,
    divisaAplicadaBs: (request.igtfBaseBs ?? 0) > 0 ? request.igtfBaseBs : null,
  }, guard));
  return commands;
}

export interface NoteRequest {
  port: string;
  kind: NoteKind;
  reference: NoteReference;
  lines: readonly FiscalLine[];
  exchangeRateUsdBs: number;
  customer?: FiscalCustomer | null;
  fxPaidUsd?: number;
  bsPaidUsd?: number;
  /** Bolivars of foreign currency declared on the note. */
  divisaBs?: number | null;
}

export function buildNoteCommands(request: NoteRequest, settings: PrinterIgtfSettings, guard?: FieldGuard): FiscalCommandList {
  const rate = request.exchangeRateUsdBs;
  const customer = request.customer ?? {};
  const commands: FiscalCommandList = [
    ...noteReferenceCommands(request.reference),
    ...noteCustomerCommands(customer.doc, customer.name),
    ...request.lines.map((line) => noteItemCommand(request.kind, lineUnitTotalExact(line, rate), line, guard)),
  ];
  commands.push(...buildPaymentCommands({
    igtf: settings.igtfEnabled,
    igtfMedium: settings.igtfFiscalMedium,
    fxPaidUsd: request.fxPaidUsd ?? 0,
    rate,
    divisaBsAnclada: request.divisaBs ?? null,
    documentBs: vatBreakdownExact(request.lines, rate).subtotalBs,
  }, guard));
  return commands;
}

export interface FiscalTotalsBs {
  exemptBs: number;
  taxableBaseBs: number;
  vatBs: number;
  /** Keys are the VAT rates as text ("0.16"). */
  taxableBaseByRateBs: Record<string, number>;
}

/** What a note declares, from the unrounded unit amounts. */
export function fiscalTotalsBs(lines: readonly VatLine[], rate: number): FiscalTotalsBs {
  const breakdown = vatBreakdownExact(lines, rate);
  const bases = [...breakdown.baseByRateBs.values()];
  return {
    exemptBs: breakdown.exemptBs,
    taxableBaseBs: roundCents(bases.reduce((sum, base) => sum + base, 0)),
    vatBs: breakdown.vatBs,
    taxableBaseByRateBs: Object.fromEntries([...breakdown.baseByRateBs].map(([vatRate, base]) => [String(vatRate), base])),
  };
}
