// The non-fiscal document on paper: sale, copy, test print, credit or debit note. Its
// amounts come from the VAT arithmetic of page/model at the document's price rate;
// notes use the unrounded units, so a note matches the figures of its fiscal twin.
import { roundCents } from '../model/money';
import {
  lineUnitTotalBs,
  lineUnitTotalExact,
  priceWithoutVat,
  vatBreakdown,
  vatBreakdownExact,
  type VatLine,
} from '../model/vat';
import { ALIGN_CENTER, ALIGN_LEFT, ESC_INIT, PARTIAL_CUT, ReceiptWriter, feedLines } from './escpos';
import {
  RECEIPT_PAYMENT_LABELS,
  formatReceiptBs,
  formatReceiptDate,
  formatReceiptPercent,
  formatReceiptQuantity,
  formatReceiptTime,
  formatThermalDocumentNumber,
  vatLetter,
  type ThermalNoteType,
} from './numbers';
import { toNonFiscalWording } from './wording';

export const FACTURA_TERMICA = 'factura_termica';

/** The header every paper carries. */
export interface BusinessHeader {
  name: string;
  rif: string;
  address: string;
  cityState: string;
  phone: string;
  footer: string;
}

export const DEFAULT_BUSINESS_HEADER: Readonly<BusinessHeader> = {
  name: '', rif: '', address: '', cityState: '', phone: '', footer: 'Gracias por su compra',
};

export interface ReceiptLine {
  name: string;
  /** Dollars, VAT included. */
  unitPrice?: number | null;
  /** Fraction 0..1. */
  discount?: number | null;
  quantity?: number | null;
  /** Fraction. */
  vatRate?: number | null;
  discountLabel?: string | null;
}

export interface ReceiptPayment {
  method: string;
  amountUsd?: number | null;
  amountBs?: number | null;
  isFx?: boolean | null;
  currency?: string | null;
}

/** The fields of a non-fiscal document (an emission request or its stored snapshot) read here. */
export interface ReceiptDocument {
  exchangeRateUsdBs?: unknown;
  tasaDePreciosUsdBs?: unknown;
  lines: readonly ReceiptLine[];
  terminalCode?: string | null;
  customer?: { name?: string | null; doc?: string | null; address?: string | null } | null;
  igtfBs?: number | null;
  igtfRate?: number | null;
  igtfBaseBs?: number | null;
  payments?: readonly ReceiptPayment[] | null;
}

export interface ThermalNote {
  tipo: ThermalNoteType;
  facturaAfectada: string;
  fechaAfectada: string;
  motivo?: string | null;
}

export interface ReceiptOptions {
  serie: string;
  correlativo: number;
  emitidaEl: string | number | Date;
  nota?: ThermalNote | null;
  copia?: boolean;
  prueba?: boolean;
}

const numberOr0 = (value: unknown): number => {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
};

/** The rate of the document, and the rate its prices are read at (the price rate when above 0). */
export function receiptRates(doc: Pick<ReceiptDocument, 'exchangeRateUsdBs' | 'tasaDePreciosUsdBs'>) {
  const rate = numberOr0(doc.exchangeRateUsdBs);
  const prices = numberOr0(doc.tasaDePreciosUsdBs);
  return { rate, priceRate: prices > 0 ? prices : rate };
}

const vatLineOf = (line: ReceiptLine): VatLine => ({
  unitPrice: numberOr0(line.unitPrice),
  discount: numberOr0(line.discount),
  quantity: numberOr0(line.quantity),
  vatRate: numberOr0(line.vatRate),
});

const isBolivarPayment = (p: ReceiptPayment) => p.isFx !== true && (p.currency == null || p.currency === 'VES');

function writeHeader(w: ReceiptWriter, header: BusinessHeader): void {
  if (header.name) w.bold((b) => b.wrapped(header.name));
  if (header.rif) w.line(`RIF: ${header.rif}`);
  if (header.address) w.wrapped(header.address);
  if (header.cityState) w.line(header.cityState);
  if (header.phone) w.line(`Tel: ${header.phone}`);
}

export function buildReceiptBytes(doc: ReceiptDocument, header: BusinessHeader, options: ReceiptOptions): number[] {
  const { nota } = options;
  const { rate, priceRate } = receiptRates(doc);
  const unitOf = nota ? lineUnitTotalExact : lineUnitTotalBs;
  const w = new ReceiptWriter().command(ESC_INIT);

  const title = nota
    ? `DOCUMENTO NO FISCAL - ${nota.tipo === 'credit' ? 'DEVOLUCION' : 'CARGO ADICIONAL'}`
    : 'DOCUMENTO NO FISCAL';
  w.command(ALIGN_CENTER).bold((b) => b.wrapped(title));
  if (options.prueba) w.bold((b) => b.line('IMPRESION DE PRUEBA'));
  if (options.copia) w.bold((b) => b.line('COPIA'));
  w.line();
  writeHeader(w, header);
  w.command(ALIGN_LEFT).dashes();

  w.bold((b) => b.line(`Comprobante N° ${formatThermalDocumentNumber(options.serie, options.correlativo, nota?.tipo)}`));
  w.twoColumns(`FECHA: ${formatReceiptDate(options.emitidaEl)}`, `HORA: ${formatReceiptTime(options.emitidaEl)}`);
  if (doc.terminalCode) w.line(`CAJA: ${doc.terminalCode}`);
  if (nota) {
    w.twoColumns('COMPROBANTE AFECTADO', nota.facturaAfectada);
    w.twoColumns('DE FECHA', nota.fechaAfectada);
    if (nota.motivo) w.wrapped(`MOTIVO: ${toNonFiscalWording(nota.motivo)}`);
  }
  w.dashes();

  const customer = doc.customer ?? {};
  if (customer.name) w.wrapped(`NOMBRE O RAZON SOCIAL: ${customer.name}`);
  w.line(`RIF/C.I.: ${customer.doc || '-'}`);
  if (customer.address) w.wrapped(`DIRECCION: ${customer.address}`);
  w.dashes();

  for (const line of doc.lines) {
    const v = vatLineOf(line);
    const netUnitBase = priceWithoutVat(unitOf(v, priceRate), v.vatRate);
    const listUnitBase = (v.discount ?? 0) > 0 ? priceWithoutVat(unitOf({ ...v, discount: 0 }, priceRate), v.vatRate) : netUnitBase;
    const net = roundCents(netUnitBase * v.quantity);
    const list = roundCents(listUnitBase * v.quantity);
    w.line(`${formatReceiptQuantity(v.quantity)} x ${formatReceiptBs(listUnitBase)}`);
    w.wrappedTwoColumns(`${String(line.name ?? '').toUpperCase()} ${vatLetter(v.vatRate)}`, formatReceiptBs(list));
    if (list - net > 0.004) {
      const label = line.discountLabel?.trim() || `DESCUENTO ${formatReceiptPercent(v.discount)}`;
      w.wrappedTwoColumns(`  ${label}`, `-${formatReceiptBs(list - net)}`);
    }
  }
  w.dashes();

  const breakdown = (nota ? vatBreakdownExact : vatBreakdown)(doc.lines.map(vatLineOf), priceRate);
  const bases = [...breakdown.baseByRateBs].sort(([a], [b]) => b - a);
  w.twoColumns('SUBTOTAL', formatReceiptBs(roundCents(bases.reduce((sum, [, base]) => sum + base, 0) + breakdown.exemptBs)));
  w.twoColumns('EXENTO (E)', formatReceiptBs(breakdown.exemptBs));
  for (const [vatRate, base] of bases) {
    const tag = `${vatLetter(vatRate)} ${formatReceiptPercent(vatRate)}`;
    w.twoColumns(`BI ${tag}`, formatReceiptBs(base));
    w.twoColumns(`IVA ${tag}`, formatReceiptBs(roundCents(base * vatRate)));
  }
  const igtf = numberOr0(doc.igtfBs);
  if (igtf > 0) {
    const percent = formatReceiptPercent(doc.igtfRate);
    if (doc.igtfBaseBs != null) w.twoColumns(`BI IGTF ${percent}`, formatReceiptBs(doc.igtfBaseBs));
    w.twoColumns(`IGTF ${percent}`, formatReceiptBs(igtf));
  }
  w.dashes().bold((b) => b.twoColumns('TOTAL', formatReceiptBs(roundCents(breakdown.subtotalBs + igtf))));

  const payments = doc.payments ?? [];
  if (payments.length > 0) {
    w.dashes();
    for (const p of payments) {
      const label = (RECEIPT_PAYMENT_LABELS[p.method] ?? p.method).toUpperCase();
      const bs = isBolivarPayment(p) && p.amountBs != null ? p.amountBs : numberOr0(p.amountUsd) * rate;
      w.twoColumns(label, formatReceiptBs(bs));
    }
  }
  w.dashes();

  if (options.copia) w.command(ALIGN_CENTER).line('REIMPRESION: NO ES OTRA OPERACION').command(ALIGN_LEFT);
  if (options.prueba) w.command(ALIGN_CENTER).line('PRUEBA: SIN VALIDEZ').command(ALIGN_LEFT);
  w.command(ALIGN_CENTER);
  if (header.footer) w.line().line(header.footer);
  w.line().bold((b) => b.line('NO FISCAL')).command(ALIGN_LEFT);
  return w.command(feedLines(3)).command(PARTIAL_CUT).bytes();
}

/** The test receipt: two products of Bs 200,00 at 40 Bs/USD, one taxed and one exempt. */
export function buildTestReceiptBytes(header: BusinessHeader, now: Date = new Date()): number[] {
  const doc: ReceiptDocument = {
    exchangeRateUsdBs: 40,
    customer: { name: 'Cliente de Prueba', doc: 'V-12345678' },
    payments: [{ method: 'EFECTIVO_BS', amountUsd: 10.8 }],
    lines: [
      { name: 'Producto gravado', unitPrice: 5.8, quantity: 1, vatRate: 0.16 },
      { name: 'Producto exento', unitPrice: 5, quantity: 1, vatRate: 0 },
    ],
  };
  return buildReceiptBytes(doc, header, { serie: '000', correlativo: 0, emitidaEl: now, prueba: true });
}
