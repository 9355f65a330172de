// The change by mobile payment wired for the sales screen: the panel's state, the panel
// itself for the change block, and the sender checkout calls at F2 (supervisor PIN when the
// configuration asks it, then `sendChangeByMobilePayment` from the sale).
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { formatBs } from '../model/formats';
import { hasPaymentService, paymentProviderKey, usePaymentServices } from '../providers/payment-services';
import type { ChangeByMobileSender, ChangeSendAnswer } from '../sales/checkout-change';
import { Dormant } from '../sales/dormant';
import { AuthorizationDialogFor } from '../shell/authorization-dialog';
import { bankCode } from './banks';
import { isOfflineError, sendChangeByMobilePayment, validationAmountBs, type Autorizacion, type PaymentValidation } from './bank-services';
import { initialVueltoForm, useVueltoConnection, vueltoFormProblem, vueltoYaEnviado, type VueltoForm, type VueltoState } from './change-by-mobile-payment';
import { ChangeByMobilePaymentPanel } from './change-by-mobile-payment-panel';
import type { ChangeByMobilePayment } from './change-plan';

export const CHANGE_NO_ANSWER = 'El servidor no respondió: el vuelto pudo haber salido. Cobre de nuevo para saberlo; no se manda dos veces.';

export interface ChangeByMobileInput {
  /** The rest of the change goes by mobile payment, outside return mode. */
  active: boolean;
  /** The exact bolivar rest. */
  amountBs: number;
  customerDoc: string | null;
  cajeroId: string | null;
}

export interface ChangeByMobile {
  /** For the change composer; null when the provider does not send change. */
  vueltoProveedor: ChangeByMobilePayment | null;
  /** For checkout; null when the provider does not send change. */
  sender: ChangeByMobileSender | null;
  /** A change left (or may have left) for this sale. */
  sent: boolean;
  dialog: ReactNode;
}

export function useChangeByMobile(input: ChangeByMobileInput): ChangeByMobile {
  const config = usePaymentServices().data;
  const proveedor = config ? paymentProviderKey(config) : null;
  const offered = config != null && proveedor != null && hasPaymentService(config, proveedor, 'vuelto_pago_movil');
  const pidePin = config?.vuelto.pidePin ?? true;
  const conn = useVueltoConnection(offered && input.active);

  const [form, setForm] = useState<VueltoForm>(() => initialVueltoForm(input.customerDoc));
  const [sent, setSent] = useState<PaymentValidation | null>(null);
  const [pending, setPending] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [asking, setAsking] = useState<{ amountBs: number; resolve: (a: Autorizacion | null) => void } | null>(null);
  const autorizacion = useRef<Autorizacion | null>(null);

  // A new customer's document; a sale whose change is gone starts the form over.
  useEffect(() => setForm((f) => ({ ...f, documento: initialVueltoForm(input.customerDoc).documento })), [input.customerDoc]);
  const owed = input.amountBs > 0;
  useEffect(() => {
    if (owed) return;
    setForm(initialVueltoForm(input.customerDoc));
    setSent(null);
    setPending(false);
    setNotice(null);
    // Only when the change falls to nothing (the sale ended or was cleared).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [owed]);

  const state: VueltoState = { form, connection: conn.connection, sent, pending, notice, amountBs: input.amountBs };
  const latest = useRef({ state, input });
  latest.current = { state, input };

  if (!offered) return { vueltoProveedor: null, sender: null, sent: false, dialog: null };

  const send = async (request: { clientUuid: string; amountBs: number; reference: string }): Promise<ChangeSendAnswer> => {
    const { state: s, input: i } = latest.current;
    const auth = autorizacion.current;
    autorizacion.current = null;
    let answer: PaymentValidation;
    try {
      answer = await sendChangeByMobilePayment({
        ...(auth ? { autorizacion: auth } : {}),
        bancoDelCliente: bankCode(s.form.banco), cajeroId: i.cajeroId, clientUuid: request.clientUuid, documento: s.form.documento,
        monto: request.amountBs, origen: 'venta', referenciaDeVenta: request.reference, telefono: s.form.telefono,
      });
    } catch (error) {
      if (isOfflineError(error)) {
        setPending(true);
        setNotice(CHANGE_NO_ANSWER);
        return { outcome: 'no_answer' };
      }
      setPending(false);
      setNotice(error instanceof Error ? error.message : String(error));
      throw error;
    }
    setPending(false);
    if (!vueltoYaEnviado(answer)) {
      setNotice(`El vuelto no salió: ${answer.mensaje}`);
      return { outcome: 'refused', message: answer.mensaje };
    }
    setNotice(null);
    setSent(answer);
    conn.reprobe();
    return {
      outcome: 'sent',
      change: {
        id: answer.id, amountBs: validationAmountBs(answer) || request.amountBs, state: answer.estado ?? '', message: answer.mensaje,
        bankReference: answer.referenciaDelBanco ?? null, invoice: answer.factura ?? null,
      },
    };
  };

  const sender: ChangeByMobileSender = {
    mode: form.modo,
    problem: () => vueltoFormProblem(latest.current.state),
    ...(pidePin ? {
      authorise: (amountBs: number) => new Promise<boolean>((resolve) => setAsking({
        amountBs,
        resolve: (a) => {
          autorizacion.current = a;
          resolve(a !== null);
        },
      })),
    } : {}),
    send,
  };

  const vueltoProveedor: ChangeByMobilePayment = {
    mode: form.modo,
    problema: vueltoFormProblem(state),
    formulario: (
      <ChangeByMobilePaymentPanel state={state} onChange={setForm} proveedor={proveedor} pidePin={pidePin}
        pendingCount={conn.pendingCount} onReprobe={conn.reprobe} />
    ),
  };

  const dialog = (
    <Dormant open={asking !== null}>
    <AuthorizationDialogFor
      open={asking !== null}
      reason={`mandar un vuelto por Pago Móvil de ${formatBs(asking?.amountBs ?? 0)}`}
      requiredPermission="pos.vuelto"
      cashierId={input.cajeroId}
      onCancel={() => {
        asking?.resolve(null);
        setAsking(null);
      }}
      onSuccess={(usuarioId, pin) => {
        asking?.resolve({ pin, usuarioId });
        setAsking(null);
      }}
    />
    </Dormant>
  );
  return { vueltoProveedor, sender, sent: sent !== null, dialog };
}
