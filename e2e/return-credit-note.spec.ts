// A sale invoiced on the fiscal printer returned one unit at a time, through the test host,
// the back-end simulator and the simulated fiscal printer: the host killed while the first
// credit note prints, the page reloaded while the second return is posted. Each return ends
// with one credit note, the printer's credit-note counter moves once per return, and the
// sale, returned whole, prints nothing more.
import type { APIRequestContext, Page } from '@playwright/test';
import { todayInCaracas } from '../page/model/caracas-date';
import { fechaRequeridaPara } from '../page/payments/governing-rate';
import type { SeedData } from '../simulators/backend/state';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { expect, test, type FiscalTillFixture } from './fixtures/fiscal-printer';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';
import { RETURNS_SUPERVISOR } from './fixtures/return-sales';
import { banner, searchBox, startReturn, toast } from './fixtures/returns';

test.describe.configure({ timeout: 300_000 });

const SERIAL = 'ZPA2000343'; // the simulated printer's own

function seed(): SeedData {
  const s = testSeed({
    products: [{
      id: 'p-gasa', sku: 'GASA-1', name: 'Gasa estéril', activeIngredient: '', presentation: 'Sobre', maker: 'Lab', barcodes: [],
      priceUsd: 10, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
    }],
    lots: [{ id: 'l-1', productId: 'p-gasa', branchId: TEST_BRANCH, lotNumber: 'B1', expiresOn: '2030-01-31', quantity: 40 }],
    rates: [{ rate: 450, effectiveDate: fechaRequeridaPara(todayInCaracas(), new Set()), source: 'BCV' }],
    paymentMethods: [{ id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true }],
  });
  s.users.push(RETURNS_SUPERVISOR);
  s.terminals = s.terminals.map((t) => (t.id === TEST_TERMINAL ? { ...t, code: 'CAJA-01', name: 'Mostrador 1' } : t));
  return s;
}
test.use({ seed: async ({}, use) => use(seed()) });

/** Invoiced yesterday on this till's printer: two units of gauze at Bs 450 per dollar. */
const SALE = {
  id: 'v-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, ticketNumber: 77, provisionalNumber: null, status: 'finalized', type: 'sale',
  createdAt: new Date(Date.now() - 86_400_000).toISOString(), exchangeRateUsdBs: 450, totalUsd: 20, totalBs: 9000,
  subtotalExemptBs: 0, subtotalTaxableBs: 7758.62, vatAmountBs: 1241.38, igtfAmountUsd: 0,
  items: [{ id: 'v-1-i1', productId: 'p-gasa', productSku: 'GASA-1', productName: 'Gasa estéril', unitPriceUsd: 10, vatRate: 0.16, discountPercent: 0, quantity: 2, lotId: 'l-1' }],
  payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 20, amountBs: 9000 }],
  customer: { documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez' },
  fiscalDocumentNumber: '00000123', fiscalDocumentDate: new Date(Date.now() - 86_400_000).toISOString(), fiscalMachineSerial: SERIAL,
};

async function toTheCounter(till: FiscalTillFixture, page: Page) {
  await page.goto(harnessUrl(till, '/dashboard'));
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
}


/** The refund in bolivar cash for what is left, when none is applied yet (a restart or a reload keeps the lines, not the refunds). */
async function refundInCash(page: Page) {
  const pay = page.getByRole('region', { name: 'Pago' });
  if (await pay.getByRole('button', { name: 'Confirmar Devolución' }).isEnabled()) return;
  await pay.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  const amount = page.getByRole('dialog').getByLabel('Monto en Bs');
  await expect(amount).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(pay.getByRole('button', { name: 'Confirmar Devolución' })).toBeEnabled();
}

/** "Confirmar Devolución", then the reason: back to the shelf, the template as it comes. */
async function confirmReturn(page: Page) {
  await refundInCash(page);
  await page.getByRole('button', { name: 'Confirmar Devolución' }).click();
  const reason = page.getByRole('dialog', { name: 'Motivo de la devolución' });
  await reason.getByLabel('Sí, vuelve al anaquel').check();
  await reason.getByRole('button', { name: 'Confirmar devolución' }).click();
}

/**
 * Opened again with a printed credit note whose return was not registered: the recovery says
 * so and "Registrar" finishes that return on screen with it. Nothing is offered as a sale.
 */
async function handBack(page: Page, noteNumber: number) {
  const recovery = page.getByRole('dialog', { name: 'Documentos que quedaron a medias' });
  const row = recovery.getByText(new RegExp(`^Nº ${noteNumber} · Nota de crédito fiscal \\(HKA\\) · s/ factura 00000123 · `));
  await expect(row).toBeVisible({ timeout: 60_000 });
  await expect(recovery.getByRole('region', { name: 'Nota fiscal impresa sin quedar registrada' })).toBeVisible();
  await expect(recovery.getByRole('button', { name: 'Registrar esta venta' })).toHaveCount(0);
  await recovery.getByRole('button', { name: 'Registrar', exact: true }).click();
  await expect(recovery).toBeHidden();
}

/** The return's result, with its note, closed as the cashier does. */
async function closeDone(page: Page, noteNumber: number) {
  const done = page.getByRole('dialog', { name: 'Devolución procesada' });
  await expect(done.getByText(`Nota de crédito N° ${noteNumber}`, { exact: true })).toBeVisible({ timeout: 30_000 });
  await done.getByRole('button', { name: 'Listo' }).click();
  await expect(done).toBeHidden();
}

const returnPosts = async (till: FiscalTillFixture) =>
  (await till.sim.requests()).filter((r) => r.path === '/v1/sales/returns' && r.method === 'POST');
const serverReturns = async (till: FiscalTillFixture) =>
  ((await till.sim.control('GET', '/records')) as Record<string, Record<string, any>[]>).returns ?? [];

/** Paired to the test terminal with the printer bound, a shift open, the sale on the back end and the cashier signed in. */
async function readyTill(fiscalTill: FiscalTillFixture, request: APIRequestContext, page: Page) {
  const { sim, printer, host } = fiscalTill;
  await pairTill(fiscalTill, request, { apiKey: 'clave-de-prueba-t1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-01' });
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  await sim.control('POST', '/records/cashSessions', {
    id: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 100000,
  });
  await sim.control('POST', '/sales-tickets', { tickets: [SALE] });
  for (const [key, value] of Object.entries({ enabled: true, port: printer.port, igtfEnabled: false, pairedFiscalSerial: SERIAL })) {
    await host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value });
  }
  await host.ipc(request, 'store|save', { path: '.fiscal.dat' });
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), await cashierToken(fiscalTill));
  await sql(fiscalTill, request, "INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await sql(fiscalTill, request, "INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-01', 'Mostrador 1', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
}

test('one unit returned: the supervisor authorizes, the printer prints one credit note and the back end receives the return once', async ({ fiscalTill, page, request }) => {
  const { printer, host } = fiscalTill;
  await readyTill(fiscalTill, request, page);
  const creditBefore = (await printer.state()).last_credit_note;
  await host.restart({ VELTO_BACKEND_URL: fiscalTill.sim.url, ...printer.hostEnv });
  await toTheCounter(fiscalTill, page);
  await startReturn(page, '77');
  await expect(banner(page)).toBeVisible();
  await page.getByRole('button', { name: 'Sumar una unidad' }).click();
  await confirmReturn(page);
  const done = page.getByRole('dialog', { name: 'Devolución procesada' });
  await expect(done).toBeVisible({ timeout: 60_000 });
  await expect(done.getByText(`Nota de crédito N° ${creditBefore + 1}`, { exact: true })).toBeVisible();
  await expect(done.getByText('Afecta la factura N° 00000123', { exact: true })).toBeVisible();
  expect((await printer.state()).last_credit_note).toBe(creditBefore + 1);
  await expect.poll(async () => (await serverReturns(fiscalTill)).length, { timeout: 30_000 }).toBe(1);
  expect((await serverReturns(fiscalTill))[0]?.emittedNote?.documentNumber).toBe(String(creditBefore + 1));
  expect((await returnPosts(fiscalTill)).length).toBe(1);
});

test('returned one unit at a time: a kill mid-print and a reload mid-post each end with one credit note', async ({ fiscalTill, page, request }) => {
  const { sim, printer, host } = fiscalTill;
  const baseEnv = { VELTO_BACKEND_URL: sim.url, ...printer.hostEnv };
  await readyTill(fiscalTill, request, page);
  const creditBefore = (await printer.state()).last_credit_note;

  // The first unit: the companion prints the note and never answers; the host is killed then.
  await host.restart({ ...baseEnv, HKA_SIDECAR_FAULT: 'print-no-answer' });
  await toTheCounter(fiscalTill, page);
  await startReturn(page, '77');
  await expect(banner(page)).toBeVisible();
  await page.getByRole('button', { name: 'Sumar una unidad' }).click();
  await confirmReturn(page);
  await expect.poll(async () => (await printer.state()).last_credit_note, { timeout: 30_000 }).toBe(creditBefore + 1);
  await expect.poll(async () => (await sql(fiscalTill, request, "SELECT status FROM pending_emissions WHERE counter_kind = 'credit_note'")).map((r) => r.status))
    .toEqual(['in_flight']);
  await host.crashAndRestart(baseEnv);

  // Started again (on a new address: the page's own storage is gone): the recovery lists the
  // note as a credit note, not as an invoice, and hands it back to its return, taken up again
  // from the note's row; it is registered with that note (and the reason it was printed with).
  await page.goto(harnessUrl(fiscalTill, '/dashboard'));
  await handBack(page, creditBefore + 1);
  await expect(toast(page, `Se reutiliza la nota de crédito N° ${creditBefore + 1}, ya emitida.`)).toBeVisible({ timeout: 30_000 });
  await expect.poll(async () => (await serverReturns(fiscalTill)).length, { timeout: 30_000 }).toBe(1);
  expect((await serverReturns(fiscalTill))[0]?.emittedNote?.documentNumber).toBe(String(creditBefore + 1));
  expect((await printer.state()).last_credit_note).toBe(creditBefore + 1);
  await closeDone(page, creditBefore + 1);

  // The second unit: the page reloads while its post is held by a slow server.
  await sim.arm({ route: 'POST /v1/sales/returns', delayMs: 8_000 });
  await startReturn(page, '77');
  await expect(banner(page)).toBeVisible();
  await page.getByRole('button', { name: 'Sumar una unidad' }).click();
  await confirmReturn(page);
  await expect.poll(async () => (await returnPosts(fiscalTill)).length, { timeout: 30_000 }).toBe(2);
  await page.reload();
  await handBack(page, creditBefore + 2);
  await expect(toast(page, `Se reutiliza la nota de crédito N° ${creditBefore + 2}, ya emitida.`)).toBeVisible({ timeout: 30_000 });
  await expect.poll(async () => (await returnPosts(fiscalTill)).length, { timeout: 30_000 }).toBe(3);
  const [, second, third] = await returnPosts(fiscalTill);
  expect(third?.idempotencyKey).toBe(second?.idempotencyKey);
  await expect.poll(async () => (await serverReturns(fiscalTill)).length, { timeout: 30_000 }).toBe(2);
  expect((await printer.state()).last_credit_note).toBe(creditBefore + 2);
  await closeDone(page, creditBefore + 2);

  // Returned whole: the number answers so, and nothing prints.
  await startReturn(page, '77');
  await expect(toast(page, 'Ticket 77 ya fue devuelto completamente (incluyendo devoluciones offline en cola).')).toBeVisible();
  expect((await printer.state()).last_credit_note).toBe(creditBefore + 2);
});
