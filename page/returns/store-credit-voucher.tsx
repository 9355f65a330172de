// The store credit a return leaves to the customer: the dialog that shows its codes, and
// the A4 voucher in PDF saved into Downloads.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { jsPDF } from 'jspdf';
import { formatBs, formatBsNumber, formatShortDateTime, formatUsd } from '../model/formats';
import { savePdfToDownloads, type SavedPdf } from '../receipts/pdf-files';

export interface StoreCreditVoucher {
  /** The code the customer redeems it with; null when the credit sits on the customer's record. */
  code: string | null;
  amountUsd: number;
  /** Bolivars per dollar when the credit was given; null when unknown. */
  rate: number | null;
  issuedAt: string;
  customerName: string | null;
  customerDocument: string | null;
}

export interface VoucherBusiness {
  name: string;
  rif: string;
  address?: string | null;
  phone?: string | null;
  email?: string | null;
  /** Data URLs (or bare base64) of JPEG or PNG images. */
  logoBase64?: string | null;
  stampBase64?: string | null;
}

export interface StoreCreditVoucherDialogProps {
  open: boolean;
  vouchers: readonly StoreCreditVoucher[];
  customerName: string | null;
  customerDocument: string | null;
  onPrint: () => void;
  printing: boolean;
  onSavePdf: () => void;
  savingPdf: boolean;
  onClose: () => void;
}

export function StoreCreditVoucherDialog(props: StoreCreditVoucherDialogProps) {
  const { open, vouchers, customerName, customerDocument, onPrint, printing, onSavePdf, savingPdf, onClose } = props;
  const withCodes = vouchers.some((v) => v.code);
  return (
    <Dialog
      open={open} onClose={onClose} maxWidth="xs" fullWidth aria-labelledby="credito-emitido"
      onKeyDown={(event) => {
        if (event.key !== 'Enter' || (event.target as HTMLElement).tagName === 'BUTTON') return;
        event.preventDefault();
        onClose();
      }}
    >
      <DialogTitle id="credito-emitido">Crédito a favor emitido</DialogTitle>
      <DialogContent>
        <Alert severity={withCodes ? 'warning' : 'info'} sx={{ mb: 2 }}>
          {withCodes
            ? 'Anote el código en la nota de crédito y entrégueselo al cliente. Es la única forma de canjear este crédito.'
            : 'El crédito quedó acreditado al cliente y se aplicará automáticamente en su próxima compra. Guarde el comprobante para entregárselo.'}
        </Alert>
        <Typography variant="body2" sx={{ mb: 1 }}>
          {`Acreditado a: ${customerName || 'Cliente'}${customerDocument ? ` · ${customerDocument}` : ''}`}
        </Typography>
        {vouchers.map((v, i) => (
          <Box key={v.code ?? i} sx={{ border: 2, borderColor: 'success.main', bgcolor: 'success.lighter', borderRadius: 1, p: 1.5, mb: 1, textAlign: 'center' }}>
            {v.code && (
              <>
                <Typography variant="caption" color="text.secondary">Código del voucher</Typography>
                <Typography sx={{ fontFamily: 'monospace', fontSize: 28, fontWeight: 700, letterSpacing: 2 }}>{v.code}</Typography>
              </>
            )}
            <Typography variant="subtitle1" fontWeight={700}>{formatUsd(v.amountUsd)}</Typography>
            {v.rate && v.rate > 0 ? <Typography variant="caption">{formatBs(v.amountUsd * v.rate)}</Typography> : null}
          </Box>
        ))}
      </DialogContent>
      <DialogActions>
        <Button onClick={onPrint} disabled={printing}>Imprimir</Button>
        <Button onClick={onSavePdf} disabled={savingPdf}>{savingPdf ? 'Generando…' : 'Guardar PDF'}</Button>
        <Button variant="contained" onClick={onClose} autoFocus>Entendido</Button>
      </DialogActions>
    </Dialog>
  );
}

/** "CreditoAFavor-V-12345678.pdf": the customer's document keeping only letters, digits, "_" and "-". */
export function storeCreditFileName(customerDocument: string | null | undefined): string {
  const kept = (customerDocument ?? '').replace(/[^A-Za-z0-9_-]/g, '');
  return `CreditoAFavor-${kept || 'cliente'}.pdf`;
}

/** The image's format by its data header; null when it is neither JPEG nor PNG. */
function imageOf(data: string | null | undefined): { data: string; format: 'JPEG' | 'PNG' } | null {
  if (!data) return null;
  const bare = data.replace(/^data:[^,]*,/, '');
  if (data.startsWith('data:image/png') || bare.startsWith('iVBOR')) return { data: `data:image/png;base64,${bare}`, format: 'PNG' };
  if (data.startsWith('data:image/jpeg') || data.startsWith('data:image/jpg') || bare.startsWith('/9j/')) {
    return { data: `data:image/jpeg;base64,${bare}`, format: 'JPEG' };
  }
  return null;
}

/** Draws the image fitted into the box (keeping its proportions); a broken image is left out. */
function fitImage(doc: jsPDF, data: string | null | undefined, x: number, y: number, maxW: number, maxH: number, alignRight = false): void {
  const image = imageOf(data);
  if (!image) return;
  try {
    const props = doc.getImageProperties(image.data);
    const scale = Math.min(maxW / props.width, maxH / props.height, 1);
    const w = props.width * scale;
    const h = props.height * scale;
    doc.addImage(image.data, image.format, alignRight ? x + maxW - w : x, y, w, h);
  } catch {
    // An unreadable logo or stamp does not stop the voucher.
  }
}

const usdText = (amount: number): string => `$ ${formatBsNumber(amount)}`;

/** The A4 voucher of one store credit. */
export function storeCreditVoucherPdf(voucher: StoreCreditVoucher, business: VoucherBusiness): jsPDF {
  const doc = new jsPDF({ unit: 'pt', format: 'a4' });
  const margin = 40;
  const width = doc.internal.pageSize.getWidth();
  const right = width - margin;
  fitImage(doc, business.logoBase64, margin, margin, 140, 64);
  doc.setFont('helvetica', 'bold').setFontSize(16);
  doc.text('COMPROBANTE DE', right, margin + 14, { align: 'right' });
  doc.text('CRÉDITO A FAVOR', right, margin + 34, { align: 'right' });
  doc.setFont('helvetica', 'normal').setFontSize(10);
  doc.text(`Fecha: ${formatShortDateTime(voucher.issuedAt) || voucher.issuedAt}`, right, margin + 52, { align: 'right' });
  if (voucher.code) doc.text(`Ref.: ${voucher.code}`, right, margin + 66, { align: 'right' });

  let y = margin + 100;
  doc.setFont('helvetica', 'bold').setFontSize(12).text(business.name, margin, y);
  y += 16;
  doc.setFont('helvetica', 'normal').setFontSize(9);
  const contact = [`RIF: ${business.rif}`, business.address, business.phone, business.email].filter((part): part is string => !!part);
  for (const line of doc.splitTextToSize(contact.join('  ·  '), right - margin) as string[]) {
    doc.text(line, margin, y);
    y += 12;
  }

  y += 16;
  doc.setFont('helvetica', 'bold').setFontSize(10).text('Cliente:', margin, y);
  doc.setFont('helvetica', 'normal').text(voucher.customerName || 'Cliente', margin + 50, y);
  y += 14;
  doc.text(`C.I./RIF: ${voucher.customerDocument ?? '—'}`, margin, y);

  y += 24;
  const boxHeight = voucher.rate && voucher.rate > 0 ? 96 : 78;
  doc.setDrawColor(22, 163, 74).setFillColor(236, 253, 243).setLineWidth(1.5);
  doc.roundedRect(margin, y, right - margin, boxHeight, 8, 8, 'FD');
  doc.setTextColor(21, 128, 61).setFont('helvetica', 'bold').setFontSize(11);
  doc.text('MONTO DEL CRÉDITO A FAVOR', width / 2, y + 22, { align: 'center' });
  doc.setFontSize(22).text(usdText(voucher.amountUsd), width / 2, y + 52, { align: 'center' });
  if (voucher.rate && voucher.rate > 0) {
    doc.setFont('helvetica', 'normal').setFontSize(10);
    doc.text(`${formatBs(voucher.amountUsd * voucher.rate)}  (tasa ${formatBsNumber(voucher.rate)}/USD)`, width / 2, y + 76, { align: 'center' });
  }
  doc.setTextColor(0, 0, 0);
  y += boxHeight + 24;
  doc.setFont('helvetica', 'italic').setFontSize(10).text('Crédito a favor — canjeable en futuras compras.', margin, y);
  y += 18;
  doc.setFont('helvetica', 'normal').setFontSize(9).setTextColor(110, 110, 110);
  doc.text('Este comprobante deja constancia del crédito acreditado al cliente. El saldo queda', margin, y);
  doc.text('registrado a su nombre y se aplica automáticamente en su próxima compra.', margin, y + 12);
  doc.setTextColor(0, 0, 0);
  fitImage(doc, business.stampBase64, right - 130, y + 30, 130, 90, true);
  return doc;
}

/** Writes the voucher into Downloads under the customer's document. */
export function saveStoreCreditVoucherPdf(voucher: StoreCreditVoucher, business: VoucherBusiness): Promise<SavedPdf> {
  return savePdfToDownloads(storeCreditVoucherPdf(voucher, business), storeCreditFileName(voucher.customerDocument));
}
