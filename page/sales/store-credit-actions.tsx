// The store credit a return leaves: its dialog at the counter, the slip "CREDITO A FAVOR"
// on the receipt printer and the voucher in PDF with the branch's data.
import { useState } from 'react';
import { toast } from 'sonner';
import { findLocalBranch } from '../local-db/till-store';
import { formatBs, formatRate, formatShortDateTime, formatUsd } from '../model/formats';
import { openSavedPdf } from '../receipts/pdf-files';
import { printReportSlip } from '../receipts/print';
import type { ReportSlip } from '../receipts/slips';
import {
  saveStoreCreditVoucherPdf, StoreCreditVoucherDialog, type StoreCreditVoucher, type VoucherBusiness,
} from '../returns/store-credit-voucher';
import { fetchBranch } from '../session/terminal-resolution';
import { Dormant } from './dormant';

export const SLIP_SENT = 'Comprobante enviado a la ticketera.';
export const PDF_SAVED = 'Comprobante de crédito a favor guardado · PDF en Descargas.';
export const PDF_DOWNLOADED = 'Comprobante de crédito a favor descargado.';

/** The slip of the store credit given: the whole credit, and the code of the first voucher that has one. */
export function storeCreditSlip(vouchers: readonly StoreCreditVoucher[], reference: string | null): ReportSlip {
  const first = vouchers[0];
  const code = vouchers.find((v) => v.code)?.code ?? null;
  const usd = vouchers.reduce((s, v) => s + v.amountUsd, 0);
  const rate = first?.rate ?? null;
  const rows = [
    { label: 'Cliente', value: first?.customerName || 'Cliente' },
    ...(first?.customerDocument ? [{ label: 'Documento', value: first.customerDocument }] : []),
    { label: 'Emitido', value: formatShortDateTime(first?.issuedAt ?? new Date().toISOString()) },
    ...(!code && reference ? [{ label: 'Referencia', value: reference }] : []),
    ...(rate && rate > 0 ? [{ label: 'Tasa', value: formatRate(rate) }] : []),
  ];
  return {
    title: 'CREDITO A FAVOR',
    subtitle: 'Saldo disponible para su proxima compra.',
    rows,
    secciones: [],
    highlight: { label: 'Saldo a favor', value: formatUsd(usd), sub: rate && rate > 0 ? formatBs(usd * rate) : null },
    code: code ? { label: 'Codigo del vale', value: code } : null,
    notes: [
      'Este comprobante no es una factura.',
      code ? 'Presente este codigo para usar su saldo.' : 'El saldo queda asociado a su documento: reclamelo con su cedula.',
    ],
  };
}

const text = (v: unknown): string | null => (typeof v === 'string' && v.trim() !== '' ? v : null);

/** The branch's data for the voucher: the till's copy, then the back end's while online (its failures ignored). */
export async function voucherBusiness(branchId: string | null, branchName: string | null, online: boolean): Promise<VoucherBusiness> {
  let business: VoucherBusiness = { name: branchName || 'Farmacia', rif: '' };
  if (!branchId) return business;
  try {
    const local = await findLocalBranch(branchId);
    if (local) {
      business = {
        name: local.name || business.name, rif: local.rif ?? '', address: local.address, phone: local.phone, email: local.email,
        logoBase64: local.logo_base64, stampBase64: local.stamp_base64,
      };
    }
  } catch {
    // the till's copy is a convenience: the voucher goes out with what is known
  }
  if (!online) return business;
  try {
    const remote = await fetchBranch(branchId);
    business = {
      name: remote.name || business.name, rif: remote.rif ?? business.rif, address: text(remote.address) ?? business.address ?? null,
      phone: text(remote.phone) ?? business.phone ?? null, email: text(remote.email) ?? business.email ?? null,
      logoBase64: text(remote.logoBase64) ?? business.logoBase64 ?? null, stampBase64: text(remote.stampBase64) ?? business.stampBase64 ?? null,
    };
  } catch {
    // offline or refused: the till's copy stands
  }
  return business;
}

export interface StoreCreditShown {
  vouchers: StoreCreditVoucher[];
  customerName: string | null;
  customerDocument: string | null;
  /** The return's reference, printed when no voucher has a code. */
  reference: string | null;
}

/** The dialog of a store credit just given, with its print and PDF. */
export function useStoreCreditVoucher(o: { branchId: string | null; branchName: string | null; online: boolean; onClosed?: () => void }) {
  const [shown, setShown] = useState<StoreCreditShown | null>(null);
  const [printing, setPrinting] = useState(false);
  const [saving, setSaving] = useState(false);

  const print = async () => {
    if (!shown) return;
    setPrinting(true);
    try {
      const result = await printReportSlip(storeCreditSlip(shown.vouchers, shown.reference));
      if (result.success) toast.success(SLIP_SENT);
      else toast.error(`No se pudo imprimir: ${result.message ?? ''}`, { duration: 9_000 });
    } finally {
      setPrinting(false);
    }
  };
  const savePdf = async () => {
    const voucher = shown?.vouchers[0];
    if (!voucher) return;
    setSaving(true);
    try {
      const saved = await saveStoreCreditVoucherPdf(voucher, await voucherBusiness(o.branchId, o.branchName, o.online));
      const path = saved.path;
      if (path) {
        toast.success(PDF_SAVED, {
          duration: 10_000,
          action: { label: 'Abrir', onClick: () => void openSavedPdf(path).catch((e: unknown) => toast.error(e instanceof Error ? e.message : String(e))) },
        });
      } else {
        toast.success(PDF_DOWNLOADED);
      }
    } catch (error) {
      toast.error(`No se pudo generar el comprobante: ${error instanceof Error ? error.message : String(error)}`);
    } finally {
      setSaving(false);
    }
  };
  const dialog = (
    <Dormant open={shown !== null}>
    <StoreCreditVoucherDialog
      open={shown !== null} vouchers={shown?.vouchers ?? []} customerName={shown?.customerName ?? null} customerDocument={shown?.customerDocument ?? null}
      onPrint={() => void print()} printing={printing} onSavePdf={() => void savePdf()} savingPdf={saving}
      onClose={() => {
        setShown(null);
        o.onClosed?.();
      }}
    />
    </Dormant>
  );
  return { show: setShown, dialog };
}
