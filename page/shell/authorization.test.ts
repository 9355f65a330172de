// The supervisor-PIN decision with real bcrypt hashes in real SQLite and the back-end
// simulator: shape first, local hashes, then the back end; who must authorise; one
// journal row per permission; and the growing wait after refused PINs.
import bcrypt from 'bcryptjs';
import { describe, expect, test } from 'vitest';
import { testSeed } from '../../simulators/backend/testing';
import { select } from '../local-db/db';
import { upsertLocalSupervisors } from '../local-db/staff';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { useClientFixture } from '../backend/testing/client-fixture';
import { ACCESS_TOKEN_KEY, writeStored } from '../session/token-storage';
import {
  TEXTO_PIN_INCORRECTO,
  TEXTO_PIN_INCORRECTO_O_NO_CONFIGURADO,
  TEXTO_PIN_MAL_FORMADO,
  TEXTO_SESION_INVALIDA,
  TEXTO_SIN_SUPERVISORES_NI_RED,
  anotarAutorizaciones,
  autorizarPin,
  decidirPin,
  filasDeAutorizacion,
  realPinChecks,
  textoSinAutoridad,
  type PinChecks,
} from './authorization';

useLocalDb();
const fixture = useClientFixture();

const CASHIER = 'u-1';
const hash = (pin: string) => bcrypt.hashSync(pin, 4);
const SUPERVISOR = { id: 's-1', fullName: 'Supervisora', pinHash: hash('2468'), permissions: ['pos.void', 'cash.adjust'] };
const PHARMACIST = { id: 'f-1', fullName: 'Farmacéutica', pinHash: hash('8642'), permissions: ['controlados.dispense', 'pos.void'] };

/** The real checks, counted: a refused shape must reach none of them. */
function countedChecks() {
  const calls: string[] = [];
  const checks: PinChecks = {
    verifyPinLocally: (pin, permission) => (calls.push('local'), realPinChecks.verifyPinLocally(pin, permission)),
    verifyPinOnServer: (cashier, pin) => (calls.push('server'), realPinChecks.verifyPinOnServer(cashier, pin)),
    countLocalSupervisors: () => (calls.push('count'), realPinChecks.countLocalSupervisors()),
  };
  return { calls, checks };
}

/** The simulator's staff: the test cashier plus a supervisor whose PIN only the server knows. */
async function serverStaff() {
  const seed = testSeed();
  await fixture.sim.control('POST', '/seed', {
    users: [
      ...seed.users,
      { id: 'u-sup', username: 'sup', email: 'sup@prueba.demo', fullName: 'Sup', password: 'x1234567', pin: '1357', role: 'supervisor', permissions: ['pos.void'], authorizedBranchIds: [], isActive: true },
    ],
  });
  const answer = await fetch(`${fixture.sim.apiUrl}/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Terminal-Api-Key': 'clave-de-prueba-t1' },
    body: JSON.stringify({ email: 'cajera@prueba.demo', password: 'secreta1' }),
  });
  writeStored(ACCESS_TOKEN_KEY, ((await answer.json()) as { token: string }).token);
}

describe('decidirPin', () => {
  test.each(['123', '1234567', '12a4', ' 1234', ''])('malformed PIN %j is refused before any hash or request', async (pin) => {
    const { calls, checks } = countedChecks();
    await upsertLocalSupervisors([SUPERVISOR]);
    expect(await decidirPin({ pin, cashierId: CASHIER, permisos: ['pos.void'] }, checks)).toEqual({ tipo: 'rechazado', error: TEXTO_PIN_MAL_FORMADO });
    expect(calls).toEqual([]);
    expect(await fixture.sim.requests()).toEqual([]);
  });

  test('without a signed-in cashier nothing is checked', async () => {
    const { calls, checks } = countedChecks();
    expect(await decidirPin({ pin: '2468', cashierId: null, permisos: ['pos.void'] }, checks)).toEqual({ tipo: 'rechazado', error: TEXTO_SESION_INVALIDA });
    expect(calls).toEqual([]);
  });

  test.each([[[]], [['']], [['  ']]])('an operation naming no permission (%j) is a programming error, never a pass', async (permisos) => {
    await upsertLocalSupervisors([SUPERVISOR]);
    await expect(decidirPin({ pin: '2468', cashierId: CASHIER, permisos })).rejects.toThrow(/ningún permiso/);
    await expect(autorizarPin({ pin: '2468', cashierId: CASHIER, permisos })).rejects.toThrow(/ningún permiso/);
  });

  test('the pharmacist passes a controlled drug; the supervisor is told to ask the pharmacist', async () => {
    await upsertLocalSupervisors([SUPERVISOR, PHARMACIST]);
    const input = { cashierId: CASHIER, permisos: ['pos.void', 'controlados.dispense'] };
    expect(await decidirPin({ ...input, pin: '8642' })).toEqual({ tipo: 'aceptado', authorizedBy: 'f-1' });
    const refused = await decidirPin({ ...input, pin: '2468' });
    expect(refused).toEqual({ tipo: 'rechazado', error: textoSinAutoridad('controlados.dispense') });
    expect(refused.tipo === 'rechazado' && refused.error).toBe(
      'Este PIN no tiene autoridad para esta operación. Pida el PIN al farmacéutico regente.',
    );
    expect(await fixture.sim.requests()).toEqual([]);
  });

  test('two permissions pass only with a PIN that holds both', async () => {
    await upsertLocalSupervisors([SUPERVISOR, PHARMACIST]);
    const input = { cashierId: CASHIER, permisos: ['pos.void', 'cash.adjust'] };
    expect(await decidirPin({ ...input, pin: '2468' })).toEqual({ tipo: 'aceptado', authorizedBy: 's-1' });
    expect(await decidirPin({ ...input, pin: '8642' })).toEqual({ tipo: 'rechazado', error: textoSinAutoridad('pos.void') });
  });

  test('a PIN no local supervisor holds goes to the back end', async () => {
    await serverStaff();
    await upsertLocalSupervisors([SUPERVISOR]);
    expect(await decidirPin({ pin: '1357', cashierId: CASHIER, permisos: ['pos.void'] })).toEqual({ tipo: 'aceptado', authorizedBy: 'u-sup' });
    expect(await decidirPin({ pin: '1357', cashierId: CASHIER, permisos: ['cash.adjust'] })).toEqual({
      tipo: 'rechazado',
      error: 'Este PIN no tiene autoridad para esta operación. Pida el PIN a un supervisor.',
    });
    expect(await decidirPin({ pin: '9999', cashierId: CASHIER, permisos: ['pos.void'] })).toEqual({
      tipo: 'rechazado',
      error: TEXTO_PIN_INCORRECTO_O_NO_CONFIGURADO,
    });
    const asked = (await fixture.sim.requests()).filter((r) => r.path === '/v1/auth/verify-pin');
    expect(asked).toHaveLength(3);
    expect(asked[0]?.body).toEqual({ userId: CASHIER, pin: '[oculto]' });
  });

  test.each([
    { stored: [], error: TEXTO_SIN_SUPERVISORES_NI_RED },
    { stored: [SUPERVISOR], error: TEXTO_PIN_INCORRECTO },
  ])('offline with $stored.length supervisors stored: "$error"', async ({ stored, error }) => {
    await upsertLocalSupervisors(stored);
    await fixture.sim.close();
    expect(await decidirPin({ pin: '1111', cashierId: CASHIER, permisos: ['pos.void'] })).toEqual({ tipo: 'rechazado', error });
  });

  test('an error answer of the back end is passed on as the client worded it', async () => {
    await fixture.sim.arm({ route: 'POST /v1/auth/verify-pin', status: 500, body: { message: 'Internal Server Error' } });
    expect(await decidirPin({ pin: '1111', cashierId: CASHIER, permisos: ['pos.void'] })).toEqual({
      tipo: 'error-servidor',
      mensaje: 'Error del servidor. Intente de nuevo más tarde.',
    });
  });
});

describe('autorizarPin: the growing wait', () => {
  test('after three refused PINs the next waits, even the right one; the wait survives a reload and grows', async () => {
    await upsertLocalSupervisors([SUPERVISOR]);
    await fixture.sim.close(); // offline with supervisors stored: every wrong PIN is refused locally
    let now = 1_000_000;
    const options = { now: () => now };
    const input = { cashierId: CASHIER, permisos: ['pos.void'] };
    for (let i = 0; i < 3; i++) expect(await autorizarPin({ ...input, pin: '0000' }, options)).toEqual({ tipo: 'rechazado', error: TEXTO_PIN_INCORRECTO });
    expect(await autorizarPin({ ...input, pin: '0000' }, options)).toEqual({
      tipo: 'rechazado',
      error: `${TEXTO_PIN_INCORRECTO} Por seguridad, espere 5 segundos antes de volver a intentar.`,
    });

    const { calls, checks } = countedChecks();
    now += 4_000;
    expect(await autorizarPin({ ...input, pin: '2468' }, { ...options, checks })).toEqual({
      tipo: 'rechazado',
      error: 'Por seguridad, espere 1 segundo antes de volver a intentar.',
    });
    expect(calls).toEqual([]);
    // The count lives in browser storage: a fresh throttle (a reopening, a reload) sees it.
    expect(localStorage.getItem('pos-pin-attempts')).not.toContain('2468');

    now += 1_000;
    expect(await autorizarPin({ ...input, pin: '0000' }, options)).toMatchObject({ error: expect.stringContaining('espere 10 segundos') });
    now += 10_000;
    expect(await autorizarPin({ ...input, pin: '2468' }, options)).toEqual({ tipo: 'aceptado', authorizedBy: 's-1' });
    expect(await autorizarPin({ ...input, pin: '0000' }, options)).toEqual({ tipo: 'rechazado', error: TEXTO_PIN_INCORRECTO });
  });

  test('malformed PINs and a till without supervisors offline do not count as tries', async () => {
    await fixture.sim.close();
    const options = { now: () => 5_000 };
    const input = { cashierId: CASHIER, permisos: ['pos.void'] };
    for (let i = 0; i < 5; i++) await autorizarPin({ ...input, pin: '12' }, options);
    for (let i = 0; i < 5; i++) {
      expect(await autorizarPin({ ...input, pin: '1234' }, options)).toEqual({ tipo: 'rechazado', error: TEXTO_SIN_SUPERVISORES_NI_RED });
    }
  });
});

test('an accepted authorisation writes one row per permission, without the PIN', async () => {
  const filas = filasDeAutorizacion({
    reason: 'anular el ticket',
    autorizaciones: [
      { permission: 'pos.void', reason: 'anular el ticket 12' },
      { permission: 'cash.adjust', reason: 'devolver efectivo' },
    ],
  });
  await anotarAutorizaciones(filas, 's-1', CASHIER);
  const rows = await select<Record<string, unknown>>('SELECT * FROM local_authorizations ORDER BY reason');
  expect(rows.map(({ permission, reason, authorized_by, cashier_id }) => ({ permission, reason, authorized_by, cashier_id }))).toEqual([
    { permission: 'pos.void', reason: 'anular el ticket 12', authorized_by: 's-1', cashier_id: CASHIER },
    { permission: 'cash.adjust', reason: 'devolver efectivo', authorized_by: 's-1', cashier_id: CASHIER },
  ]);
  expect(filasDeAutorizacion({ reason: 'quitar una línea', requiredPermission: 'pos.line.remove' })).toEqual([
    { permission: 'pos.line.remove', reason: 'quitar una línea' },
  ]);
});
