// The quote as an A4 PDF (points, margin 40): the letterhead with the logo, the title block,
// the recipient, the table of items, the totals in dollars and bolivars, the observations
// and the branch's stamp; saved into Downloads as "Cotizacion-<number>.pdf".
import { jsPDF } from 'jspdf';
import autoTable from 'jspdf-autotable';
import { formatBsNumber, formatDate } from '../model/formats';
import { quoteTotals } from '../model/quotes';
import { savePdfToDownloads, type SavedPdf } from '../receipts/pdf-files';
import type { Quote } from './quote-records';
import type { QuoteBranch } from './quotes';

const MARGIN = 40;
const SLATE: [number, number, number] = [33, 43, 54];

const usd = (value: number) => `$ ${formatBsNumber(value)}`;
const bs = (value: number) => `Bs ${formatBsNumber(value)}`;
const day = (value: string | null | undefined) => (value ? formatDate(value) || '—' : '—');
const quantityText = (value: number) => value.toLocaleString('es-VE', { maximumFractionDigits: 3 });

interface ImageFit {
  data: string;
  format: 'PNG' | 'JPEG';
  width: number;
  height: number;
}

/** The image fitted within the box keeping its proportions; null when it cannot be read. */
function fitImage(doc: jsPDF, base64: string | null | undefined, maxWidth: number, maxHeight: number): ImageFit | null {
  if (!base64) return null;
  try {
    const data = base64.startsWith('data:') ? base64 : `data:image/png;base64,${base64}`;
    const format = /^data:image\/(jpeg|jpg)/i.test(data) ? 'JPEG' : 'PNG';
    const props = doc.getImageProperties(data);
    if (!(props.width > 0 && props.height > 0)) return null;
    const scale = Math.min(maxWidth / props.width, maxHeight / props.height);
    return { data, format, width: props.width * scale, height: props.height * scale };
  } catch {
    return null;
  }
}

function drawImage(doc: jsPDF, image: ImageFit | null, x: number, y: number): boolean {
  if (!image) return false;
  try {
    doc.addImage(image.data, image.format, x, y, image.width, image.height);
    return true;
  } catch {
    return false;
  }
}

/** The quote's document, laid out and not yet saved. */
export function quotePdfDocument(quote: Quote, branch: QuoteBranch): jsPDF {
  const doc = new jsPDF({ unit: 'pt', format: 'a4' });
  const pageWidth = doc.internal.pageSize.getWidth();
  const right = pageWidth - MARGIN;
  const textWidth = pageWidth - 2 * MARGIN;
  const top = 40;
  doc.setFont('helvetica', 'normal');

  drawImage(doc, fitImage(doc, branch.logoBase64, 140, 64), MARGIN, top);

  doc.setFont('helvetica', 'bold').setFontSize(18);
  doc.text('COTIZACIÓN', right, top + 16, { align: 'right' });
  doc.setFont('helvetica', 'normal').setFontSize(10);
  doc.text(`N° ${quote.quoteNumber ?? quote.provisionalNumber ?? ''}`, right, top + 34, { align: 'right' });
  doc.text(`Fecha: ${day(quote.issueDate ?? quote.createdAt)}`, right, top + 48, { align: 'right' });
  if (quote.validUntil) doc.text(`Válida hasta: ${day(quote.validUntil)}`, right, top + 62, { align: 'right' });

  let y = top + 88;
  doc.setFont('helvetica', 'bold').setFontSize(11);
  doc.text(branch.name, MARGIN, y);
  doc.setFont('helvetica', 'normal').setFontSize(9);
  if (branch.rif) {
    y += 14;
    doc.text(`RIF: ${branch.rif}`, MARGIN, y);
  }
  if (branch.address) {
    for (const line of doc.splitTextToSize(branch.address, textWidth) as string[]) {
      y += 12;
      doc.text(line, MARGIN, y);
    }
  }
  const contact = [branch.phone, branch.email].filter((v): v is string => !!v).join('  ·  ');
  if (contact) {
    y += 12;
    doc.text(contact, MARGIN, y);
  }

  y += 24;
  doc.setFont('helvetica', 'bold').setFontSize(10);
  doc.text('Dirigido a:', MARGIN, y);
  doc.setFont('helvetica', 'normal');
  y += 14;
  doc.text(quote.recipientName, MARGIN, y);
  if (quote.recipientDoc) {
    y += 13;
    doc.text(`RIF/CI: ${quote.recipientDoc}`, MARGIN, y);
  }
  if (quote.recipientNotes) {
    for (const line of doc.splitTextToSize(quote.recipientNotes, textWidth) as string[]) {
      y += 13;
      doc.text(line, MARGIN, y);
    }
  }

  const totals = quoteTotals(quote.items);
  autoTable(doc, {
    startY: y + 18,
    margin: { left: MARGIN, right: MARGIN },
    head: [['#', 'Descripción', 'Cant.', 'P. Unit', 'Desc.', 'IVA', 'Importe']],
    body: quote.items.map((item, index) => [
      String(index + 1), item.description, quantityText(item.quantity), usd(item.unitPriceUsd),
      `${item.discountPercent}%`, `${Math.round(item.vatRate * 100)}%`, usd(totals.lineTotals[index] ?? 0),
    ]),
    styles: { font: 'helvetica', fontSize: 8, cellPadding: 4, overflow: 'linebreak' },
    headStyles: { fillColor: SLATE, textColor: [255, 255, 255], fontStyle: 'bold' },
    columnStyles: {
      0: { cellWidth: 22, halign: 'center' },
      2: { cellWidth: 46, halign: 'right' },
      3: { cellWidth: 64, halign: 'right' },
      4: { cellWidth: 40, halign: 'center' },
      5: { cellWidth: 36, halign: 'center' },
      6: { cellWidth: 72, halign: 'right' },
    },
  });
  y = (doc as jsPDF & { lastAutoTable?: { finalY?: number } }).lastAutoTable?.finalY ?? y + 18;

  y += 18;
  const labelX = right - 190;
  const row = (label: string, value: string, bold = false) => {
    doc.setFont('helvetica', bold ? 'bold' : 'normal').setFontSize(9);
    doc.text(label, labelX, y);
    doc.text(value, right, y, { align: 'right' });
    y += 15;
  };
  row('Base imponible:', usd(totals.subtotalUsd));
  row('IVA:', usd(totals.taxUsd));
  row('TOTAL (USD):', usd(totals.totalUsd), true);
  if (quote.exchangeRateUsdBs > 0) {
    row('TOTAL (Bs):', bs(totals.totalUsd * quote.exchangeRateUsdBs), true);
    doc.setFont('helvetica', 'normal').setFontSize(8);
    doc.text(`Tasa referencial: ${bs(quote.exchangeRateUsdBs)}/USD`, right, y, { align: 'right' });
    y += 15;
  }

  if (quote.notes) {
    y += 6;
    doc.setFont('helvetica', 'bold').setFontSize(9);
    doc.text('Observaciones:', MARGIN, y);
    doc.setFont('helvetica', 'normal');
    for (const line of doc.splitTextToSize(quote.notes, textWidth) as string[]) {
      y += 12;
      doc.text(line, MARGIN, y);
    }
  }

  const stamp = fitImage(doc, branch.stampBase64, 130, 90);
  if (stamp) drawImage(doc, stamp, right - stamp.width, y + 12);
  return doc;
}

/** The quote's PDF saved into Downloads (or handed to the web view's download: path null). */
export function buildQuotePdf(quote: Quote, branch: QuoteBranch): Promise<SavedPdf> {
  const doc = quotePdfDocument(quote, branch);
  return savePdfToDownloads(doc, `Cotizacion-${quote.quoteNumber ?? quote.provisionalNumber ?? ''}.pdf`);
}
