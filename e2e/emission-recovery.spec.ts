// Documents left half-way, as the cashier meets them at sign-in: the till stopped with two
// fiscal invoices in flight (one the printer did print, one begun on the printer that was
// replaced since), the test host and the simulated fiscal printer. The dialog opens by
// itself, the printer prints nothing while it is asked, a supervisor settles the invoice
// the printer cannot tell, and the window event opens the dialog again.
import type { APIRequestContext, Page } from '@playwright/test';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { expect, test, type FiscalTillFixture } from './fixtures/fiscal-printer';
import { pairTill, sql } from './fixtures/paired-till';

const SERIAL = 'ZPA2000343'; // the simulated printer's own
const REPLACED = 'ZPA1999001'; // the printer that stood at this till before
const SUPERVISOR = { id: 'u-sup', pin: '975310' };
const PRINTED = '8c1f0a2e-0001-4b6a-9d1e-2f3a4b5c6d01';
const UNTOLD = '8c1f0a2e-0002-4b6a-9d1e-2f3a4b5c6d02';

test.use({
  seed: async ({}, use) => {
    const seed = testSeed();
    await use({
      ...seed,
      users: [...seed.users, {
        id: SUPERVISOR.id, username: 'super', email: 'super@prueba.demo', fullName: 'Supervisora de Prueba', password: 'secreta2',
        pin: SUPERVISOR.pin, role: 'supervisor', permissions: ['cash.adjust', 'pos.void'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
      }],
    });
  },
});

const sale = (clientUuid: string, provisional: string) => JSON.stringify({
  clientUuid, documentNumber: provisional, terminalId: TEST_TERMINAL, exchangeRateUsdBs: 40, payments: [],
  customer: { doc: 'V-12345678', name: 'José Pérez' }, lines: [{ name: 'Gasa estéril', unitPrice: 11.6, quantity: 1, vatRate: 0.16 }],
});

/** An invoice attempt the till wrote before printing and never settled: the counter it read, on which machine. */
async function inFlight(till: FiscalTillFixture, request: APIRequestContext, clientUuid: string, counterBefore: number, serial: string, provisional: string) {
  await sql(till, request,
    `INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, port, commands_json, status, attempts, counter_before,
       counter_kind, machine_serial, sale_payload_json, created_at, updated_at)
     VALUES (?, ?, 'hka_fiscal', ?, '[]', 'in_flight', 0, ?, 'invoice', ?, ?, strftime('%Y-%m-%d %H:%M:%f', 'now'), strftime('%Y-%m-%d %H:%M:%f', 'now'))`,
    [clientUuid, clientUuid, till.printer.port, counterBefore, serial, sale(clientUuid, provisional)]);
}

async function signIn(page: Page, till: FiscalTillFixture) {
  await page.goto(till.pageUrl);
  await page.getByLabel('Usuario').fill(TEST_CASHIER.email);
  await page.getByLabel('Contraseña', { exact: true }).fill(TEST_CASHIER.password);
  await page.getByRole('button', { name: 'Iniciar sesión' }).click();
}

const row = async (till: FiscalTillFixture, request: APIRequestContext, clientUuid: string) =>
  (await sql(till, request, 'SELECT status, document_number, sale_payload_json FROM pending_emissions WHERE client_uuid = ?', [clientUuid]))[0];

test('two invoices left in flight: the dialog at sign-in, nothing printed, a supervisor\'s "No salió", and the window event opens it again', async ({ fiscalTill, page, request }) => {
  const { host, printer, sim } = fiscalTill;
  printer.control('set last_invoice 501'); // invoice 501 came out before the till stopped
  await pairTill(fiscalTill, request);
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  for (const [key, value] of Object.entries({ enabled: true, port: printer.port, pairedFiscalSerial: SERIAL })) {
    expect(await host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value })).toHaveProperty('ok');
  }
  expect(await host.ipc(request, 'store|save', { path: '.fiscal.dat' })).toHaveProperty('ok');
  await inFlight(fiscalTill, request, PRINTED, 500, SERIAL, '00000041');
  await inFlight(fiscalTill, request, UNTOLD, 300, REPLACED, '00000042');
  const before = await printer.state();

  await signIn(page, fiscalTill);
  const dialog = page.getByRole('dialog', { name: 'Documentos que quedaron a medias' });
  const printed = dialog.getByRole('region', { name: 'Se imprimió sin quedar registrado' });
  const untold = dialog.getByRole('region', { name: 'Todavía no se sabe si salieron' });
  await expect(printed).toBeVisible({ timeout: 30_000 });
  await expect(printed).toContainText('Nº 501 · Factura fiscal (HKA)');
  await expect(printed.getByRole('button', { name: 'Registrar esta venta' })).toBeEnabled();
  await expect(untold).toContainText(`La impresora conectada (${SERIAL}) no es la que emitió (${REPLACED}).`);

  // Asked, never printed: the counter and the commands the printer took are what they were.
  const after = await printer.state();
  expect({ last: after.last_invoice, accepted: after.commands_accepted, open: after.document_open })
    .toEqual({ last: 501, accepted: before.commands_accepted, open: false });
  expect(await row(fiscalTill, request, PRINTED)).toMatchObject({ status: 'orphan', document_number: '501' });

  await untold.getByRole('button', { name: 'No salió' }).click();
  await untold.getByRole('button', { name: 'Confirmar con el PIN de un supervisor' }).click();
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await expect(pin).toContainText('anotar que la factura no salió, según el papel o el Reporte X');
  await pin.getByLabel('PIN').fill(SUPERVISOR.pin);
  await pin.getByRole('button', { name: 'Autorizar' }).click();

  await expect(untold).toBeHidden();
  await expect(printed).toBeVisible();
  const settled = await row(fiscalTill, request, UNTOLD);
  expect(settled).toMatchObject({ status: 'descartada', document_number: null });
  expect(JSON.parse(String(settled?.sale_payload_json)).veredictoDelSupervisor).toMatchObject({ salio: false, autorizadoPor: SUPERVISOR.id, cajeroId: 'u-1' });
  expect((await printer.state()).last_invoice).toBe(501);

  await dialog.getByRole('button', { name: 'Entendido' }).click();
  await expect(dialog).toBeHidden();
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('velto:open-emission-recovery')));
  await expect(printed).toContainText('Nº 501 · Factura fiscal (HKA)');
  await expect(untold).toHaveCount(0);
});
