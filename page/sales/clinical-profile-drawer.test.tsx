// @vitest-environment jsdom
// The profile drawer as the cashier reads it (a local copy with a purchase 45 days ago
// and a prescription expiring in 10 days), its edit saved offline over a real pos.db and
// the simulator unreachable; the alerts shown once per customer; the daily dose field.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, configure, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { toast } from 'sonner';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { upsertLocalCustomers } from '../local-db/customers';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { ClinicalProfileDrawer } from './clinical-profile-drawer';
import { readClinicalProfile } from './clinical-record';
import { DailyDoseField } from './daily-dose-field';
import { CLINICAL_ALERTS_TOAST, useClinicalAlerts } from './use-counter-customer';

const fx = useClientFixture();
useLocalDb();
configure({ asyncUtilTimeout: 10_000 });

let client: QueryClient;
beforeEach(() => {
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;

// An hour short of the day, so "now" moving during the test never rounds it up.
const inDays = (days: number) => new Date(Date.now() + days * 86_400_000 - 3_600_000).toISOString();
const PROFILE = readClinicalProfile({
  customer: {
    id: 'c-4', fullName: 'Andreína Colmenares', documentType: 'V', documentNumber: '20456789', phone: '0412-5550000',
    allergies: 'Sulfas', chronicConditions: null, conditions: [{ id: 'cond-1', type: 'allergy', name: 'Penicilina' }],
    refillRemindersOptOut: false, birthDate: null,
  },
  commercial: { purchaseCount: 4, isRecurrent: true, lastPurchase: { daysAgo: 45, totalUsd: 12.5, topProducts: ['Gasa', 'Alcohol'] } },
  alerts: ['Alergias: Penicilina, Sulfas'],
  pendingPrescriptions: [{ id: 'r-1', doctorName: 'Ramón Urdaneta', issuedAt: '2026-01-05', expiresAt: inDays(10), expiringSoon: false,
    items: [{ productName: 'Losartán 50 mg', remaining: 30 }] }],
  offline: true,
});

test('a local copy: identity, alerts, last purchase, prescriptions and the record', () => {
  render(<ClinicalProfileDrawer open profile={PROFILE} loading={false} error={null} onClose={vi.fn()} />, { wrapper });
  const drawer = screen.getByRole('dialog', { name: 'Perfil del cliente' });
  for (const text of ['Datos locales (sin conexión)', 'V-20456789 · 0412-5550000', 'Cliente recurrente', 'Alergias: Penicilina, Sulfas',
    'hace 1 mes · $12,50', 'Gasa, Alcohol', '4 compra(s) en total', 'Dr. Ramón Urdaneta', '• Losartán 50 mg — faltan 30']) {
    expect(within(drawer).getAllByText(text).length).toBeGreaterThan(0);
  }
  expect(within(drawer).getByText(/^Emitido 05\/01\/2026 · vence en 10 días \(/)).toBeTruthy();
});

test.each([
  { name: 'loading', loading: true, error: null, text: null },
  { name: 'no profile', loading: false, error: new Error('sin red'), text: 'Perfil no disponible sin conexión. La venta puede continuar normalmente.' },
])('$name', ({ loading, error, text }) => {
  render(<ClinicalProfileDrawer open profile={undefined} loading={loading} error={error} onClose={vi.fn()} />, { wrapper });
  if (text) expect(screen.getByText(text)).toBeTruthy();
  else expect(screen.getByLabelText('Cargando perfil')).toBeTruthy();
});

test('an edit saved without a connection is queued and the profile is read again', async () => {
  await upsertLocalCustomers([{ id: 'c-4', fullName: 'Andreína Colmenares', docType: 'V', document: '20456789' }]);
  await fx.sim.arm({ route: 'PUT /v1/customers/:id', drop: true });
  await fx.sim.arm({ route: 'GET /v1/clinical-conditions', drop: true });
  const info = vi.spyOn(toast, 'info');
  const onSaved = vi.fn();
  render(<ClinicalProfileDrawer open profile={PROFILE} loading={false} error={null} onClose={vi.fn()} onSaved={onSaved} />, { wrapper });
  fireEvent.click(screen.getByRole('button', { name: 'editar ficha clínica' }));
  fireEvent.change(screen.getByLabelText('Correo'), { target: { value: ' andreina@correo.com ' } });
  fireEvent.click(screen.getByRole('switch'));
  fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
  await waitFor(() => expect(onSaved).toHaveBeenCalled());
  expect(info).toHaveBeenCalledWith('Ficha guardada sin conexión. Se enviará al servidor cuando vuelva la conexión.');
  const [row] = await select<{ payload_json: string }>("SELECT payload_json FROM pending_customer_updates WHERE id = 'c-4'");
  expect(JSON.parse(row!.payload_json)).toMatchObject({
    email: 'andreina@correo.com', refillRemindersOptOut: true, allergies: 'Sulfas', conditions: [{ id: 'cond-1', type: 'allergy', name: 'Penicilina' }],
  });
  expect(screen.queryByRole('button', { name: 'Guardar' })).toBeNull();
});

test('alerts show once per customer; detaching forgets who was alerted', () => {
  const warning = vi.spyOn(toast, 'warning');
  const alerts = ['Alergias: Sulfas', 'Condiciones: Asma'];
  const { rerender } = renderHook(({ id }: { id: string | null }) => useClinicalAlerts(id, id ? alerts : undefined), { initialProps: { id: 'c-4' as string | null } });
  rerender({ id: 'c-4' });
  expect(warning).toHaveBeenCalledTimes(1);
  expect(warning).toHaveBeenCalledWith('Alergias: Sulfas · Condiciones: Asma', { id: CLINICAL_ALERTS_TOAST, duration: 7000 });
  rerender({ id: null });
  rerender({ id: 'c-4' });
  expect(warning).toHaveBeenCalledTimes(2);
});

test.each([
  { typed: '1,5', stored: 1.5, shown: '1,5' },
  { typed: '0', stored: null, shown: '' },
  { typed: '150', stored: null, shown: '' },
])('a daily dose typed as $typed is stored as $stored', ({ typed, stored, shown }) => {
  const onSet = vi.fn();
  render(<DailyDoseField productName="Losartán" dose={2} onSet={onSet} />);
  const field = screen.getByLabelText('¿Cuántas al día? Losartán') as HTMLInputElement;
  expect(field.value).toBe('2');
  fireEvent.change(field, { target: { value: typed } });
  act(() => void fireEvent.keyDown(field, { key: 'Enter' }));
  expect(onSet).toHaveBeenCalledWith(stored);
  expect(field.value).toBe(shown);
});
