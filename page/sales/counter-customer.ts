// Registering a customer at the counter: on the back end, or without a connection on the
// till and queued for upload; a document outside the V/E/J/G/P form stays in the cart only.
// Answers what to attach and what to tell the cashier; the screen applies both.
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import { createCustomerOffline } from '../local-db/customers';
import { newUuid } from '../model/new-uuid';
import type { AttachNotice } from './customer-attach';
import { documentText, parseDocument } from './customer-document';
import {
  BackendCustomerSchema, identityOf, keepOnTill, REACTIVATED_CUSTOMER_MESSAGE, type CartCustomer,
} from './customers-at-counter';

export interface CustomerRegistration {
  doc: string;
  name: string;
  phone?: string;
  email?: string;
  address?: string;
}

/** `attach`: the customer to attach (the form closes). Without it the form stays open with the notice. */
export interface RegistrationOutcome {
  attach?: CartCustomer;
  notice: AttachNotice;
}

export const REACTIVATED_MS = 6_000;
const OFFLINE_MS = 7_000;

export const keptLocallyText = (name: string, doc: string) =>
  `Cliente "${name}" guardado localmente (documento ${doc} no tiene formato V/E/J/G/P).`;
export const registeredText = (name: string) => `Cliente ${name} registrado y asociado al ticket.`;
export const registeredOfflineText = (name: string) =>
  `Cliente "${name}" registrado sin conexión. Se enviará al servidor cuando vuelva la conexión.`;
export const notSavedOnTillText = (name: string) =>
  `No se pudieron guardar los datos en esta caja: "${name}" queda sólo en esta venta, sin registrar. Regístrelo otra vez cuando vuelva la conexión.`;
export const refusedText = (message: string) => `No se pudo registrar el cliente: ${message}`;

const trimmed = (value: string | undefined): string | undefined => value?.trim() || undefined;
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The answer to a create that brought back a deactivated customer says so. */
const CreatedSchema = BackendCustomerSchema.extend({ reactivado: z.boolean().nullish() });

export async function registerCustomerAtCounter(input: CustomerRegistration): Promise<RegistrationOutcome> {
  const name = input.name.trim().toUpperCase();
  const phone = trimmed(input.phone);
  const email = trimmed(input.email);
  const address = trimmed(input.address)?.toUpperCase();
  const typed = input.doc.trim();
  const doc = parseDocument(typed);
  if (!doc) {
    const kept: CartCustomer = { doc: typed, name, type: 'Nuevo', ...(phone ? { phone } : {}) };
    return { attach: kept, notice: { level: 'info', text: keptLocallyText(name, typed) } };
  }
  const contact = { ...(phone ? { phone } : {}), ...(email ? { email } : {}), ...(address ? { address } : {}) };
  const body = { documentType: doc.letter, documentNumber: doc.digits, fullName: name, ...contact, customerType: 'retail' };
  // One id serves as the creation's idempotency key and, offline, as the customer's id:
  // a server key, so it comes from a cryptographic generator.
  let id: string;
  try {
    id = newUuid();
  } catch (error) {
    return { notice: { level: 'error', text: refusedText(messageOf(error)) } };
  }
  try {
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.customers.root, body, idempotent(id));
    const created = CreatedSchema.parse(data);
    keepOnTill(created);
    const customer: CartCustomer = {
      ...Object.fromEntries(Object.entries(identityOf(created)).filter(([, v]) => v !== undefined)) as ReturnType<typeof identityOf>,
      type: 'Nuevo',
      ...(created.reactivado ? { reactivado: true as const } : {}),
    };
    const notice: AttachNotice = created.reactivado
      ? { level: 'info', text: REACTIVATED_CUSTOMER_MESSAGE, durationMs: REACTIVATED_MS }
      : { level: 'success', text: registeredText(created.fullName) };
    return { attach: customer, notice };
  } catch (error) {
    if (!isRetryableBackendError(error)) {
      console.warn('[clientes] el servidor no aceptó el cliente:', messageOf(error));
      return { notice: { level: 'error', text: refusedText(messageOf(error)) } };
    }
  }
  const local = { doc: documentText(doc), name, ...contact, type: 'Nuevo' as const };
  try {
    await createCustomerOffline(
      { id, documentType: doc.letter, documentNumber: doc.digits, fullName: name, phone: phone ?? null, email: email ?? null,
        address: address ?? null, customerType: 'retail' },
      { id, ...body },
    );
  } catch (error) {
    // Nothing kept, nothing queued: no upload is promised and no id reaches the sale.
    console.error('[clientes] no se pudo guardar el cliente sin conexión:', messageOf(error));
    return { attach: local, notice: { level: 'warning', text: notSavedOnTillText(name), durationMs: OFFLINE_MS } };
  }
  return { attach: { id, ...local }, notice: { level: 'info', text: registeredOfflineText(name), durationMs: OFFLINE_MS } };
}
