// The supervisor-PIN dialog through the test host and the simulator: malformed PINs
// go nowhere, a PIN without the permission names who must authorise, several
// permissions journal a row each, offline without supervisors, and the back end's no.
import bcrypt from 'bcryptjs';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures/backend';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';

const storeSupervisor = (id: string, pin: string, permissions: string[]) => [
  "INSERT INTO local_supervisors (id, full_name, pin_hash, permissions_json, cached_at) VALUES (?, ?, ?, ?, datetime('now'))",
  [id, `Supervisor ${id}`, bcrypt.hashSync(pin, 4), JSON.stringify(permissions)],
] as const;

async function typePin(page: Page, pin: string) {
  const dialog = page.getByRole('dialog', { name: 'Autorización requerida' });
  await dialog.getByLabel('PIN').fill(pin);
  await dialog.getByRole('button', { name: 'Autorizar' }).click();
  return dialog;
}

test.beforeEach(async ({ backend, request, page }) => {
  await pairTill(backend, request);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
});

test('malformed PINs are refused before any check or request', async ({ backend, page }) => {
  await page.goto(harnessUrl(backend, '/__prueba/autorizacion', { permiso: 'pos.void', motivo: 'anular el ticket' }));
  await expect(page.getByText('Ingrese el PIN de supervisor para anular el ticket.')).toBeVisible();
  for (const pin of ['123', 'abcd', '12 4']) {
    const dialog = await typePin(page, pin);
    await expect(dialog.getByRole('alert')).toHaveText('El PIN debe tener entre 4 y 6 dígitos numéricos.');
    await expect(dialog.getByLabel('PIN')).toHaveValue('');
    await expect(dialog.getByLabel('PIN')).toBeFocused();
  }
  expect((await backend.sim.requests()).filter((r) => r.path === '/v1/auth/verify-pin')).toEqual([]);
});

test('a PIN without the permission names who must authorise', async ({ backend, request, page }) => {
  await sql(backend, request, ...storeSupervisor('s-1', '2468', ['pos.void']));
  await page.goto(harnessUrl(backend, '/__prueba/autorizacion', { permiso: 'controlados.dispense', motivo: 'dispensar un controlado' }));
  await expect(page.getByText('Ingrese el PIN de farmacéutico regente para dispensar un controlado.')).toBeVisible();
  const dialog = await typePin(page, '2468');
  await expect(dialog.getByRole('alert')).toHaveText('Este PIN no tiene autoridad para esta operación. Pida el PIN al farmacéutico regente.');
  await expect(page.getByTestId('resultado')).toHaveText('');
});

test('several permissions at once write one authorisation row each, without the PIN', async ({ backend, request, page }) => {
  await sql(backend, request, ...storeSupervisor('s-1', '2468', ['pos.void', 'cash.adjust']));
  const autorizaciones = JSON.stringify([
    { permission: 'pos.void', reason: 'anular el ticket 12' },
    { permission: 'cash.adjust', reason: 'devolver el efectivo' },
  ]);
  await page.goto(harnessUrl(backend, '/__prueba/autorizacion', { autorizaciones, motivo: 'anular y devolver' }));
  await typePin(page, '2468');
  await expect(page.getByTestId('resultado')).toHaveText('autorizó s-1 con 2468');
  await expect
    .poll(() => sql(backend, request, 'SELECT permission, reason, authorized_by, cashier_id FROM local_authorizations ORDER BY permission'))
    .toEqual([
      { permission: 'cash.adjust', reason: 'devolver el efectivo', authorized_by: 's-1', cashier_id: 'u-1' },
      { permission: 'pos.void', reason: 'anular el ticket 12', authorized_by: 's-1', cashier_id: 'u-1' },
    ]);
  const everything = JSON.stringify(await sql(backend, request, 'SELECT * FROM local_authorizations'));
  expect(everything).not.toContain('2468');
});

test('offline on a till that never received the supervisors', async ({ backend, page }) => {
  await backend.sim.close();
  await page.goto(harnessUrl(backend, '/__prueba/autorizacion', { permiso: 'pos.void' }));
  const dialog = await typePin(page, '2468');
  await expect(dialog.getByRole('alert')).toHaveText(
    'Este equipo todavía no tiene los PIN de los supervisores y no hay conexión. Vuelva a intentarlo cuando haya internet.',
  );
});

test('the back end answering {valid:false}', async ({ backend, page }) => {
  await page.goto(harnessUrl(backend, '/__prueba/autorizacion', { permiso: 'pos.void' }));
  const dialog = await typePin(page, '9753');
  await expect(dialog.getByRole('alert')).toHaveText('PIN incorrecto o no configurado.');
  const asked = (await backend.sim.requests()).filter((r) => r.path === '/v1/auth/verify-pin');
  expect(asked).toHaveLength(1);
  expect(asked[0]?.body).toEqual({ userId: 'u-1', pin: '[oculto]' });
});
