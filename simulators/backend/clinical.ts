// The counter's clinical reads and writes: a customer's clinical profile made from the
// customer's record, its purchases and its prescriptions; the master list of conditions
// with those added at a till; the branch's reservations (goods set aside for a customer).
import { catalogueOf, type WireRow } from './catalogue';
import { DEMO_CLINICAL_PROFILES } from './counter-demo';
import { Failure, identifiedBody, ok, type Reply, type RequestContext, type Route } from './http';
import { createRecord, findRecord } from './records';
import { recordsOf } from './state';

const DAY_MS = 24 * 60 * 60 * 1000;
const RECURRENT_PURCHASES = 3;
const EXPIRING_SOON_MS = 7 * DAY_MS;

const list = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter((v) => v && typeof v === 'object') : []);
const num = (value: unknown): number => (Number.isFinite(Number(value)) ? Number(value) : 0);

function purchasesOf(ctx: RequestContext, customerId: string, now: number) {
  const sales = [...catalogueOf(ctx.state).tickets.values(), ...recordsOf(ctx.state, 'sales')]
    .filter((t) => t.customerId === customerId && (t.type ?? 'sale') === 'sale')
    .map((t) => ({ at: Date.parse(String(t.createdAt ?? t.receivedAt ?? '')), t }))
    .filter((s) => Number.isFinite(s.at))
    .sort((a, b) => b.at - a.at);
  const newest = sales[0];
  return {
    purchaseCount: sales.length,
    isRecurrent: sales.length >= RECURRENT_PURCHASES,
    lastPurchase: newest ? {
      daysAgo: Math.max(0, Math.floor((now - newest.at) / DAY_MS)),
      totalUsd: num(newest.t.totalUsd),
      topProducts: list(newest.t.items).map((i) => String(i.description ?? i.productName ?? '')).filter(Boolean).slice(0, 3),
    } : null,
  };
}

function pendingPrescriptionsOf(ctx: RequestContext, customerId: string, now: number) {
  return [...catalogueOf(ctx.state).prescriptions.values()]
    .filter((p) => p.customerId === customerId && (p.status === 'active' || p.status === 'partially_dispensed'))
    .map((p) => {
      const expires = Date.parse(String(p.expiresAt ?? ''));
      const items = list(p.items)
        .map((i) => ({
          productName: String((i.product as WireRow | undefined)?.shortName ?? (i.product as WireRow | undefined)?.description ?? i.productId),
          remaining: num(i.quantityPrescribed) - num(i.quantityDispensed),
        }))
        .filter((i) => i.remaining > 0);
      return {
        id: p.id, doctorName: p.doctorName ?? null, issuedAt: p.issuedAt ?? null, expiresAt: p.expiresAt ?? null,
        expiringSoon: Number.isFinite(expires) && expires - now <= EXPIRING_SOON_MS, items,
      };
    })
    .filter((p) => p.items.length > 0);
}

function isBirthday(birthDate: unknown, now: number): boolean {
  const m = /^\d{4}-(\d{2})-(\d{2})/.exec(String(birthDate ?? ''));
  if (!m) return false;
  const today = new Date(now - 4 * 60 * 60 * 1000); // Caracas, UTC−4
  return Number(m[1]) === today.getUTCMonth() + 1 && Number(m[2]) === today.getUTCDate();
}

/** The profile of a customer the back end knows; the fixed demo profiles otherwise. */
function clinicalProfile(ctx: RequestContext): Reply {
  const id = ctx.params.id ?? '';
  const customer = findRecord(ctx.state, 'customers', id) ?? catalogueOf(ctx.state).customers.get(id);
  if (!customer) {
    const demo = DEMO_CLINICAL_PROFILES[id];
    if (!demo) throw new Failure(404, 'Cliente no encontrado.');
    return ok(demo);
  }
  const now = Date.now();
  const conditions = list(customer.clinicalConditions ?? customer.conditions)
    .map((c) => ({ id: String(c.id ?? ''), type: String(c.type ?? ''), name: String(c.name ?? '') }));
  const pendingPrescriptions = pendingPrescriptionsOf(ctx, id, now);
  const birthday = isBirthday(customer.birthDate, now);
  const named = (type: string) => conditions.filter((c) => c.type === type).map((c) => c.name);
  const alerts: string[] = [];
  const allergies = [...named('allergy'), String(customer.allergies ?? '').trim()].filter(Boolean);
  const chronic = [...named('chronic'), String(customer.chronicConditions ?? '').trim()].filter(Boolean);
  if (allergies.length) alerts.push(`Alergias: ${[...new Set(allergies)].join(', ')}`);
  if (chronic.length) alerts.push(`Condiciones: ${[...new Set(chronic)].join(', ')}`);
  if (pendingPrescriptions.some((p) => p.expiringSoon)) alerts.push('Tiene récipe(s) próximo(s) a vencer');
  if (birthday) alerts.push('¡Hoy es su cumpleaños! 🎉');
  return ok({
    customer: {
      id: customer.id, fullName: customer.fullName, documentType: customer.documentType, documentNumber: customer.documentNumber,
      phone: customer.phone ?? null, email: customer.email ?? null, address: customer.address ?? null, birthDate: customer.birthDate ?? null,
      isBirthdayToday: birthday, conditions, allergies: customer.allergies ?? null, chronicConditions: customer.chronicConditions ?? null,
      refillRemindersOptOut: customer.refillRemindersOptOut === true,
    },
    commercial: purchasesOf(ctx, id, now),
    alerts,
    pendingPrescriptions,
  });
}

/** The seed's list and those created at tills. */
function listConditions(ctx: RequestContext): Reply {
  const created = recordsOf(ctx.state, 'clinicalConditions').map(({ id, type, name }) => ({ id, type, name, isSeed: false, isActive: true }));
  const data = [...(ctx.state.seed.reference?.clinicalConditions ?? []), ...created];
  return ok({ data, total: data.length });
}

function createCondition(ctx: RequestContext): Reply {
  const body = identifiedBody(ctx, 'la condición', ['type', 'name']);
  if (body.type !== 'allergy' && body.type !== 'chronic') throw new Failure(400, 'El tipo de condición debe ser "allergy" o "chronic".');
  const record = createRecord(ctx, 'clinicalConditions', { type: body.type, name: String(body.name).trim() });
  return ok({ id: record.id, type: record.type, name: record.name, isSeed: false, isActive: true }, 201);
}

export const clinicalRoutes: Route[] = [
  { method: 'GET', pattern: '/v1/customers/:id/clinical-profile', access: 'terminal', handle: clinicalProfile },
  { method: 'GET', pattern: '/v1/clinical-conditions', access: 'terminal', handle: listConditions },
  { method: 'POST', pattern: '/v1/clinical-conditions', access: 'terminal', idempotent: true, handle: createCondition },
];
