// The dialogs the top bar opens, mounted with it and opened by one flag: the shortcuts,
// the installation with its printers and the pin pad's menu, the reprint, the shift's cash movement and X
// report, the sync run and the pending drawer, the card charges without a sale and the batch close, the
// documents left half-way, the till close, the Z, and the supervisor's PIN before any guarded one.
import { CashCloseModal } from '../cash/cash-close-modal';
import { CashMovementModal } from '../cash/cash-movement-modal';
import type { CashSession } from '../cash/cash-session';
import { XReportModal } from '../cash/x-report-modal';
import { ReceivablePaymentDialog } from '../cash/receivable-payment-dialog';
import { CardTerminalAdminDialog } from '../payments/card-batch-dialog';
import { ChargesWithoutSaleDialog } from '../payments/charges-without-sale-dialog';
import { ProviderMenuDialog } from '../payments/provider-menu/provider-menu-dialog';
import { FiscalPrinterDialog } from '../fiscal/fiscal-printer-dialog';
import { EmissionRecoveryDialog } from '../fiscal/methods/emission-recovery-dialog';
import { FiscalReprintDialog } from '../fiscal/fiscal-reprint-dialog';
import { SalesToInvoiceDialog } from '../fiscal/sales-to-invoice-dialog';
import { ZClosingDialog } from '../fiscal/z-closing-dialog';
import { DebitNoteDialog } from '../fiscal/debit-note-dialog';
import { PendingFiscalNotesDialog } from '../fiscal/pending-fiscal-notes-dialog';
import { ThermalPrinterDialog } from '../receipts/thermal-printer-dialog';
import { LoadReservationDialog } from '../sales/load-reservation-dialog';
import { BootstrapDialog } from '../sync/bootstrap-dialog';
import { PendingTicketsDrawer } from '../sync/pending-tickets-drawer';
import { AuthorizationDialog } from './authorization-dialog';
import { InstallationDialog } from './installation-dialog';
import { ShortcutsDialog } from './shortcuts-dialog';
import type { TopBarWiring } from './top-bar-wiring';

export type TopBarDialog =
  | { kind: 'atajos' }
  | { kind: 'instalacion' }
  | { kind: 'pinpad' }
  | { kind: 'impresora-fiscal' }
  | { kind: 'impresora-recibos' }
  | { kind: 'reimprimir' }
  | { kind: 'movimiento'; authorizedBy: string }
  | { kind: 'reporte-x' }
  | { kind: 'sincronizacion' }
  | { kind: 'pendientes' }
  | { kind: 'reservas' }
  | { kind: 'cobros-sin-respaldo' }
  | { kind: 'cierre-de-lote' }
  | { kind: 'cierre-de-caja' }
  | { kind: 'documentos-a-medias' }
  | { kind: 'cierre-z' }
  | { kind: 'nota-de-debito'; authorizedBy: string }
  | { kind: 'notas-pendientes' }
  | { kind: 'ventas-por-facturar' }
  | { kind: 'cobrar-deuda' };

/** A guarded operation waiting for the supervisor's PIN. */
export interface PinRequest {
  reason: string;
  permission: string;
  then: (authorizedBy: string) => void;
}

export interface TopBarDialogsProps {
  dialog: TopBarDialog | null;
  pin: PinRequest | null;
  shift: CashSession | null;
  rate: number | null;
  branchId: string | null;
  terminalId: string | null;
  /** The provider that drives the pin pad, for its menu in installation mode. */
  pinpadDriver?: string | null;
  cajeroId?: string | null;
  /** The signed-in cashier as the close names her. */
  cajero?: { id: string; name: string } | null;
  /** The till's code: printed on the invoices of sales invoiced later, and naming this till's notes. */
  terminalCode?: string | null;
  /** The branch collects IGTF. */
  chargesIgtf?: boolean;
  wiring: TopBarWiring;
  open: (dialog: TopBarDialog | null) => void;
  cancelPin: () => void;
  /** The fiscal settings are read again whenever the fiscal printer dialog closes. */
  onFiscalPrinterClosed: () => void;
  /** After the Z dialog: the opening screen reads the printer again. */
  onZClosingClosed?: () => void;
  onSignOut: () => Promise<void>;
}

export function TopBarDialogs({ dialog, pin, shift, rate, branchId, terminalId, pinpadDriver = null, cajeroId = null, cajero = null, terminalCode = null, chargesIgtf = false, wiring, open, cancelPin, onFiscalPrinterClosed, onZClosingClosed, onSignOut }: TopBarDialogsProps) {
  const kind = dialog?.kind ?? null;
  const close = () => open(null);
  // The layout's own handler first; else the pin pad's provider menu, back to the installation when closed.
  const pinpadMenu = wiring.puntoDeVenta && wiring.menuDelProveedor
    ? wiring.menuDelProveedor
    : pinpadDriver ? () => open({ kind: 'pinpad' }) : undefined;
  return (
    <>
      <ShortcutsDialog open={kind === 'atajos'} onClose={close} />
      <InstallationDialog
        open={kind === 'instalacion'}
        onClose={close}
        onFiscalPrinter={() => open({ kind: 'impresora-fiscal' })}
        onReceiptPrinter={() => open({ kind: 'impresora-recibos' })}
        {...(pinpadMenu ? { onPinpad: pinpadMenu } : {})}
      />
      {pinpadDriver && (
        <ProviderMenuDialog
          open={kind === 'pinpad'} driver={pinpadDriver} instalacion cajeroId={cajeroId} onClose={() => open({ kind: 'instalacion' })}
        />
      )}
      <FiscalPrinterDialog
        open={kind === 'impresora-fiscal'}
        onClose={() => {
          open({ kind: 'instalacion' });
          onFiscalPrinterClosed();
        }}
      />
      <ThermalPrinterDialog open={kind === 'impresora-recibos'} onClose={() => open({ kind: 'instalacion' })} />
      <FiscalReprintDialog open={kind === 'reimprimir'} onClose={close} />
      <CashMovementModal
        open={kind === 'movimiento'}
        cashSessionId={shift?.id}
        exchangeRate={rate}
        cashierUserId={dialog?.kind === 'movimiento' ? dialog.authorizedBy : ''}
        openingBs={shift?.openingAmountBs ?? 0}
        openingUsd={shift?.openingAmountUsd ?? 0}
        onClose={close}
      />
      <XReportModal open={kind === 'reporte-x'} cashSessionId={shift?.id} onClose={close} />
      <BootstrapDialog open={kind === 'sincronizacion'} branchId={branchId} terminalId={terminalId} force onClose={close} onSignOut={onSignOut} />
      <PendingTicketsDrawer open={kind === 'pendientes'} onClose={close} />
      <LoadReservationDialog open={kind === 'reservas'} branchId={branchId} onClose={close} />
      <ChargesWithoutSaleDialog open={kind === 'cobros-sin-respaldo'} onClose={close} />
      <CardTerminalAdminDialog open={kind === 'cierre-de-lote'} onClose={close} />
      <CashCloseModal
        open={kind === 'cierre-de-caja'}
        session={shift}
        cashier={cajero}
        onClose={close}
        onOpenBatchClose={wiring.cierreDeLote ?? (() => open({ kind: 'cierre-de-lote' }))}
      />
      <EmissionRecoveryDialog open={kind === 'documentos-a-medias'} onClose={close} />
      <DebitNoteDialog
        open={kind === 'nota-de-debito'} onClose={close} terminalId={terminalId} branchId={branchId}
        cashSessionId={shift?.id ?? null} cashierId={cajeroId} exchangeRate={rate}
      />
      <PendingFiscalNotesDialog open={kind === 'notas-pendientes'} branchId={branchId} terminalId={terminalId} terminalCode={terminalCode} onClose={close} />
      <ZClosingDialog
        open={kind === 'cierre-z'}
        terminalId={terminalId}
        branchId={branchId}
        cajeroId={cajeroId}
        onClose={() => {
          close();
          onZClosingClosed?.();
        }}
      />
      <SalesToInvoiceDialog
        open={kind === 'ventas-por-facturar'} branchId={branchId} terminalId={terminalId} terminalCode={terminalCode} cashierId={cajeroId} onClose={close}
      />
      <ReceivablePaymentDialog
        open={kind === 'cobrar-deuda'} cashSessionId={shift?.id ?? null} branchId={branchId} terminalId={terminalId} exchangeRate={rate}
        cashierId={cajeroId} chargesIgtf={chargesIgtf} onClose={close}
      />
      <AuthorizationDialog
        open={pin !== null}
        reason={pin?.reason ?? ''}
        requiredPermission={pin?.permission ?? ''}
        onCancel={cancelPin}
        onSuccess={(authorizedBy) => pin?.then(authorizedBy)}
      />
    </>
  );
}
