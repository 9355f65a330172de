// The rules of the bank validation form: what stops a validation, the attempt and its
// fingerprint (a retry of the same figures reuses its client UUID), how an answer reads to
// the cashier, and which payments already validated this form may use. Pure.
import { exactCents } from '../model/money';
import { formatBs } from '../model/formats';
import { bankCode } from './banks';
import { isDocument, isPhone, isReference, readBsAmount } from './bank-fields';
import { validationAmountBs, type PaymentValidation } from './bank-services';

export type ValidationService = 'pago_movil' | 'transferencia';

export interface ValidationFields {
  reference: string;
  phone: string;
  doc: string;
  bank: string;
  amount: string;
}

/** Passes the bolivars still owed by more than the one cent a bank may round. */
export const passesRemaining = (bs: number, remainingBs: number | null): boolean =>
  remainingBs != null && exactCents(bs) > exactCents(remainingBs) + 1;

export function validationProblem(servicio: ValidationService, f: ValidationFields, remainingBs: number | null): string | null {
  const mobile = servicio === 'pago_movil';
  if (!isReference(f.reference)) {
    return mobile ? 'La referencia son al menos los últimos 8 dígitos (hasta 12).' : 'La referencia completa de la transferencia (de 8 a 12 dígitos).';
  }
  if (mobile && !isPhone(f.phone)) return 'El teléfono de quien pagó son 11 dígitos: 04…';
  if (!mobile && !isDocument(f.doc)) return 'La cédula o el RIF de quien pagó: letra y números.';
  const amount = readBsAmount(f.amount);
  if (!(amount > 0)) return 'Falta el monto en Bs.';
  if (passesRemaining(amount, remainingBs)) return `Faltan ${formatBs(remainingBs!)}: con este medio no se puede pagar de más.`;
  return null;
}

export interface ValidationAttempt {
  banco: string;
  monto: number;
  referencia: string;
  telefono?: string;
  documento?: string;
}

export function attemptOf(servicio: ValidationService, f: ValidationFields): ValidationAttempt {
  const base = { banco: bankCode(f.bank), monto: readBsAmount(f.amount), referencia: f.reference };
  return servicio === 'pago_movil' ? { ...base, telefono: f.phone } : { ...base, documento: f.doc };
}

/** Same figures, same fingerprint: the attempt's record as JSON. */
export const fingerprintOf = (record: object): string => JSON.stringify(record);

/** Kept while the bank's outcome is unknown, so a retry asks about the same payment. */
export interface PendingAttempt {
  fingerprint: string;
  clientUuid: string;
}

/** The pending attempt's UUID for the same fingerprint, else a new one. */
export const clientUuidFor = (fingerprint: string, pending: PendingAttempt | null, newUuid: () => string = () => crypto.randomUUID()): string =>
  pending && pending.fingerprint === fingerprint ? pending.clientUuid : newUuid();

export interface FormNotice {
  tone: 'warning' | 'error';
  text: string;
}

/** A refused validation as the cashier reads it; warnings for the bank's silence and its configuration. */
export function refusalNotice(v: PaymentValidation, pending: boolean): FormNotice {
  const sitef = [v.codigo, v.textoDelBanco].filter((s) => s != null && s !== '').join(' · ');
  const text = `${v.mensaje}${sitef ? ` (SiTef: ${sitef})` : ''}${pending ? ' Puede reintentar: no se consulta dos veces el mismo pago.' : ''}`;
  const warning = v.estado === 'sin_respuesta' || v.veredicto === 'banco_sin_respuesta' || v.veredicto === 'configuracion';
  return { tone: warning ? 'warning' : 'error', text };
}

/** The reference a validated payment is known by. */
export const validationReference = (v: PaymentValidation): string => v.referencia || v.referenciaDelBanco || '';

export const validatedDetails = (v: PaymentValidation): string =>
  `${formatBs(validationAmountBs(v))} | Ref: ${validationReference(v)} | Validado con SiTef`;

export const confirmedText = (v: PaymentValidation): string =>
  `Pago confirmado por el banco: ${formatBs(validationAmountBs(v))}, ref. ${validationReference(v)}.`;

export const tooMuchText = (v: PaymentValidation, remainingBs: number): string =>
  `Ese pago es de ${formatBs(validationAmountBs(v))} y faltan ${formatBs(remainingBs)}: con este medio no se puede pagar de más.`;

/** Validated payments no sale used, for this method (or, without a method, this service), minus this sale's. */
export function idleForForm(list: readonly PaymentValidation[], usadas: readonly string[], metodo: string, servicio: ValidationService): PaymentValidation[] {
  return list.filter((v) => !usadas.includes(v.id) && (v.metodo ? v.metodo === metodo : v.tipo === servicio));
}

/** "HH:MM" of an instant in this machine's zone; empty when it is not one. */
export function clockOf(instant: string | null | undefined): string {
  const d = instant ? new Date(instant) : null;
  if (!d || Number.isNaN(d.getTime())) return '';
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

export const idleLine = (v: PaymentValidation): string =>
  `${formatBs(validationAmountBs(v))} · ref. ${v.referencia ?? ''} · ${clockOf(v.creadoEl)}`;
