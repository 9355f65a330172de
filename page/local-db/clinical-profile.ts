// The customer's clinical profile as the counter shows it without the network: the row,
// the purchases made at this till, prescriptions still to dispense and the alerts.
// "Today" is the Caracas calendar day of the `now` given by the caller.
import { z } from 'zod';
import { caracasDateParts } from '../model/caracas-date';
import { findLocalCustomerById } from './customers';
import { select } from './db';
import { readCachedPayload } from './stored-payloads';
import { DISPENSED_EPSILON, findActivePrescriptionsByCustomer } from './prescriptions';
import { parseSqliteUtc } from './sqlite-time';

const RECURRENT_PURCHASES = 3;
const EXPIRING_SOON_MS = 7 * 24 * 60 * 60 * 1000;
const DAY_MS = 24 * 60 * 60 * 1000;

const StoredConditions = z.array(z.looseObject({ type: z.string(), name: z.string() }));
export type CustomerCondition = z.infer<typeof StoredConditions>[number];

const TicketItems = z.looseObject({ items: z.array(z.looseObject({ productName: z.unknown().optional() })) });

export interface LocalClinicalProfile {
  customer: {
    id: string; fullName: string; documentType: string | null; documentNumber: string | null; phone: string | null;
    email: string | null; address: string | null; customerType: string; allergies: string | null;
    chronicConditions: string | null; conditions: CustomerCondition[]; refillRemindersOptOut: boolean;
    birthDate: string | null; isBirthdayToday: boolean; notes: null;
  };
  commercial: {
    purchaseCount: number; isRecurrent: boolean;
    lastPurchase: { date: string; daysAgo: number; totalUsd: number; topProducts: string[] } | null;
  };
  pendingPrescriptions: {
    id: string; doctorName: string | null; issuedAt: string | null; expiresAt: string | null; status: string;
    expiringSoon: boolean; items: { productName: string; remaining: number }[];
  }[];
  alerts: string[];
  offline: true;
}

export async function getLocalClinicalProfile(customerId: string, now: Date = new Date()): Promise<LocalClinicalProfile | null> {
  const row = await findLocalCustomerById(customerId);
  if (!row) return null;

  const conditions = readConditions(row.conditions_json);
  const commercial = await readPurchases(customerId, now);
  const pendingPrescriptions = (await findActivePrescriptionsByCustomer(customerId, now))
    .map((p) => {
      const expires = parseSqliteUtc(p.expires_at);
      return {
        id: p.id, doctorName: p.doctor_name, issuedAt: p.issued_at, expiresAt: p.expires_at, status: p.status,
        expiringSoon: expires !== null && expires.getTime() - now.getTime() <= EXPIRING_SOON_MS,
        items: p.items
          .filter((i) => i.quantity_dispensed < i.quantity_prescribed - DISPENSED_EPSILON)
          .map((i) => ({
            productName: i.product_short_name || i.product_description || i.product_id,
            remaining: Math.round((i.quantity_prescribed - i.quantity_dispensed) * 10000) / 10000,
          })),
      };
    })
    .filter((p) => p.items.length > 0);
  const isBirthdayToday = isBirthdayOn(row.birth_date, now);

  const alerts: string[] = [];
  if (row.allergies?.trim()) alerts.push(`Alergias: ${row.allergies}`);
  if (row.chronic_conditions?.trim()) alerts.push(`Condiciones: ${row.chronic_conditions}`);
  const namesOf = (type: string) => conditions.filter((c) => c.type === type).map((c) => c.name);
  if (namesOf('allergy').length) alerts.push(`Alergias: ${namesOf('allergy').join(', ')}`);
  if (namesOf('chronic').length) alerts.push(`Condiciones: ${namesOf('chronic').join(', ')}`);
  if (pendingPrescriptions.some((p) => p.expiringSoon)) alerts.push('Tiene récipe(s) próximo(s) a vencer');
  if (isBirthdayToday) alerts.push('¡Hoy es su cumpleaños! 🎉');

  return {
    customer: {
      id: row.id, fullName: row.full_name, documentType: row.doc_type, documentNumber: row.document, phone: row.phone,
      email: row.email, address: row.address, customerType: row.customer_type, allergies: row.allergies,
      chronicConditions: row.chronic_conditions, conditions, refillRemindersOptOut: row.refill_reminders_opt_out === 1,
      birthDate: row.birth_date, isBirthdayToday, notes: null,
    },
    commercial,
    pendingPrescriptions,
    alerts,
    offline: true,
  };
}

function readConditions(json: string | null): CustomerCondition[] {
  if (!json) return [];
  try {
    const parsed = StoredConditions.safeParse(JSON.parse(json));
    if (parsed.success) return parsed.data;
  } catch {
    // Falls through to the warning below.
  }
  console.warn('[clinico] condiciones cacheadas ilegibles para este cliente');
  return [];
}

/** One query: the count of finalized sales and the newest of them. */
async function readPurchases(customerId: string, now: Date): Promise<LocalClinicalProfile['commercial']> {
  const [newest] = await select<{ n: number; id: string; created_at: string; total_usd: number; payload_json: string }>(
    `SELECT COUNT(*) OVER () AS n, id, created_at, total_usd, payload_json FROM local_sale_tickets
     WHERE customer_id = ? AND status = 'finalized' AND type = 'sale' ORDER BY created_at DESC, rowid DESC LIMIT 1`,
    [customerId]);
  if (!newest) return { purchaseCount: 0, isRecurrent: false, lastPurchase: null };
  const bought = parseSqliteUtc(newest.created_at);
  return {
    purchaseCount: newest.n,
    isRecurrent: newest.n >= RECURRENT_PURCHASES,
    lastPurchase: {
      date: newest.created_at,
      daysAgo: bought ? Math.max(0, Math.floor((now.getTime() - bought.getTime()) / DAY_MS)) : 0,
      totalUsd: newest.total_usd,
      topProducts: topProductsOf(newest),
    },
  };
}

function topProductsOf(row: { id: string; payload_json: string }): string[] {
  const parsed = TicketItems.safeParse(readCachedPayload(row));
  if (!parsed.success) return [];
  return parsed.data.items
    .map((i) => i.productName)
    .filter((name): name is string => typeof name === 'string' && name !== '')
    .slice(0, 3);
}

/**
 * The birth date is a calendar date ("1980-03-11", perhaps with a time after it): its
 * month and day are read as written, never shifted through a zone. Today is the
 * Caracas day, so after 8 p.m. the counter does not greet tomorrow's birthdays.
 */
function isBirthdayOn(birthDate: string | null, now: Date): boolean {
  const match = /^\d{4}-(\d{2})-(\d{2})/.exec(birthDate?.trim() ?? '');
  if (!match) return false;
  const today = caracasDateParts(now);
  return match[1] === today.month && match[2] === today.day;
}
