// A finished sale read as the till keeps it without the back end: the documents it issued,
// its bolivar total and the ticket in the back end's shape built from the payload alone.
// Pure: no SQL, no network.
import { roundCents } from '../model/money';
import type { EmittedDocument, SaleTicketPayload, TicketLocalDetail } from '../model/ticket-payload';

const CONTINGENCY = 'factura_contingencia';
const WALK_IN_DOCUMENT = 'MOSTRADOR';

/** The documents that count: not "failed", and numbered. */
const issued = (docs: readonly EmittedDocument[] | undefined): EmittedDocument[] =>
  (docs ?? []).filter((d) => d.status !== 'failed' && !!d.documentNumber);

/** The first issued document that is not a contingency invoice; the sale's `fiscalDocumentNumber`. */
export function firstIssuedDocumentNumber(docs: readonly EmittedDocument[] | undefined): string | null {
  return issued(docs).find((d) => d.documentType !== CONTINGENCY)?.documentNumber ?? null;
}

/** The first issued contingency invoice (a pre-printed form filled by hand). */
export function contingencyDocumentNumber(docs: readonly EmittedDocument[] | undefined): string | null {
  return issued(docs).find((d) => d.documentType === CONTINGENCY)?.documentNumber ?? null;
}

/** The document a sale has issued (printed first, else the contingency form), or null. */
export function issuedDocumentNumber(docs: readonly EmittedDocument[] | undefined): string | null {
  return firstIssuedDocumentNumber(docs) ?? contingencyDocumentNumber(docs);
}

/** Exempt + base + VAT + the IGTF in bolivars, to the cent; 0 for a sale without those figures. */
export function localSaleTotalBs(p: SaleTicketPayload): number {
  const exempt = p.subtotalExemptBs ?? 0;
  const taxable = p.subtotalTaxableBs ?? 0;
  const vat = p.vatAmountBs ?? 0;
  if (exempt === 0 && taxable === 0 && vat === 0) return 0;
  return roundCents(exempt + taxable + vat + (p.localDetail.igtfAmountUsd ?? 0) * p.exchangeRateUsdBs);
}

/**
 * The local detail's customer from the counter's document ("V-12345678") and name: null for
 * no document or the walk-in "MOSTRADOR". The type is the text before the first hyphen ("V"
 * when that is empty); without a hyphen the whole document is both type and number.
 */
export function localDetailCustomer(document: string | null | undefined, fullName: string): TicketLocalDetail['customer'] {
  const doc = (document ?? '').trim();
  if (!doc || doc.toUpperCase() === WALK_IN_DOCUMENT) return null;
  const hyphen = doc.indexOf('-');
  if (hyphen < 0) return { documentType: doc, documentNumber: doc, fullName };
  return { documentType: doc.slice(0, hyphen) || 'V', documentNumber: doc.slice(hyphen + 1), fullName };
}

const sumUsd = (payments: readonly { amountUsd: number }[]): number => payments.reduce((s, x) => s + x.amountUsd, 0);

/** The ticket of a sale kept on the till, in the back end's shape; ids are the client UUID's. */
export function buildLocalSaleTicket(p: SaleTicketPayload, documentNumber: string | null) {
  const detail = p.localDetail;
  const paid = sumUsd(detail.payments);
  const createdAt = p.clientCreatedAt || new Date().toISOString();
  const dated = issued(p.emittedDocuments)[0];
  return {
    id: p.clientUuid,
    clientUuid: p.clientUuid,
    ticketNumber: null,
    provisionalNumber: p.provisionalNumber,
    status: 'finalized',
    type: 'sale',
    totalUsd: Number.isFinite(detail.totalUsd) ? detail.totalUsd : paid,
    totalPaidUsd: paid,
    changeUsd: 0,
    changeBs: p.changeBs,
    changeRestMethod: p.changeRestMethod,
    changeRoundingBs: p.changeRoundingBs,
    changeUsdGiven: p.changeUsdGiven,
    igtfAmountUsd: detail.igtfAmountUsd ?? 0,
    vatAmountUsd: 0,
    subtotalExemptBs: p.subtotalExemptBs ?? null,
    subtotalTaxableBs: p.subtotalTaxableBs ?? null,
    vatAmountBs: p.vatAmountBs ?? null,
    totalBs: localSaleTotalBs(p),
    createdAt,
    cashSessionId: p.cashSessionId,
    terminalId: p.terminalId,
    branchId: p.branchId,
    customerId: p.customerId ?? null,
    exchangeRateUsdBs: p.exchangeRateUsdBs,
    priceRateUsdBs: p.priceRateUsdBs ?? null,
    items: detail.items.map((item, i) => ({ ...item, id: `${p.clientUuid}::${i}`, lotId: null })),
    payments: detail.payments.map((pay, i) => ({
      ...pay,
      id: `${p.clientUuid}::pay::${i}`,
      cardType: pay.cardType ?? null,
      posTerminalCode: pay.posTerminalCode ?? null,
    })),
    customer: detail.customer ? { id: p.customerId ?? '', ...detail.customer } : null,
    fiscalDocumentNumber: documentNumber,
    fiscalDocumentDate: dated?.emittedAt ?? p.clientCreatedAt ?? null,
    facturaDeContingencia: contingencyDocumentNumber(p.emittedDocuments),
  };
}

export type LocalSaleTicket = ReturnType<typeof buildLocalSaleTicket>;
