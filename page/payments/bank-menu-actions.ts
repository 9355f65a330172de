// The bank-service actions of the provider's menu: validate a payment, send change,
// the idle validations, the review of unconfirmed changes, the connection test, the
// report and the bank close. Each resolves to the menu's result record, never rejects.
import { apiClient, describeBackendFailure } from '../backend/api-client';
import { getHttpStatus } from '../backend/errors';
import type { MenuResult, MenuValues } from '../providers/menu-types';
import { reportErrorLog } from '../sync/error-log';
import * as bank from './bank-services';
import { isOfflineError, validationAmountBs, type Autorizacion, type PaymentValidation } from './bank-services';
import { clientUuidFor, fingerprintOf, type PendingAttempt } from './bank-validation-rules';

type Answer = { ok?: boolean; conecta?: boolean; mensaje: string };

/** The record of an answer: `ok` (or `conecta`) decides, the bank's words are the message. */
function fromAnswer(answer: Answer, voucher: string | null = null): MenuResult {
  const approved = answer.ok ?? answer.conecta ?? false;
  return { approved, message: answer.mensaje, outcome: approved ? 'approved' : 'rejected', raw: answer, voucher };
}

/** A request that never got a usable answer; `action` completes "no se pudo …". */
function fromFailure(error: unknown, action: string): MenuResult {
  const message = isOfflineError(error)
    ? `Sin conexión con el servidor: no se pudo ${action}. Sin conexión no hay validación con SiTef.`
    : error instanceof Error && error.message
      ? error.message
      : `No se pudo ${action}.`;
  console.warn('[pagos]', `no se pudo ${action}:`, describeBackendFailure(error));
  return { approved: false, message, outcome: 'terminal_error', raw: null, voucher: null };
}

/** What the cashier typed as an amount, with "," as the decimal point; 0 when unreadable. */
function typedAmount(text: string | undefined): number {
  const n = Number((text ?? '').trim().replace(',', '.'));
  return Number.isFinite(n) ? n : 0;
}

/** The invoice number typed, trimmed; absent when empty so the body leaves it out. */
const typedInvoice = (text: string | undefined) => (text?.trim() ? text.trim() : undefined);

const localDateTime = (value: string | null | undefined): string => {
  if (!value) return '';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : date.toLocaleString('es-VE');
};

const twoDecimals = (n: number) => n.toFixed(2);

/** `cajeroId` goes in a body only when someone is signed in. */

export async function menuValidatePayment(servicio: 'pago_movil' | 'transferencia', values: MenuValues, cajeroId: string | null): Promise<MenuResult> {
  try {
    const answer = await bank.validatePaymentWithBank({
      bancoDelCliente: values.origen ?? '',
      bancoReceptor: values.receptor,
      cajeroId,
      clientUuid: crypto.randomUUID(),
      documento: values.documento,
      factura: typedInvoice(values.factura),
      fecha: values.fecha,
      monto: typedAmount(values.monto),
      origen: 'menu',
      referencia: values.referencia ?? '',
      servicio,
      telefono: values.telefono,
    });
    return fromAnswer(answer, validationVoucherText(answer));
  } catch (error) {
    return fromFailure(error, 'validar el pago');
  }
}

/**
 * The change attempt whose outcome is not known yet. Kept across menu openings: after a
 * lost answer the cashier sends the same figures again, and the back end must see the
 * same `clientUuid` so the money never leaves twice.
 */
let pendingChange: PendingAttempt | null = null;

export async function menuSendChange(values: MenuValues, cajeroId: string | null, autorizacion: Autorizacion | null): Promise<MenuResult> {
  const figures = {
    bancoDelCliente: values.banco ?? '',
    bancoDelComercio: values.emisor || undefined,
    documento: values.documento ?? '',
    factura: typedInvoice(values.factura),
    monto: typedAmount(values.monto),
    telefono: values.telefono ?? '',
  };
  const fingerprint = fingerprintOf(figures);
  const clientUuid = clientUuidFor(fingerprint, pendingChange);
  pendingChange = { fingerprint, clientUuid };
  try {
    const answer = await bank.sendChangeByMobilePayment({
      ...figures,
      cajeroId,
      clientUuid,
      origen: 'menu',
      ...(autorizacion ? { autorizacion } : {}),
    });
    pendingChange = null;
    return fromAnswer(answer, validationVoucherText(answer));
  } catch (error) {
    if (!isOfflineError(error)) {
      pendingChange = null;
      // A server failure while money may be moving is for the office to look at: the
      // report names the request, never its body.
      if ((getHttpStatus(error) ?? 0) >= 500) {
        void reportErrorLog({ source: 'pagos', level: 'warn', message: `El vuelto por Pago Móvil del menú falló: ${describeBackendFailure(error)}` });
      }
    }
    return fromFailure(error, 'mandar el vuelto');
  }
}

const TITLES: Record<string, string> = {
  vuelto: 'VUELTO POR PAGO MOVIL - SiTef',
  pago_movil: 'PAGO MOVIL - SiTef',
  transferencia: 'TRANSFERENCIA - SiTef',
};

/** The printable text of a validation or transfer: the bank's own voucher when it sent one. */
export function validationVoucherText(v: PaymentValidation): string {
  const sitef = [v.codigo, v.textoDelBanco].filter((part): part is string => !!part?.trim()).join(' · ');
  const sitefLine = sitef ? `Respuesta de SiTef: ${sitef}` : '';
  if (v.voucher?.trim()) return [v.voucher, sitefLine].filter(Boolean).join('\n');
  const hasAmount = v.montoBs !== null && v.montoBs !== undefined && v.montoBs !== '';
  const reference = v.referenciaDelBanco || v.referencia;
  return [
    TITLES[v.tipo ?? ''] ?? '',
    localDateTime(v.creadoEl),
    hasAmount ? `Monto: Bs ${twoDecimals(validationAmountBs(v))}` : '',
    reference ? `Referencia: ${reference}` : '',
    v.autorizacion ? `Autorización: ${v.autorizacion}` : '',
    v.factura ? `Factura: ${v.factura}` : '',
    v.estado ? `Estado: ${v.estado.replaceAll('_', ' ')}` : '',
    sitefLine,
  ].filter(Boolean).join('\n');
}

export async function showIdleValidations(): Promise<MenuResult> {
  try {
    const idle = await bank.listIdleValidations();
    if (idle.length === 0) return { approved: true, message: 'No hay pagos validados sin usar en esta caja.', outcome: 'approved', raw: idle, voucher: null };
    const voucher = idle
      .map((v) => [
        `${localDateTime(v.creadoEl)}  ${v.tipo === 'transferencia' ? 'Transferencia' : 'Pago móvil'}  Bs ${twoDecimals(validationAmountBs(v))}`,
        `  Ref ${v.referenciaDelBanco || v.referencia || '—'}`,
      ].join('\n'))
      .join('\n');
    return {
      approved: true,
      message: `${idle.length} pago(s) validado(s) que ninguna venta usó: el dinero está en el banco.`,
      outcome: 'approved',
      raw: idle,
      voucher,
    };
  } catch (error) {
    return fromFailure(error, 'traer los pagos sin usar');
  }
}

/** Each unconfirmed change looked up on the server, one after the other. */
export async function reviewUnconfirmedChanges(): Promise<MenuResult> {
  let unconfirmed: PaymentValidation[];
  try {
    unconfirmed = await bank.listUnconfirmedChanges(apiClient.defaults.timeout);
  } catch (error) {
    return fromFailure(error, 'revisar los vueltos');
  }
  const total = unconfirmed.length;
  if (total === 0) return { approved: true, message: 'No hay vueltos sin confirmar en esta caja.', outcome: 'approved', raw: [], voucher: null };
  const found: PaymentValidation[] = [];
  for (const change of unconfirmed) {
    try {
      found.push(await bank.findChangeOnServer(change.id));
    } catch (error) {
      // A lookup that failed leaves the change as it was: still unconfirmed.
      console.warn('[pagos]', 'no se pudo buscar el vuelto', change.id, ':', describeBackendFailure(error));
      found.push({ ...change, mensaje: error instanceof Error && error.message ? error.message : change.mensaje });
    }
  }
  const still = found.filter((v) => v.estado === 'no_se_sabe').length;
  const voucher = found
    .map((v) => [`${localDateTime(v.creadoEl)}  Bs ${twoDecimals(validationAmountBs(v))}  ${v.factura ?? ''}`.trimEnd(), `  ${v.mensaje}`].join('\n'))
    .join('\n');
  return still === 0
    ? { approved: true, message: `Se resolvieron los ${total} vuelto(s).`, outcome: 'approved', raw: found, voucher }
    : { approved: false, message: `${still} de ${total} siguen sin confirmar: los resuelve el administrador mirando la cuenta.`, outcome: 'rejected', raw: found, voucher };
}

export async function testPaymentConnection(): Promise<MenuResult> {
  try {
    return fromAnswer(await bank.testPaymentConnection());
  } catch (error) {
    return fromFailure(error, 'probar la conexión');
  }
}

export async function fetchPaymentReport(values: MenuValues, detallado: boolean): Promise<MenuResult> {
  const desde = values.desde ?? '';
  try {
    const answer = await bank.fetchPaymentReport({ desde, hasta: values.hasta || desde, detallado });
    return fromAnswer(answer, answer.texto || null);
  } catch (error) {
    return fromFailure(error, 'traer el reporte');
  }
}

export async function closeBankBatch(values: MenuValues, cajeroId: string | null): Promise<MenuResult> {
  try {
    const answer = await bank.closeBankBatch({ banco: Number(values.banco), cajeroId });
    return fromAnswer(answer, answer.texto || null);
  } catch (error) {
    return fromFailure(error, 'cerrar el lote');
  }
}
