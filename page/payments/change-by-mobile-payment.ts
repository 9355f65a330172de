// The change sent to the customer's phone at checkout: the form's fields and rules, when a
// change counts as gone, and the probe of the connection with its count of changes whose
// outcome is unknown. The panel is in change-by-mobile-payment-panel.tsx.
import { BANKS } from './banks';
import { useBankProbe, type BankConnection } from './bank-connection';
import { cleanDocument, isDocument, isPhone } from './bank-fields';
import { listUnconfirmedChanges, type PaymentValidation } from './bank-services';

export interface VueltoForm {
  banco: string;
  documento: string;
  /** "proveedor": sent through the back end at checkout; "manual": the cashier sends it and types the reference. */
  modo: 'proveedor' | 'manual';
  telefono: string;
}

/** What the change's rules read. */
export interface VueltoState {
  form: VueltoForm;
  connection: BankConnection;
  /** The change that left (or may have left) for this sale. */
  sent: PaymentValidation | null;
  /** An attempt got no answer: its outcome is unknown until the next try. */
  pending: boolean;
  /** The last attempt's notice. */
  notice: string | null;
  amountBs: number;
}

export const initialVueltoForm = (customerDoc: string | null | undefined): VueltoForm => ({
  banco: BANKS[0]!, documento: cleanDocument(customerDoc ?? ''), modo: 'proveedor', telefono: '',
});

/** "enviado" or "no_se_sabe": the change counts as gone either way and is never sent again. */
export const vueltoYaEnviado = (v: Pick<PaymentValidation, 'estado'> | null | undefined): boolean =>
  v?.estado === 'enviado' || v?.estado === 'no_se_sabe';

export function canSwitchVueltoToManual(s: Pick<VueltoState, 'sent' | 'pending' | 'connection' | 'notice'>): boolean {
  if (vueltoYaEnviado(s.sent) || s.pending) return false;
  return s.connection === 'sin_conexion' || (s.notice != null && s.notice !== '');
}

export function vueltoFormProblem(s: VueltoState): string | null {
  if (s.form.modo === 'manual' || vueltoYaEnviado(s.sent)) return null;
  if (s.connection === 'probando') return 'Probando la conexión con el servidor…';
  if (s.connection === 'sin_conexion') return 'Sin conexión con el servidor: el vuelto por SiTef no se puede mandar.';
  if (!(s.amountBs > 0)) return 'No hay vuelto que mandar.';
  if (!isPhone(s.form.telefono)) return 'Falta el teléfono del cliente: 11 dígitos, 04…';
  if (!isDocument(s.form.documento)) return 'Falta la cédula del cliente: letra y números.';
  if (!s.form.banco) return 'Falta el banco del cliente.';
  return null;
}

export interface VueltoConnection {
  connection: BankConnection;
  /** Changes of this till whose outcome is unknown. */
  pendingCount: number;
  reprobe: () => void;
}

const NO_CHANGES: readonly PaymentValidation[] = [];

/** While enabled: probes the server by listing the till's unconfirmed changes. */
export function useVueltoConnection(enabled: boolean): VueltoConnection {
  const { connection, data, probe } = useBankProbe(() => listUnconfirmedChanges(), NO_CHANGES, enabled);
  return { connection, pendingCount: data.length, reprobe: probe };
}
