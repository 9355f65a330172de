// The page's client of the back end's bank services: validating mobile payments
// and transfers with the bank, change and refunds sent by mobile payment, and the
// reports and closes of the menu. Forms and menu actions live beside it.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isNetworkError } from '../backend/errors';

/** Bank-service requests wait as long as the bank may take to answer the back end. */
export const BANK_SERVICE_TIMEOUT_MS = 75_000;
/** The connection probe of the forms: short, the cashier is waiting. */
export const BANK_PROBE_TIMEOUT_MS = 6_000;

const text = z.string().nullish();

/** The back end's answer to a validation, a change or a refund. Unknown fields pass. */
export const PaymentValidationSchema = z
  .object({
    id: z.union([z.string(), z.number()]).transform(String),
    ok: z.boolean(),
    mensaje: z.string().nullish().transform((m) => m ?? ''),
    /** "enviado": the transfer left; "no_se_sabe": unknown whether it left; "sin_respuesta": the bank did not answer. */
    estado: text,
    veredicto: text,
    codigo: text,
    textoDelBanco: text,
    voucher: text,
    tipo: text,
    metodo: text,
    creadoEl: text,
    /** Number or numeric text, as the back end sends it. */
    montoBs: z.union([z.number(), z.string()]).nullish(),
    referencia: text,
    referenciaDelBanco: text,
    autorizacion: text,
    factura: text,
  })
  .passthrough();
export type PaymentValidation = z.infer<typeof PaymentValidationSchema>;

export const ConnectionTestSchema = z.object({ conecta: z.boolean(), mensaje: z.string().nullish().transform((m) => m ?? '') }).passthrough();
export type ConnectionTest = z.infer<typeof ConnectionTestSchema>;

export const BankTextSchema = z
  .object({ ok: z.boolean(), mensaje: z.string().nullish().transform((m) => m ?? ''), texto: z.string().nullish().transform((t) => t ?? '') })
  .passthrough();
export type BankText = z.infer<typeof BankTextSchema>;

/** The supervisor's authorisation sent with money that leaves: its PIN is never logged nor stored. */
export interface Autorizacion {
  pin: string;
  usuarioId: string;
}

/** True when the back end never answered: no network, a dropped connection or a time-out. */
export function isOfflineError(e: unknown): boolean {
  if (typeof e === 'object' && e !== null) {
    const code = (e as { code?: unknown }).code;
    if (code === 'ECONNABORTED' || code === 'ERR_NETWORK') return true;
  }
  return isNetworkError(e);
}

/** `montoBs` as a number: the back end sends it as a number or as numeric text. */
export function validationAmountBs(v: Pick<PaymentValidation, 'montoBs'>): number {
  const n = typeof v.montoBs === 'number' ? v.montoBs : Number(String(v.montoBs ?? '').replace(',', '.'));
  return Number.isFinite(n) ? n : 0;
}

/** `cajeroId` goes only with a user id: a null one is left out, never sent as null. */
function withCajero<T extends { cajeroId?: string | null }>(body: T, cajeroId: string | null | undefined): T {
  const { cajeroId: _drop, ...rest } = body;
  return (cajeroId ? { ...rest, cajeroId } : rest) as T;
}

async function post<S extends z.ZodType>(path: string, body: object, schema: S, timeout = BANK_SERVICE_TIMEOUT_MS): Promise<z.infer<S>> {
  const { data } = await apiClient.post<unknown>(path, body, { timeout });
  return schema.parse(data);
}

async function getList(path: string, timeout?: number): Promise<PaymentValidation[]> {
  const { data } = await apiClient.get<unknown>(path, timeout ? { timeout } : undefined);
  return z.array(PaymentValidationSchema).parse(data ?? []);
}

export interface ValidationRequest {
  bancoDelCliente: string;
  monto: number;
  referencia: string;
  telefono?: string;
  documento?: string;
  cajeroId?: string | null;
  clientUuid: string;
  metodo?: string;
  origen: 'venta' | 'menu';
  servicio: 'pago_movil' | 'transferencia';
  bancoReceptor?: string;
  factura?: string;
  fecha?: string;
}

export const validatePaymentWithBank = (req: ValidationRequest) =>
  post(API_ENDPOINTS.paymentValidations.validar, withCajero(req, req.cajeroId), PaymentValidationSchema);

export interface ChangeRequest {
  bancoDelCliente: string;
  monto: number;
  telefono: string;
  documento: string;
  cajeroId?: string | null;
  clientUuid: string;
  origen: 'venta' | 'menu';
  autorizacion?: Autorizacion;
  referenciaDeVenta?: string;
  motivo?: 'reembolso';
  bancoDelComercio?: string;
  factura?: string;
}

export const sendChangeByMobilePayment = (req: ChangeRequest) =>
  post(API_ENDPOINTS.paymentValidations.vueltos, withCajero(req, req.cajeroId), PaymentValidationSchema);

export const findChangeOnServer = (id: string) =>
  post(API_ENDPOINTS.paymentValidations.buscarVuelto(id), {}, PaymentValidationSchema);

/** Validated payments no sale used yet. `timeoutMs` defaults to the client's own limit. */
export const listIdleValidations = (timeoutMs?: number) => getList(API_ENDPOINTS.paymentValidations.sinUsar, timeoutMs);

/** Changes and refunds whose outcome is still unknown, for this till. */
export const listUnconfirmedChanges = (timeoutMs = BANK_PROBE_TIMEOUT_MS) =>
  getList(API_ENDPOINTS.paymentValidations.vueltosSinConfirmar, timeoutMs);

export const testPaymentConnection = () => post(API_ENDPOINTS.paymentValidations.prueba, {}, ConnectionTestSchema);

export const fetchPaymentReport = (req: { desde: string; hasta: string; detallado: boolean }) =>
  post(API_ENDPOINTS.paymentValidations.reporte, req, BankTextSchema);

export const closeBankBatch = (req: { banco: number; cajeroId?: string | null }) =>
  post(API_ENDPOINTS.paymentValidations.cierre, withCajero({ banco: req.banco, cajeroId: req.cajeroId }, req.cajeroId), BankTextSchema);
