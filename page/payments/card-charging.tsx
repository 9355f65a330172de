// The payment panels' card charging: what plugs into their `onChargeCard` and
// `onVoidCharge` slots, with the charge dialog around `chargeWithTerminal` and the till's
// pin pads, terminal settings and brand marks for the entry dialog.
import { useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { usePaymentServices, pinpadProviderKey } from '../providers/payment-services';
import { ProviderBrandMark } from '../providers/provider-brand-mark';
import { findProvider } from '../providers/registry';
import { Dormant } from '../sales/dormant';
import { cardTypeFromTxType, chargeWithTerminal, voidTerminalCharge, type FindProvider } from './card-charge';
import { CardChargeDialog } from './card-charge-dialog';
import { NO_OPERATION_NUMBER } from './card-charge-return';
import { useTerminalSettings } from './card-terminal-settings';
import type { TerminalVoidRequest, TerminalVoidResult } from './charge-void-dialog';
import type { CardChargeRequest, CardChargeResult, PinpadService } from './payment-entry-types';

// The printer's own message ends in a period of its own; the sentence adds one.
export const voucherNotPrinted = (message: string) =>
  `El cobro se aprobó pero el comprobante no salió por la ticketera: ${message.replace(/\.\s*$/, '')}. Reimprímalo desde el «Menú del punto de venta», al pie de la pantalla.`;

export interface CardChargingOptions {
  /** The number the charge carries as the sale's: the provisional number of a sale, the document of a debt payment. */
  invoiceNumber: () => Promise<string | null>;
  findProvider?: FindProvider;
}

export interface CardCharging {
  onChargeCard: (request: CardChargeRequest) => Promise<CardChargeResult>;
  onVoidCharge: (request: TerminalVoidRequest) => Promise<TerminalVoidResult>;
  /** The entry dialog's till configuration for card charges. */
  pinpads: PinpadService[];
  terminalAsksAccount: boolean;
  terminalBrand: (provider: string) => ReactNode;
  /** The charge dialog; the host mounts it once. */
  dialog: ReactNode;
}

interface Charging {
  request: CardChargeRequest;
  settle: (result: CardChargeResult) => void;
}

export function useCardCharging({ invoiceNumber, findProvider: find = findProvider }: CardChargingOptions): CardCharging {
  const services = usePaymentServices().data;
  const settings = useTerminalSettings().data;
  const [charging, setCharging] = useState<Charging | null>(null);
  const latest = useRef({ invoiceNumber, find });
  latest.current = { invoiceNumber, find };

  const providerKey = services ? pinpadProviderKey(services) : null;
  const pinpads = providerKey ? [{ provider: providerKey, name: services?.proveedor?.nombre || providerKey }] : [];

  const onChargeCard = (request: CardChargeRequest) => new Promise<CardChargeResult>((resolve) => {
    let settled = false;
    setCharging({
      request,
      settle: (result) => {
        if (settled) return;
        settled = true;
        setCharging(null);
        resolve(result);
      },
    });
  });

  const charge = async (request: CardChargeRequest, asked: { accountType: 'corriente' | 'ahorro' | 'especial'; customerDoc: string }) => {
    const { invoiceNumber: number, find: lookup } = latest.current;
    const { chargeId, result, voucherPrinted } = await chargeWithTerminal({
      provider: request.terminal.posDriver?.trim() ?? '', amountBs: request.amountBs, cardType: request.cardType,
      methodCode: request.cardType === 'credito' ? 'TDC' : 'TDD', invoiceNumber: (await number().catch(() => null)) ?? '',
      accountType: asked.accountType, customerDoc: asked.customerDoc,
    }, lookup);
    if (result.approved && voucherPrinted && !voucherPrinted.success) toast.warning(voucherNotPrinted(voucherPrinted.message), { duration: 9000 });
    const type = cardTypeFromTxType(result);
    return {
      approved: result.approved, message: result.message, chargeId,
      ...(result.reference ? { reference: result.reference } : {}), ...(type ? { cardType: type } : {}),
    } satisfies CardChargeResult;
  };

  const onVoidCharge = async (request: TerminalVoidRequest): Promise<TerminalVoidResult> => {
    // Without the operation number the terminal has nothing to void: asking would send an empty one.
    if (!request.reference?.trim()) return { approved: false, message: NO_OPERATION_NUMBER };
    const result = await voidTerminalCharge({ ...request, reference: request.reference ?? '' }, latest.current.find);
    return { approved: result.approved, message: result.message };
  };

  const current = charging?.request;
  const dialog = (
    <Dormant open={charging !== null}>
    <CardChargeDialog
      open={charging !== null}
      amountBs={current?.amountBs ?? 0}
      cardType={current?.cardType ?? 'debito'}
      terminalLabel={current?.terminalLabel ?? ''}
      brand={current?.brand}
      asksAccountOnScreen={current?.askAccount ?? true}
      suggestedDoc={current?.customerDoc ?? null}
      onCharge={(asked) => charge(current!, asked)}
      onApproved={(record) => charging?.settle(record)}
      onClose={() => charging?.settle({ approved: false })}
    />
    </Dormant>
  );

  return {
    onChargeCard, onVoidCharge, pinpads, dialog,
    terminalAsksAccount: settings?.asksAccountOnScreen ?? true,
    terminalBrand: (provider) => <ProviderBrandMark providerKey={provider} />,
  };
}
