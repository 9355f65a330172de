// The counter's prescriptions: a customer's active ones as the till keeps them, and a new
// one made on the back end or, when it cannot be reached, on the till and queued. No React.
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import {
  deleteLocalPrescriptions, enqueuePendingPrescription, findActivePrescriptionsByCustomer, findLocalPrescriptionByNumber,
  upsertLocalPrescriptions, type IncomingPrescription, type LocalPrescription,
} from '../local-db/prescriptions';
import { newUuid } from '../model/new-uuid';

/** Days a prescription lasts: with a controlled drug ("récipe morado") and without. */
export const PRESCRIPTION_VALIDITY_DAYS = { conControlado: 5, normal: 30 } as const;

const DAY_MS = 24 * 60 * 60 * 1000;

/** Issue time + the validity, as ISO time. */
export function prescriptionExpiry(issuedAt: string, conControlado: boolean): string {
  const days = conControlado ? PRESCRIPTION_VALIDITY_DAYS.conControlado : PRESCRIPTION_VALIDITY_DAYS.normal;
  return new Date(Date.parse(issuedAt) + days * DAY_MS).toISOString();
}

export interface PrescriptionProduct {
  id: string;
  description: string;
  shortName: string | null;
}

export interface CounterPrescriptionItem {
  id: string;
  prescriptionId: string;
  productId: string;
  product: PrescriptionProduct | null;
  quantityPrescribed: number;
  quantityDispensed: number;
  posology: string | null;
}

/** A prescription as the counter reads it; empty texts where there is none. */
export interface CounterPrescription {
  id: string;
  customerId: string;
  doctorName: string;
  prescriptionNumber: string;
  issuedAt: string;
  expiresAt: string;
  status: string;
  items: CounterPrescriptionItem[];
}

/** What the dialog hands the sales screen: the item to dispense against and what it still allows. */
export interface PrescriptionPick {
  prescription: CounterPrescription;
  item: CounterPrescriptionItem;
  remaining: number;
  /** The authoriser, only when a controlled drug was authorised while creating the prescription. */
  autorizadoPor?: string;
}

export interface NewPrescriptionRequest {
  customerId: string;
  doctorName: string;
  doctorIdNumber?: string;
  doctorMpps?: string;
  prescriberId?: string;
  prescriptionNumber?: string;
  patientName?: string;
  patientDocument?: string;
  notes?: string;
  issuedAt: string;
  expiresAt?: string;
  conControlado: boolean;
  items: { productId: string; quantityPrescribed: number; posology?: string }[];
}

export const DUPLICATE_CONTROLLED_TEXT = (number: string) =>
  `El «Número del récipe» ${number.trim().toUpperCase()} ya está registrado para este médico. Un récipe de controlados no se dispensa dos veces.`;

function fromLocal(p: LocalPrescription): CounterPrescription {
  return {
    id: p.id,
    customerId: p.customer_id ?? '',
    doctorName: p.doctor_name ?? '',
    prescriptionNumber: p.prescription_number ?? '',
    issuedAt: p.issued_at ?? '',
    expiresAt: p.expires_at ?? '',
    status: p.status,
    items: p.items.map((i) => ({
      id: i.id,
      prescriptionId: i.prescription_id,
      productId: i.product_id,
      product: i.product_description || i.product_short_name
        ? { id: i.product_id, description: i.product_description ?? i.product_short_name ?? '', shortName: i.product_short_name }
        : null,
      quantityPrescribed: Number(i.quantity_prescribed) || 0,
      quantityDispensed: Number(i.quantity_dispensed) || 0,
      posology: i.posology,
    })),
  };
}

/** The customer's prescriptions still to dispense and not expired, oldest issue first. */
export async function loadActivePrescriptions(customerId: string): Promise<CounterPrescription[]> {
  return (await findActivePrescriptionsByCustomer(customerId)).map(fromLocal);
}

const quantity = z.union([z.number(), z.string()]).nullish().transform((v) => Number(v ?? 0) || 0);
const text = z.string().nullish().transform((v) => v ?? '');
// The back end's answer to a new prescription: the fields the counter reads; the rest pass.
const CreatedPrescriptionSchema = z.looseObject({
  id: z.string().min(1),
  customerId: text,
  doctorName: text,
  prescriptionNumber: text,
  issuedAt: text,
  expiresAt: text,
  status: z.string().nullish().transform((v) => v || 'active'),
  items: z.array(z.looseObject({
    id: z.string().min(1),
    prescriptionId: z.string().nullish(),
    productId: z.string().min(1),
    product: z.looseObject({ id: z.string().nullish(), description: z.string().nullish(), shortName: z.string().nullish() }).nullish(),
    quantityPrescribed: quantity,
    quantityDispensed: quantity,
    posology: z.string().nullish(),
  })).nullish().transform((v) => v ?? []),
});

const upper = (value: string | undefined): string | undefined => {
  const t = value?.trim();
  return t ? t.toUpperCase() : undefined;
};

/** Drops the keys whose value is undefined, so the body carries only what was given. */
function defined<T extends object>(value: T): T {
  return Object.fromEntries(Object.entries(value).filter(([, v]) => v !== undefined)) as T;
}

/** The online body: new ids, texts upper-cased, `conControlado` left out. */
function creationBody(request: NewPrescriptionRequest) {
  const { conControlado: _kept, items, ...rest } = request;
  return defined({
    ...rest,
    id: newUuid(),
    doctorName: upper(rest.doctorName) ?? '',
    notes: upper(rest.notes),
    patientName: upper(rest.patientName),
    items: items.map((i) => defined({ id: newUuid(), productId: i.productId, quantityPrescribed: i.quantityPrescribed, posology: upper(i.posology) })),
    enLinea: true,
  });
}

/**
 * Keeps the prescription on the till so the counter reads it at once and an offline
 * duplicate check sees it before the next pull; a failure only logs.
 */
async function keepOnTill(p: CounterPrescription, body: ReturnType<typeof creationBody>): Promise<void> {
  try {
    await upsertLocalPrescriptions([toIncoming(p, body)]);
  } catch (error) {
    console.warn('[recipes] creado en el servidor; esta caja no lo pudo guardar:', error instanceof Error ? error.message : error);
  }
}

function toIncoming(p: CounterPrescription, body: ReturnType<typeof creationBody>): IncomingPrescription {
  return {
    id: p.id, customerId: p.customerId || body.customerId, doctorName: p.doctorName || body.doctorName, doctorIdNumber: body.doctorIdNumber ?? null,
    issuedAt: p.issuedAt || body.issuedAt, expiresAt: p.expiresAt || null, status: p.status, notes: body.notes ?? null,
    prescriptionNumber: p.prescriptionNumber || body.prescriptionNumber || null, createdAt: new Date().toISOString(),
    items: p.items.map((i) => ({
      id: i.id, productId: i.productId, quantityPrescribed: i.quantityPrescribed, quantityDispensed: i.quantityDispensed, posology: i.posology,
      product: i.product ? { description: i.product.description, shortName: i.product.shortName } : null,
    })),
  };
}

/**
 * A new prescription on the back end. When it cannot be reached the prescription is kept
 * on the till ("active", nothing dispensed) and queued with the same body and ids; a
 * controlled number this till already holds for the same physician is refused. Any other
 * refusal of the back end reaches the caller and nothing is stored.
 */
export async function createPrescription(request: NewPrescriptionRequest): Promise<CounterPrescription> {
  const body = creationBody(request);
  try {
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.prescriptions.root, body, idempotent(body.id));
    const answer = CreatedPrescriptionSchema.parse(data);
    const created: CounterPrescription = {
      id: answer.id, customerId: answer.customerId || body.customerId, doctorName: answer.doctorName || body.doctorName,
      prescriptionNumber: answer.prescriptionNumber, issuedAt: answer.issuedAt || body.issuedAt,
      expiresAt: answer.expiresAt || body.expiresAt || prescriptionExpiry(body.issuedAt, request.conControlado), status: answer.status,
      items: answer.items.map((i) => ({
        id: i.id, prescriptionId: i.prescriptionId || answer.id, productId: i.productId,
        product: i.product ? { id: i.product.id || i.productId, description: i.product.description ?? '', shortName: i.product.shortName ?? null } : null,
        quantityPrescribed: i.quantityPrescribed, quantityDispensed: i.quantityDispensed, posology: i.posology ?? null,
      })),
    };
    await keepOnTill(created, body);
    return created;
  } catch (error) {
    if (!isRetryableBackendError(error)) throw error;
  }
  return createOffline(request, body);
}

async function createOffline(request: NewPrescriptionRequest, online: ReturnType<typeof creationBody>): Promise<CounterPrescription> {
  const number = request.prescriptionNumber?.trim() ?? '';
  if (request.conControlado && number) {
    const taken = await findLocalPrescriptionByNumber(number, { idNumber: request.doctorIdNumber, name: online.doctorName });
    if (taken) throw new Error(DUPLICATE_CONTROLLED_TEXT(number));
  }
  const body = { ...online, enLinea: false };
  const created: CounterPrescription = {
    id: body.id, customerId: body.customerId, doctorName: body.doctorName, prescriptionNumber: number, issuedAt: body.issuedAt,
    expiresAt: body.expiresAt || prescriptionExpiry(body.issuedAt, request.conControlado), status: 'active',
    items: body.items.map((i) => ({
      id: i.id, prescriptionId: body.id, productId: i.productId, product: null, quantityPrescribed: i.quantityPrescribed,
      quantityDispensed: 0, posology: i.posology ?? null,
    })),
  };
  await upsertLocalPrescriptions([toIncoming(created, body)]);
  try {
    await enqueuePendingPrescription(body.id, body);
  } catch (error) {
    // Never a prescription the till would dispense against and the server would never hear of.
    await deleteLocalPrescriptions([body.id]).catch(() => {});
    throw error;
  }
  return created;
}
