// The invoice a debit note charges on: found by the number the customer shows, refused
// unless it is a finalized sale with a fiscal invoice printed at this very till (a note
// prints on the machine that printed its invoice).
import { listLocalTerminals, type LocalTerminalRow } from '../local-db/till-store';
import { formatDate } from '../model/formats';
import {
  findSaleForReturn, loadSaleForReturn, searchSalesByNumber, type SaleCandidate, type SaleForReturn,
} from '../returns/sale-lookup';

export interface DebitNoteInvoice {
  saleId: string;
  invoiceNumber: string;
  /** As stored: a plain date or an instant. */
  invoiceDate: string | null;
  /** "V-12345678", or null for a counter sale. */
  customerRif: string | null;
  customerName: string | null;
  machineSerial: string | null;
}

export type InvoiceSearch =
  | { kind: 'found'; invoice: DebitNoteInvoice }
  | { kind: 'choose'; candidates: SaleCandidate[] };

export const NO_FISCAL_INVOICE = 'Esa venta no tiene factura fiscal — no se le puede hacer una nota de débito.';

/** "T-123" style numbers (one to three letters or digits, a hyphen, digits) are text; upper-cased. */
export function searchTextOf(typed: string): string {
  const text = typed.trim();
  return /^[0-9A-Za-z]{1,3}-\d+$/.test(text) ? text.toUpperCase() : text;
}

export function otherTillText(terminalId: string | null, tills: readonly LocalTerminalRow[]): string {
  const till = tills.find((t) => t.id === terminalId);
  const where = till ? `la caja «${till.name?.trim() || till.code}» (código ${till.code})` : 'otra caja';
  return `Esta factura se emitió en ${where}. La nota de débito se hace en esa misma caja: se imprime en su máquina fiscal.`;
}

/** The invoice of the sale, or the operator's reason why a debit note cannot be made on it here. */
export function debitNoteInvoiceOf(sale: SaleForReturn, typed: string, terminalId: string, tills: readonly LocalTerminalRow[]): DebitNoteInvoice {
  if (sale.type !== 'sale' || sale.status !== 'finalized') {
    throw new Error(`El ticket ${typed} no es una factura válida (type=${sale.type}).`);
  }
  if (!sale.fiscalDocumentNumber) throw new Error(NO_FISCAL_INVOICE);
  if (sale.terminalId && sale.terminalId !== terminalId) throw new Error(otherTillText(sale.terminalId, tills));
  const customer = sale.customer;
  const rif = customer?.documentNumber ? `${customer.documentType ?? 'V'}-${customer.documentNumber}` : null;
  return {
    saleId: sale.id,
    invoiceNumber: sale.fiscalDocumentNumber,
    invoiceDate: sale.fiscalDocumentDate ?? sale.createdAt ?? null,
    customerRif: rif,
    customerName: customer?.fullName ?? null,
    machineSerial: sale.fiscalMachineSerial ?? null,
  };
}

/** DD/MM/YYYY of the invoice (its Caracas date); "" when unknown. */
export const invoiceDateDmy = (invoice: Pick<DebitNoteInvoice, 'invoiceDate'>): string => formatDate(invoice.invoiceDate);

/**
 * Looks the invoice up: a candidate just chosen is loaded by its id; otherwise several sales
 * with the number ask the cashier which one. Failures come back as "No se encontró la factura: …"
 * unless they are the refusals above.
 */
export async function findDebitNoteInvoice(a: { terminalId: string; branchId: string; typed: string; chosenId?: string | null }): Promise<InvoiceSearch> {
  const text = searchTextOf(a.typed);
  let tills: LocalTerminalRow[] = [];
  try {
    tills = await listLocalTerminals(a.branchId);
  } catch (error) {
    console.warn('[nota de débito]', 'no se leyeron las cajas de la sucursal:', error instanceof Error ? error.message : error);
  }
  let sale: SaleForReturn;
  try {
    if (a.chosenId) {
      sale = await loadSaleForReturn(a.chosenId);
    } else {
      const sales = (await searchSalesByNumber(a.terminalId, a.branchId, text)).filter((c) => c.type === 'sale');
      if (sales.length > 1) return { kind: 'choose', candidates: sales };
      sale = await findSaleForReturn(a.terminalId, a.branchId, text);
    }
  } catch (error) {
    throw new Error(`No se encontró la factura: ${error instanceof Error ? error.message : String(error)}`);
  }
  return { kind: 'found', invoice: debitNoteInvoiceOf(sale, a.typed.trim(), a.terminalId, tills) };
}
