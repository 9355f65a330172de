// Registering a customer at the counter over a real, migrated pos.db and the back-end
// simulator on loopback: online, brought back, offline (kept and queued), offline with
// the till failing to save, a document outside the form, and a refusal.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { SeedCustomer } from '../../simulators/backend/state';
import { useClientFixture } from '../backend/testing/client-fixture';
import { execute, select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { registerCustomerAtCounter } from './counter-customer';

const fx = useClientFixture();
useLocalDb();

const CREATE = 'POST /v1/customers';
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const PEDRO = { doc: 'V-12345678', name: '  pedro pérez ', phone: ' 0414-5551234 ', email: ' pedro@correo.com ', address: ' av. bolívar, caracas ' };
const INACTIVE: SeedCustomer = {
  id: 'c-viejo', documentType: 'V', documentNumber: '12345678', fullName: 'PEDRO PÉREZ', customerType: 'retail', isActive: false,
};

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const posted = async () => (await fx.sim.requests()).filter((r) => `${r.method} ${r.path}` === CREATE);
const queued = () => select<{ id: string; payload_json: string }>('SELECT id, payload_json FROM pending_customers');
const stored = () => select<{ id: string; full_name: string; phone: string | null }>('SELECT id, full_name, phone FROM customers');

test('online: the POST carries the document, the upper-cased name and "retail"; the key is a UUID, never Math.random', async () => {
  const random = vi.spyOn(Math, 'random');
  const outcome = await registerCustomerAtCounter(PEDRO);
  const [request] = await posted();
  expect(request?.body).toEqual({
    documentType: 'V', documentNumber: '12345678', fullName: 'PEDRO PÉREZ', phone: '0414-5551234', email: 'pedro@correo.com',
    address: 'AV. BOLÍVAR, CARACAS', customerType: 'retail',
  });
  expect(request?.idempotencyKey).toMatch(UUID_V4);
  expect(random).not.toHaveBeenCalled();
  expect(outcome.notice).toEqual({ level: 'success', text: 'Cliente PEDRO PÉREZ registrado y asociado al ticket.' });
  expect(outcome.attach).toMatchObject({ doc: 'V-12345678', name: 'PEDRO PÉREZ', type: 'Nuevo' });
  expect(outcome.attach?.id).toBeTruthy();
  await expect.poll(stored).toEqual([{ id: outcome.attach?.id, full_name: 'PEDRO PÉREZ', phone: '0414-5551234' }]);
  expect(await queued()).toEqual([]);
});

test('a create that finds the document deactivated brings the customer back', async () => {
  await fx.sim.control('POST', '/seed', { customers: [INACTIVE] });
  const outcome = await registerCustomerAtCounter(PEDRO);
  expect(outcome.notice).toEqual({ level: 'info', text: 'Este cliente estaba desactivado: se reactivó.', durationMs: 6000 });
  expect(outcome.attach).toMatchObject({ id: 'c-viejo', reactivado: true });
});

test('offline: kept on the till and queued under one new UUID, and attached with it', async () => {
  await fx.sim.arm({ route: CREATE, drop: true });
  const outcome = await registerCustomerAtCounter(PEDRO);
  expect(outcome.notice).toEqual({
    level: 'info', durationMs: 7000,
    text: 'Cliente "PEDRO PÉREZ" registrado sin conexión. Se enviará al servidor cuando vuelva la conexión.',
  });
  const id = outcome.attach?.id;
  expect(id).toMatch(UUID_V4);
  expect(await stored()).toEqual([{ id, full_name: 'PEDRO PÉREZ', phone: '0414-5551234' }]);
  const rows = await queued();
  expect(rows.map((r) => r.id)).toEqual([id]);
  expect(JSON.parse(rows[0]!.payload_json)).toMatchObject({ id, documentType: 'V', documentNumber: '12345678', fullName: 'PEDRO PÉREZ' });
});

test('offline with the till unable to save: attached without an id, and no upload is promised', async () => {
  await fx.sim.arm({ route: CREATE, status: 503 });
  await execute("CREATE TRIGGER sin_espacio BEFORE INSERT ON pending_customers BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
  const outcome = await registerCustomerAtCounter(PEDRO);
  expect(outcome.attach).toEqual({
    doc: 'V-12345678', name: 'PEDRO PÉREZ', phone: '0414-5551234', email: 'pedro@correo.com', address: 'AV. BOLÍVAR, CARACAS', type: 'Nuevo',
  });
  expect(outcome.notice.level).toBe('warning');
  expect(outcome.notice.text).toContain('No se pudieron guardar los datos en esta caja: "PEDRO PÉREZ" queda sólo en esta venta');
  expect(outcome.notice.text).not.toContain('Se enviará al servidor');
  expect(await stored()).toEqual([]);
});

test.each([
  { name: 'a document without a letter stays in the cart only', doc: '12345678', fault: undefined,
    attach: { doc: '12345678', name: 'PEDRO PÉREZ', type: 'Nuevo', phone: '0414-5551234' },
    notice: { level: 'info', text: 'Cliente "PEDRO PÉREZ" guardado localmente (documento 12345678 no tiene formato V/E/J/G/P).' } },
  { name: 'a refusal keeps the form open with its message', doc: 'V-12345678',
    fault: { route: CREATE, status: 422, body: { message: 'El documento ya está registrado.' } }, attach: undefined,
    notice: { level: 'error', text: 'No se pudo registrar el cliente: El documento ya está registrado.' } },
])('$name', async ({ doc, fault, attach, notice }) => {
  if (fault) await fx.sim.arm(fault);
  const outcome = await registerCustomerAtCounter({ ...PEDRO, doc });
  expect(outcome).toEqual(attach ? { attach, notice } : { notice });
  expect(await stored()).toEqual([]);
  expect(await queued()).toEqual([]);
});
