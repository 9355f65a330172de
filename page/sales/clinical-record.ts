// The customer's clinical profile as the counter reads it (the back end's or the till's
// copy, one shape), the master list of allergies and chronic conditions, and saving an
// edited record: a PUT, or without a connection a patch kept on the till and queued.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import {
  addLocalClinicalCondition, listLocalClinicalConditions, replaceLocalClinicalConditions,
} from '../local-db/clinical-conditions';
import { saveClinicalPatchOffline } from '../local-db/customers';

const text = z.string().nullish().catch(null);
const count = z.preprocess((v) => (typeof v === 'string' && v.trim() !== '' ? Number(v) : v), z.number().finite()).catch(0);

export const ConditionSchema = z.looseObject({ id: z.string().catch(''), type: z.string().catch(''), name: z.string().catch('') });
export type ClinicalConditionRef = { id: string; type: string; name: string };

const PrescriptionSchema = z.looseObject({
  id: z.string().catch(''),
  doctorName: text,
  issuedAt: text,
  expiresAt: text,
  expiringSoon: z.boolean().catch(false),
  items: z.array(z.looseObject({ productName: z.string().catch('un producto'), remaining: count })).catch([]),
});

/** One shape for both sources; a field that does not read is empty rather than a failure. */
export const ClinicalProfileSchema = z.looseObject({
  customer: z.looseObject({
    id: z.string().catch(''),
    fullName: z.string().catch(''),
    documentType: text,
    documentNumber: text,
    phone: text,
    email: text,
    address: text,
    birthDate: text,
    isBirthdayToday: z.boolean().catch(false),
    conditions: z.array(ConditionSchema).catch([]),
    allergies: text,
    chronicConditions: text,
    refillRemindersOptOut: z.boolean().catch(false),
  }),
  commercial: z.looseObject({
    isRecurrent: z.boolean().catch(false),
    purchaseCount: count,
    lastPurchase: z.looseObject({
      daysAgo: count,
      totalUsd: count,
      topProducts: z.array(z.string()).catch([]),
    }).nullish().catch(null),
  }).catch({ isRecurrent: false, purchaseCount: 0, lastPurchase: null }),
  alerts: z.array(z.string()).catch([]),
  pendingPrescriptions: z.array(PrescriptionSchema).catch([]),
  offline: z.boolean().catch(false),
});
export type ClinicalProfile = z.infer<typeof ClinicalProfileSchema>;

/** A profile that does not read at all is a failure of the read, shown as such. */
export const readClinicalProfile = (raw: unknown): ClinicalProfile => ClinicalProfileSchema.parse(raw);

export interface ClinicalCondition { id: string; type: string; name: string; isSeed: boolean; isActive: boolean }

const MasterConditionSchema = z.looseObject({
  id: z.string().min(1), type: z.string(), name: z.string(), isSeed: z.boolean().nullish(), isActive: z.boolean().nullish(),
});

const toCondition = (c: z.infer<typeof MasterConditionSchema>): ClinicalCondition =>
  ({ id: c.id, type: c.type, name: c.name, isSeed: c.isSeed ?? false, isActive: c.isActive ?? true });

function listIn(body: unknown): unknown[] {
  const raw = Array.isArray(body) ? body : (body as { data?: unknown } | null)?.data;
  return Array.isArray(raw) ? raw : [];
}

/** The back end's list, kept on the till; on any failure the till's list. */
export async function listClinicalConditions(): Promise<ClinicalCondition[]> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.clinicalConditions.root);
    const list = listIn(data).flatMap((entry) => {
      const parsed = MasterConditionSchema.safeParse(entry);
      return parsed.success ? [toCondition(parsed.data)] : [];
    });
    await replaceLocalClinicalConditions(list).catch((error: unknown) =>
      console.warn('[clinico] no se pudo guardar la lista de condiciones:', error instanceof Error ? error.message : error));
    return list.filter((c) => c.isActive);
  } catch (error) {
    console.info('[clinico] lista de condiciones local:', error instanceof Error ? error.message : error);
    return (await listLocalClinicalConditions()).map((r) => ({
      id: r.id, type: r.type, name: r.name, isSeed: r.is_seed === 1, isActive: r.is_active === 1,
    }));
  }
}

/** Needs the back end: the new condition's id is the server's. */
export async function createClinicalCondition(type: string, name: string): Promise<ClinicalCondition> {
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.clinicalConditions.root, { type, name: name.trim() });
  const created = toCondition(MasterConditionSchema.parse(data));
  await addLocalClinicalCondition(created).catch((error: unknown) =>
    console.warn('[clinico] no se pudo guardar la condición en esta caja:', error instanceof Error ? error.message : error));
  return created;
}

/** What an edit of the record saves. */
export interface ClinicalRecordPatch {
  allergies: string | null;
  chronicConditions: string | null;
  conditionIds: string[];
  conditions: ClinicalConditionRef[];
  refillRemindersOptOut: boolean;
  birthDate: string | null;
  email: string | null;
  address: string | null;
}

/** The edit as the form holds it, trimmed (empty is null). */
export function clinicalPatchOf(profile: ClinicalProfile, edit: {
  conditions: ClinicalConditionRef[]; birthDate: string; email: string; address: string; wantsEmails: boolean;
}): ClinicalRecordPatch {
  const orNull = (value: string) => value.trim() || null;
  return {
    allergies: profile.customer.allergies ?? null,
    chronicConditions: profile.customer.chronicConditions ?? null,
    conditionIds: edit.conditions.map((c) => c.id),
    conditions: edit.conditions.map(({ id, type, name }) => ({ id, type, name })),
    refillRemindersOptOut: !edit.wantsEmails,
    birthDate: orNull(edit.birthDate),
    email: orNull(edit.email),
    address: orNull(edit.address),
  };
}

/** 'online' after the PUT, 'offline' when kept for upload; a refusal throws. */
export async function saveClinicalRecord(customerId: string, patch: ClinicalRecordPatch): Promise<'online' | 'offline'> {
  try {
    await apiClient.put(API_ENDPOINTS.customers.byId(customerId), patch);
    return 'online';
  } catch (error) {
    if (!isRetryableBackendError(error)) throw error;
  }
  // The ids are left out of the queue: a second offline edit merges only the record's own
  // fields, and a stale id list would contradict `conditions`.
  const { conditionIds: _ids, ...stored } = patch;
  await saveClinicalPatchOffline(customerId, stored);
  return 'offline';
}
