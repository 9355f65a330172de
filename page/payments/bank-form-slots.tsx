// What fills the payment entry's bank slots when the branch's provider offers the bank
// services: the validation form for mobile payments and transfers, and the refund form of a
// mobile payment in a return. Without the service the entry keeps its manual form.
import { hasPaymentService, paymentProviderKey, usePaymentServices } from '../providers/payment-services';
import { BankValidationForm } from './bank-validation-form';
import { MobilePaymentRefundForm } from './mobile-payment-refund-form';
import type { PaymentEntryDialogProps } from './payment-entry-types';

export type BankFormSlots = Required<Pick<PaymentEntryDialogProps, 'renderBankValidation' | 'renderMobileRefund'>>;

export function useBankFormSlots(cajeroId: string | null): BankFormSlots {
  const config = usePaymentServices().data;
  const proveedor = config ? paymentProviderKey(config) : null;
  return {
    renderBankValidation: (slot) => {
      const servicio = slot.method === 'PAGO_MOVIL' ? 'pago_movil' : 'transferencia';
      const service = servicio === 'pago_movil' ? 'validar_pago_movil' : 'validar_transferencia';
      if (!config || !proveedor || !hasPaymentService(config, proveedor, service)) return null;
      return (
        <BankValidationForm
          servicio={servicio} metodo={slot.method} proveedor={proveedor} remainingBs={slot.remainingBs} customerDoc={slot.customerDoc}
          bsToUsd={slot.bsEntryToUsd} usadas={slot.validacionesEnLaVenta} cuenta={slot.accountBox} manual={slot.manualForm} cajeroId={cajeroId}
          onSubmit={(_method, usd, details, extras) => slot.submitChecked(usd, details, extras)}
        />
      );
    },
    renderMobileRefund: (slot) => (
      <MobilePaymentRefundForm
        remainingBs={slot.remainingBs} bsToUsd={slot.bsEntryToUsd} customerDoc={slot.customerDoc} cajeroId={cajeroId}
        onSubmit={(_method, usd, details, extras) => slot.submit(usd, details, extras)}
      />
    ),
  };
}
