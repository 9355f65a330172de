// The counter's customer: found on the till or on the back end, an inactive one brought
// back, a new one created on the back end or, without a connection, on the till and
// queued. Look-ups never throw; creation and restore show the back end's refusal.
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import {
  createCustomerOffline, findLocalCustomerByDocument, markLocalCustomerActive, reactivateCustomerOffline,
  remapLocalCustomerId, upsertLocalCustomers, type LocalCustomerRow,
} from '../local-db/customers';
import { documentText, parseDocument, validateDocumentNumber, type ParsedDocument } from './customer-document';

/** The customer attached to the cart and to documents. */
export interface CartCustomer {
  id?: string;
  /** "V-12345678". */
  doc: string;
  name: string;
  phone?: string;
  email?: string;
  address?: string;
  type: CustomerTypeLabel;
  creditLimitUsd?: number;
  creditDays?: number;
  defaultDiscountPercent?: number;
  outstandingBalanceUsd?: number;
  /** Was inactive and has just been reactivated. */
  reactivado?: true;
}

export type CustomerTypeLabel = 'Frecuente' | 'Corporativo' | 'Nuevo';

/** Shown by callers as information for 6 s when a customer comes back with `reactivado`. */
export const REACTIVATED_CUSTOMER_MESSAGE = 'Este cliente estaba desactivado: se reactivó.';
const OFFLINE_CREATION_FAILED =
  'No se pudo registrar el cliente en esta caja: la base de datos del equipo no respondió. Intente de nuevo.';

export function customerTypeLabel(type: unknown): CustomerTypeLabel {
  if (type === 'frecuente') return 'Frecuente';
  if (type === 'corporativo') return 'Corporativo';
  return 'Nuevo';
}

const numberish = z.union([z.number(), z.string()]).nullish();
const text = z.string().nullish();
// The fields the counter reads of the back end's customer record; the rest pass through.
export const BackendCustomerSchema = z.looseObject({
  id: z.string().min(1),
  documentType: z.string(),
  documentNumber: z.string(),
  fullName: z.string(),
  phone: text,
  email: text,
  address: text,
  customerType: text,
  isActive: z.boolean().nullish(),
  creditLimitUsd: numberish,
  creditDays: numberish,
  defaultDiscountPercent: numberish,
  outstandingBalanceUsd: numberish,
  storeCreditUsd: numberish,
});
export type BackendCustomer = z.infer<typeof BackendCustomerSchema>;

const BalanceSchema = z.looseObject({ balanceUsd: numberish });

/** A finite number from a number or numeric text; undefined otherwise. */
function numberOf(value: unknown): number | undefined {
  if (value === null || value === undefined || value === '') return undefined;
  const n = Number(value);
  return Number.isFinite(n) ? n : undefined;
}

const present = (value: string | null | undefined): string | undefined => (value == null ? undefined : value);

/** Drops the keys whose value is undefined, so answers compare and serialise cleanly. */
function defined<T extends object>(value: T): T {
  return Object.fromEntries(Object.entries(value).filter(([, v]) => v !== undefined)) as T;
}

function fromLocalRow(row: LocalCustomerRow, typed: ParsedDocument): CartCustomer {
  return defined({
    id: row.id,
    doc: `${row.doc_type ?? typed.letter}-${row.document ?? typed.digits}`,
    name: row.full_name,
    phone: present(row.phone),
    email: present(row.email),
    address: present(row.address),
    type: customerTypeLabel(row.customer_type),
    creditLimitUsd: numberOf(row.credit_limit_usd),
    creditDays: numberOf(row.credit_days),
    defaultDiscountPercent: numberOf(row.default_discount_percent),
    outstandingBalanceUsd: numberOf(row.outstanding_balance_usd),
  });
}

/** Id, document, name and contact of the back end's customer. */
export function identityOf(customer: BackendCustomer) {
  return {
    id: customer.id,
    doc: `${customer.documentType}-${customer.documentNumber}`,
    name: customer.fullName,
    phone: present(customer.phone),
    email: present(customer.email),
    address: present(customer.address),
  };
}

/** A read of the till's table that fails counts as "not there". */
async function localRowOf(doc: ParsedDocument, conInactivos: boolean): Promise<LocalCustomerRow | null> {
  try {
    return await findLocalCustomerByDocument(doc.letter, doc.digits, { conInactivos });
  } catch (error) {
    console.warn('[clientes] no se pudo leer el cliente en esta caja:', error instanceof Error ? error.message : error);
    return null;
  }
}

async function fetchByDocument(doc: ParsedDocument, conInactivos: boolean): Promise<BackendCustomer> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.customers.byDocument(doc.letter, doc.digits), {
    params: conInactivos ? { conInactivos: 'true' } : undefined,
  });
  return BackendCustomerSchema.parse(data);
}

/**
 * Keeps the back end's customer on the till so the next look-up is local; runs in the
 * background and only logs a failure.
 */
export function keepOnTill(customer: BackendCustomer): void {
  void upsertLocalCustomers([{
    id: customer.id, fullName: customer.fullName, document: customer.documentNumber, docType: customer.documentType,
    phone: customer.phone, email: customer.email, address: customer.address, customerType: customer.customerType,
    isActive: customer.isActive, creditLimitUsd: numberOf(customer.creditLimitUsd) ?? 0,
    creditDays: numberOf(customer.creditDays), defaultDiscountPercent: numberOf(customer.defaultDiscountPercent),
    outstandingBalanceUsd: numberOf(customer.outstandingBalanceUsd), storeCreditUsd: numberOf(customer.storeCreditUsd) ?? 0,
  }]).catch((error: unknown) =>
    console.warn('[clientes] no se pudo guardar el cliente en esta caja:', error instanceof Error ? error.message : error));
}

/** The credit limit as given and, only for a limit above 0, the debt read from the receivables. */
export async function customerCreditInfo(
  customerId: string,
  creditLimit: unknown,
): Promise<{ creditLimitUsd?: number; outstandingBalanceUsd?: number }> {
  const creditLimitUsd = numberOf(creditLimit);
  if (creditLimitUsd === undefined || !(creditLimitUsd > 0)) return defined({ creditLimitUsd });
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.accountsReceivable.balance(customerId));
    return { creditLimitUsd, outstandingBalanceUsd: numberOf(BalanceSchema.parse(data).balanceUsd) ?? 0 };
  } catch (error) {
    // Unknown is not zero: the debt stays absent rather than shown as nothing owed.
    console.warn('[clientes] no se pudo leer la deuda del cliente:', error instanceof Error ? error.message : error);
    return { creditLimitUsd };
  }
}

/** A customer found, or none and, when the back end was asked and failed, its failure. */
export type CustomerLookUp = { customer: CartCustomer; failure?: undefined } | { customer: null; failure?: unknown };

/**
 * The customer with that document, on the till first, else on the back end. Never
 * throws: a back end that failed comes back as `failure`, so a caller can tell an
 * outage (`isRetryableBackendError`) from a customer that is not there.
 */
export async function lookUpCustomerByDocument(
  document: string,
  options: { conInactivos?: boolean } = {},
): Promise<CustomerLookUp> {
  const doc = parseDocument(document);
  if (!doc) return { customer: null };
  const conInactivos = options.conInactivos === true;
  const row = await localRowOf(doc, conInactivos);
  if (row) return { customer: fromLocalRow(row, doc) };
  try {
    const customer = await fetchByDocument(doc, conInactivos);
    keepOnTill(customer);
    const credit = await customerCreditInfo(customer.id, customer.creditLimitUsd);
    return {
      customer: defined({
        ...identityOf(customer),
        type: customerTypeLabel(customer.customerType),
        ...credit,
        creditDays: numberOf(customer.creditDays),
        defaultDiscountPercent: numberOf(customer.defaultDiscountPercent),
      }),
    };
  } catch (error) {
    console.info('[clientes] cliente no encontrado en el servidor:', error instanceof Error ? error.message : error);
    return { customer: null, failure: error };
  }
}

/** The customer with that document, on the till first, else on the back end; null when not found. Never throws. */
export async function findCustomerByDocument(
  document: string,
  options: { conInactivos?: boolean } = {},
): Promise<CartCustomer | null> {
  return (await lookUpCustomerByDocument(document, options)).customer;
}

/** The id of the inactive customer with that document (and its local name), or null. */
async function inactiveCustomerOf(doc: ParsedDocument): Promise<{ id: string; name: string } | null> {
  const row = await localRowOf(doc, true);
  if (row) return row.is_active ? null : { id: row.id, name: row.full_name };
  try {
    const customer = await fetchByDocument(doc, true);
    return customer.isActive === false ? { id: customer.id, name: '' } : null;
  } catch {
    return null;
  }
}

/**
 * Brings an inactive customer back: on the back end, or queued when it cannot be
 * reached. A refusal (a status below 500) is the back end's answer, not an outage:
 * the customer stays inactive and the refusal's text reaches the caller.
 */
export async function reactivateInactiveCustomer(document: string): Promise<CartCustomer | null> {
  const doc = parseDocument(document);
  if (!doc) return null;
  const inactive = await inactiveCustomerOf(doc);
  if (!inactive) return null;
  let id = inactive.id;
  try {
    const { data } = await apiClient.patch<unknown>(API_ENDPOINTS.customers.restore(id), {});
    const answered = z.looseObject({ id: z.string().min(1) }).safeParse(data);
    const serverId = answered.success ? answered.data.id : id;
    try {
      if (serverId !== id) await remapLocalCustomerId(id, serverId);
      else await markLocalCustomerActive(id);
    } catch (error) {
      console.warn('[clientes] reactivado en el servidor; esta caja no lo pudo marcar:', error instanceof Error ? error.message : error);
    }
    id = serverId;
  } catch (error) {
    if (!isRetryableBackendError(error)) throw error;
    await reactivateCustomerOffline(id);
  }
  const found = await findCustomerByDocument(document);
  const base: CartCustomer = found ?? { doc: documentText(doc), name: inactive.name, type: 'Nuevo' };
  return { ...base, id, reactivado: true };
}

const trimmedOrUndefined = (value: string | null | undefined): string | undefined => {
  const trimmed = value?.trim();
  return trimmed ? trimmed : undefined;
};

/**
 * The customer with that document: found, reactivated, or created. Without a
 * connection it is created on the till under a new UUID and queued; that UUID is also
 * the creation's idempotency key, so an answer lost on the way never makes two.
 */
export async function ensureCustomer(
  document: string,
  fullName: string,
  phone?: string | null,
  email?: string | null,
  address?: string | null,
): Promise<CartCustomer | null> {
  const found = await findCustomerByDocument(document);
  if (found?.id) return found;
  const reactivated = await reactivateInactiveCustomer(document);
  if (reactivated) return reactivated;
  const doc = parseDocument(document);
  const name = fullName?.trim() ?? '';
  if (!doc || !name) return null;
  const check = validateDocumentNumber(document);
  if (!check.valid) throw new Error(check.reason ?? 'Documento inválido');

  const contact = defined({ phone: trimmedOrUndefined(phone), email: trimmedOrUndefined(email), address: trimmedOrUndefined(address) });
  const body = { documentType: doc.letter, documentNumber: doc.digits, fullName: name, ...contact, customerType: 'retail' };
  const id = crypto.randomUUID();
  try {
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.customers.root, body, idempotent(id));
    const created = BackendCustomerSchema.parse(data);
    keepOnTill(created);
    return defined({ ...identityOf(created), type: 'Nuevo' as const });
  } catch (error) {
    if (!isRetryableBackendError(error)) throw error;
  }
  try {
    await createCustomerOffline(
      { id, documentType: doc.letter, documentNumber: doc.digits, fullName: name, ...contact, customerType: 'retail' },
      { id, ...body },
    );
  } catch (error) {
    // An id that exists nowhere must not reach a sale.
    console.error('[clientes] no se pudo crear el cliente sin conexión:', error instanceof Error ? error.message : error);
    throw new Error(OFFLINE_CREATION_FAILED, { cause: error });
  }
  return { id, doc: documentText(doc), name, ...contact, type: 'Nuevo' };
}
