// The change sent by mobile payment at checkout on the real sales screen, with the back-end
// simulator's bank answering that it does not know whether the transfer left: the warning,
// the sale goes on, and pressing F2 again sends no second change.
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import { BANK_SERVICES, BARCODE, bankCounterSeed } from './fixtures/bank-counter';
import { expect, test } from './fixtures/fiscal-printer';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';
import { pressMethodKey, scan } from './fixtures/scanner';


test.describe.configure({ timeout: 180_000 });

test.use({
  seed: async ({}, use) => {
    const seed = bankCounterSeed();
    seed.terminals[0]!.devices = { paymentServices: BANK_SERVICES };
    await use(seed);
  },
});

test('change answered "no_se_sabe": the warning, the sale goes on, and a second F2 sends no second change', async ({ fiscalTill: till, request, page }) => {
  await pairTill(till, request);
  const token = await cashierToken(till);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await till.sim.control('POST', '/records/cashSessions', {
    id: 'cs-vuelto', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  const run = (query: string, values: unknown[] = []) => sql(till, request, query, values);
  await run("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await run("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
  await run("INSERT INTO app_settings (key, value) VALUES ('pos_servicios_de_pago', ?)", [JSON.stringify(BANK_SERVICES)]);

  await page.goto(harnessUrl(till, '/dashboard'));
  const searchBox = page.getByLabel('Omnibar (F4) — Venta Activa');
  await expect(searchBox).toBeFocused({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
  await searchBox.focus();
  await page.keyboard.type('V12345678', { delay: 60 });
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { name: 'José Pérez' })).toBeVisible();
  await scan(page, BARCODE);
  const scanned = page.getByRole('dialog', { name: 'Producto escaneado' });
  await expect(scanned.getByRole('button', { name: 'Agregar al carrito' })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(scanned).toBeHidden();

  // Bs 600 in cash for Bs 580: Bs 20 of change, sent to the customer's phone.
  await page.keyboard.press('ArrowDown');
  await pressMethodKey(page, '1');
  const cash = page.getByRole('dialog');
  await cash.getByLabel('Monto en Bs').fill('600');
  await page.keyboard.press('Enter');
  await expect(cash).toBeHidden();
  const change = page.getByRole('region', { name: 'Vuelto a entregar' });
  await change.getByRole('button', { name: 'Pago Móvil' }).click();
  const panel = change.getByRole('region', { name: 'Vuelto por Pago Móvil' });
  await expect(panel.getByText('Conectado')).toBeVisible();
  await expect(panel.getByLabel('Cédula del cliente')).toHaveValue('V12345678');
  await panel.getByLabel('Teléfono del cliente').fill('04141234567');
  await expect(panel.getByText('Sale al cobrar, exactamente Bs. 20,00: el vuelto que se le debe.')).toBeVisible();

  await expect(page.getByRole('button', { name: 'F2 — Cobrar' })).toBeEnabled();
  await till.sim.control('POST', '/bank', { next: 'no_se_sabe' });
  await page.keyboard.press('F2');
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Facturar después' }).click();
  await expect(page.getByText('SiTef no confirmó si el vuelto de Bs. 20,00 salió. La venta se cobra igual; el vuelto queda para revisar.')).toBeVisible();
  const ticket = page.getByRole('dialog').filter({ hasText: 'Total cobrado' });
  await expect(ticket.getByText(/^Procesado correctamente/)).toBeVisible({ timeout: 30_000 });

  const changes = async () => (await till.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/payment-validations/vueltos');
  const [sent] = await changes();
  expect(sent?.body).toMatchObject({ origen: 'venta', monto: 20, telefono: '04141234567', documento: 'V12345678', bancoDelCliente: '0102', cajeroId: 'u-1' });
  const sales = (await till.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  expect(sales).toHaveLength(1);
  expect(sales[0]?.body).toMatchObject({ changeRestMethod: 'PAGO_MOVIL', changeValidationId: expect.any(String) });

  await ticket.getByRole('button', { name: 'Continuar' }).click();
  await expect(ticket).toBeHidden();
  await page.keyboard.press('F2');
  await expect(searchBox).toBeFocused();
  expect(await changes()).toHaveLength(1);
  expect(((await till.sim.control('GET', '/bank')) as { transferencias: number }).transferencias).toBe(1);
});
