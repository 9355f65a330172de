// The till's branch and terminal through the test host and the simulator: resolved
// from the local rows without the back end, the deactivated till and branch shown
// with «Reintentar», and the branch's withholding flag followed from the back end.
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, test } from './fixtures/backend';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';

const insertBranch = "INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', ?, 0, datetime('now'))";
const insertTerminal = "INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', ?, datetime('now'))";

test.beforeEach(async ({ backend, request, page }) => {
  await pairTill(backend, request);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
});

test('with its rows stored the till knows its branch and terminal while the back end is down', async ({ backend, request, page }) => {
  await sql(backend, request, insertBranch, [TEST_BRANCH, 1]);
  await sql(backend, request, insertTerminal, [TEST_TERMINAL, TEST_BRANCH, 1]);
  await backend.sim.close();
  await page.goto(harnessUrl(backend, '/__prueba/caja'));
  await expect(page.getByTestId('seleccion')).toContainText('"code":"CAJA-T1"');
  await expect(page.getByTestId('seleccion')).toContainText('"name":"Centro"');
});

test('a deactivated till shows its problem until it is reactivated and «Reintentar» is pressed', async ({ backend, request, page }) => {
  await sql(backend, request, insertBranch, [TEST_BRANCH, 1]);
  await sql(backend, request, insertTerminal, [TEST_TERMINAL, TEST_BRANCH, 0]);
  await page.goto(harnessUrl(backend, '/__prueba/caja'));
  const panel = page.getByRole('alert');
  await expect(panel.getByRole('heading', { name: 'Esta caja está desactivada' })).toBeVisible();
  await expect(page.getByTestId('seleccion')).toHaveCount(0);

  await sql(backend, request, 'UPDATE local_terminals SET is_active = 1');
  await panel.getByRole('button', { name: 'Reintentar' }).click();
  await expect(page.getByTestId('seleccion')).toContainText('"code":"CAJA-T1"');
});

test('without local rows the back end decides: a deactivated branch, then a till deactivated while stored', async ({ backend, page }) => {
  await backend.sim.control('POST', `/branches/${TEST_BRANCH}`, { isActive: false });
  await page.goto(harnessUrl(backend, '/__prueba/caja'));
  await expect(page.getByRole('heading', { name: 'La sucursal de esta caja está desactivada' })).toBeVisible();

  await backend.sim.control('POST', `/branches/${TEST_BRANCH}`, { isActive: true });
  await page.getByRole('button', { name: 'Reintentar' }).click();
  await expect(page.getByTestId('seleccion')).toContainText('"code":"CAJA-T1"');
  expect(await page.evaluate(() => localStorage.getItem('pos-terminal-selection'))).toContain(TEST_TERMINAL);

  await backend.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { isActive: false });
  await page.reload();
  await expect(page.getByRole('heading', { name: 'Esta caja está desactivada' })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem('pos-terminal-selection'))).toBeNull();
});

test('the branch turned withholding agent in the back office is followed within about 30 s', async ({ backend, request, page }) => {
  test.setTimeout(90_000); // the condition is asked every 30 s: one full period on top of the start
  await sql(backend, request, insertBranch, [TEST_BRANCH, 1]);
  await sql(backend, request, insertTerminal, [TEST_TERMINAL, TEST_BRANCH, 1]);
  await page.goto(harnessUrl(backend, '/__prueba/caja'));
  await expect(page.getByTestId('seleccion')).toContainText('"isWithholdingAgent":false');

  await backend.sim.control('POST', `/branches/${TEST_BRANCH}`, { isWithholdingAgent: true });
  await expect(page.getByTestId('seleccion')).toContainText('"isWithholdingAgent":true', { timeout: 40_000 });
  await expect
    .poll(async () => (await sql(backend, request, 'SELECT is_withholding_agent AS w FROM local_branches'))[0]?.w)
    .toBe(1);
});
