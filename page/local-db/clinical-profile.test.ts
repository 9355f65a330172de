// The offline clinical profile over real SQLite: purchases, prescriptions still owed,
// alerts in their fixed order and the birthday on the Caracas day.
import { describe, expect, test, vi } from 'vitest';
import { getLocalClinicalProfile } from './clinical-profile';
import { execute } from './db';
import { upsertLocalCustomers } from './customers';
import { upsertLocalPrescriptions } from './prescriptions';
import { useLocalDb } from './testing/use-local-db';

useLocalDb();

// 22:00 of 10 March in Caracas; already 11 March in UTC.
const NOW = new Date('2025-03-11T02:00:00Z');

async function ticket(id: string, createdAt: string, extra: { status?: string; type?: string; items?: unknown[] } = {}) {
  await execute(`INSERT INTO local_sale_tickets (id, ticket_number, terminal_id, branch_id, cash_session_id, customer_id, status, type,
      total_usd, exchange_rate_usd_bs, created_at, payload_json) VALUES (?, NULL, 't', 'b', 's', 'c', ?, ?, 12.5, 40, ?, ?)`,
  [id, extra.status ?? 'finalized', extra.type ?? 'sale', createdAt, JSON.stringify({ items: extra.items ?? [] })]);
}

describe('getLocalClinicalProfile', () => {
  test('a customer not in the cache gives null', async () => {
    expect(await getLocalClinicalProfile('nobody', NOW)).toBeNull();
  });

  test('purchases, prescriptions still owed and every alert in order', async () => {
    await upsertLocalCustomers([{
      id: 'c', fullName: 'Ana', docType: 'V', document: '123', allergies: 'Penicilina', chronicConditions: 'HTA',
      birthDate: '1980-03-10', conditions: [{ type: 'allergy', name: 'Sulfas' }, { type: 'chronic', name: 'Asma' }, { type: 'allergy', name: 'AINE' }],
    }]);
    await ticket('old1', '2025-01-01 10:00:00');
    await ticket('old2', '2025-02-01 10:00:00');
    await ticket('void', '2025-03-10 12:00:00', { status: 'voided' });
    await ticket('ret', '2025-03-10 12:00:00', { type: 'return' });
    await ticket('new', '2025-03-08 12:00:00', {
      items: [{ productName: 'A' }, { productId: 'x' }, { productName: 'B' }, { productName: 'C' }, { productName: 'D' }],
    });
    await upsertLocalPrescriptions([
      { id: 'soon', customerId: 'c', issuedAt: '2025-03-01', expiresAt: '2025-03-14T00:00:00Z', doctorName: 'Dra. Páez',
        items: [{ id: 's1', productId: 'p1', quantityPrescribed: 2, quantityDispensed: 0.5, product: { shortName: 'Amoxi 500' } },
          { id: 's2', productId: 'p2', quantityPrescribed: 1, quantityDispensed: 0.9995 }] },
      { id: 'done', customerId: 'c', issuedAt: '2025-03-02', items: [{ id: 'd1', productId: 'p3', quantityPrescribed: 1, quantityDispensed: 1 }] },
      { id: 'later', customerId: 'c', issuedAt: '2025-03-03', expiresAt: '2025-06-01T00:00:00-04:00',
        items: [{ id: 'l1', productId: 'p4', quantityPrescribed: 3, product: { description: 'Losartán 50 mg' } }] },
    ]);

    const profile = await getLocalClinicalProfile('c', NOW);
    expect(profile?.commercial).toEqual({
      purchaseCount: 3, isRecurrent: true,
      lastPurchase: { date: '2025-03-08 12:00:00', daysAgo: 2, totalUsd: 12.5, topProducts: ['A', 'B', 'C'] },
    });
    expect(profile?.pendingPrescriptions.map((p) => [p.id, p.expiringSoon, p.items])).toEqual([
      ['soon', true, [{ productName: 'Amoxi 500', remaining: 1.5 }]],
      ['later', false, [{ productName: 'Losartán 50 mg', remaining: 3 }]],
    ]);
    expect(profile?.customer).toMatchObject({ documentType: 'V', documentNumber: '123', isBirthdayToday: true, notes: null });
    expect(profile?.alerts).toEqual([
      'Alergias: Penicilina', 'Condiciones: HTA', 'Alergias: Sulfas, AINE', 'Condiciones: Asma',
      'Tiene récipe(s) próximo(s) a vencer', '¡Hoy es su cumpleaños! 🎉',
    ]);
    expect(profile?.offline).toBe(true);
  });

  test.each([
    { birthDate: '1980-03-10', now: '2025-03-11T02:00:00Z', birthday: true }, // 22:00 of the 10th in Caracas
    { birthDate: '1980-03-11', now: '2025-03-11T02:00:00Z', birthday: false }, // the UTC day is not the counter's
    { birthDate: '1980-03-11T00:00:00.000Z', now: '2025-03-11T04:00:00Z', birthday: true }, // midnight in Caracas
    { birthDate: 'sin fecha', now: '2025-03-11T04:00:00Z', birthday: false },
  ])('birthday $birthDate at $now: $birthday', async ({ birthDate, now, birthday }) => {
    await upsertLocalCustomers([{ id: 'c', fullName: 'Ana', birthDate }]);
    const profile = await getLocalClinicalProfile('c', new Date(now));
    expect(profile?.customer.isBirthdayToday).toBe(birthday);
    expect(profile?.alerts.includes('¡Hoy es su cumpleaños! 🎉')).toBe(birthday);
  });

  test('unreadable cached conditions count as none, with a warning; blank free text gives no alert', async () => {
    await upsertLocalCustomers([{ id: 'c', fullName: 'Ana', allergies: '  ' }]);
    await execute("UPDATE customers SET conditions_json = '[{\"type\":' WHERE id = 'c'");
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const profile = await getLocalClinicalProfile('c', NOW);
    expect(warn).toHaveBeenCalledWith('[clinico] condiciones cacheadas ilegibles para este cliente');
    warn.mockRestore();
    expect(profile?.customer.conditions).toEqual([]);
    expect(profile?.alerts).toEqual([]);
    expect(profile?.commercial).toEqual({ purchaseCount: 0, isRecurrent: false, lastPurchase: null });
  });
});
