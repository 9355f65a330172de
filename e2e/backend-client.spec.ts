// The page's back-end client through the test host and a simulator: a paired
// till's request carries the terminal key of .pairing.dat and reaches the back end.
import { TEST_BRANCH, TEST_TERMINAL, TEST_TERMINAL_KEY } from '../simulators/backend/testing';
import { expect, test } from './fixtures/backend';

test('a paired till asks the back end for its terminal with the key of .pairing.dat', async ({ backend, page, request }) => {
  const pairing = { apiKey: TEST_TERMINAL_KEY, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T1', pairedAt: '2026-01-05T13:00:00.000Z' };
  for (const [key, value] of Object.entries(pairing)) {
    expect(await backend.host.ipc(request, 'store|set', { path: '.pairing.dat', key, value })).toEqual({ ok: null });
  }
  expect(await backend.host.ipc(request, 'store|save', { path: '.pairing.dat' })).toEqual({ ok: null });

  await page.goto(backend.pageUrl);
  // Paired: the start asks for the terminal, then the guard sends the signed-out cashier to sign in.
  await page.waitForURL((url) => url.pathname === '/auth/jwt/sign-in');

  const seen = (await backend.sim.requests()).filter((r) => r.path === '/v1/terminals/me');
  expect(seen).toHaveLength(1);
  expect(seen[0]).toMatchObject({ method: 'GET', hadTerminalKey: true, terminalId: TEST_TERMINAL });
});

test('an unpaired till sends nothing to the back end', async ({ backend, page }) => {
  await page.goto(backend.pageUrl);
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  expect(await backend.sim.requests()).toEqual([]);
});
