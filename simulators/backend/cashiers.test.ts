// The cashier list and the control operations that revoke a user: disabling,
// changing the role and the branches, each reflected in the next list.
import bcrypt from 'bcryptjs';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { startTestBackend, TEST_CASHIER, TEST_TERMINAL_KEY, type TestBackend } from './testing';

let sim: TestBackend;
beforeEach(async () => {
  sim = await startTestBackend();
});
afterEach(() => sim.close());

async function list(key: string | null = TEST_TERMINAL_KEY) {
  const response = await fetch(`${sim.apiUrl}/v1/auth/cashiers`, { headers: key ? { 'X-Terminal-Api-Key': key } : {} });
  return { status: response.status, body: (await response.json()) as Record<string, any>[] };
}

test('lists the fields the till stores, with a bcrypt hash of the real password; needs the terminal key', async () => {
  const { status, body } = await list();
  expect(status).toBe(200);
  expect(body).toEqual([
    expect.objectContaining({ id: 'u-1', username: 'cajera', email: TEST_CASHIER.email, fullName: 'Cajera de Prueba', role: { id: 'cajero', name: 'cajero' }, permissions: ['pos.sell'], authorizedBranchIds: ['b-1'], isActive: true }),
  ]);
  expect(await bcrypt.compare(TEST_CASHIER.password, body[0]!.passwordHash)).toBe(true);
  expect((await list(null)).status).toBe(401);
});

test.each([
  { change: { isActive: false }, listed: false },
  { change: { role: 'supervisor', permissions: ['pos.void'] }, listed: false },
  { change: { role: 'administrador', permissions: [] }, listed: true },
  { change: { authorizedBranchIds: ['b-otra'] }, listed: false },
  { change: { authorizedBranchIds: [] }, listed: true },
])('control change $change: listed=$listed', async ({ change, listed }) => {
  await sim.control('POST', '/users/u-1', change);
  expect((await list()).body.map((u) => u.id)).toEqual(listed ? ['u-1'] : []);
});

test.each([
  { path: '/users/nadie', body: { isActive: false }, status: 404 },
  { path: '/users/u-1', body: { role: 'jefe' }, status: 400 },
  { path: '/users/u-1', body: { permissions: 'pos.sell' }, status: 400 },
])('control refuses $body on $path with $status', async ({ path, body, status }) => {
  await expect(sim.control('POST', path, body)).rejects.toThrow(`: ${status} `);
});
