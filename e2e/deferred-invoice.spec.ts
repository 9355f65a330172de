// Invoicing later, as the cashier meets it in «Ventas por facturar», with the test host,
// the simulated fiscal printer and the companion's stand-in: the invoice prints but the
// companion never answers and the printer then goes silent, so nobody knows whether it
// came out; with the printer back, the second «Facturar» finds it printed, registers its
// number with the server and prints nothing more.
import type { APIRequestContext, Page } from '@playwright/test';
import { TEST_BRANCH, TEST_TERMINAL, tillRequest } from '../simulators/backend/testing';
import { expect, test, type FiscalTillFixture } from './fixtures/fiscal-printer';
import { harnessUrl, readyForTheCounter } from './fixtures/paired-till';

const SERIAL = 'ZPA2000343'; // the simulated printer's own
const FIRST_INVOICE = 700;

test('«Facturar» while the companion loses its answer and the printer goes silent, then again with the printer back: one invoice, registered', async ({ fiscalTill, page, request }) => {
  test.setTimeout(180_000);
  const { host, printer, sim } = fiscalTill;
  printer.control(`set last_invoice ${FIRST_INVOICE}`);
  await readyForTheCounter(fiscalTill, request, page, 'cs-1');
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  await setFiscal(fiscalTill, request, { enabled: true, port: printer.port, igtfEnabled: false });
  // A sale the server holds without a fiscal document.
  const posted = await tillRequest(sim, 'POST', '/v1/sales/tickets', {
    clientUuid: '4b7e2c10-0000-4000-8000-000000000030', provisionalNumber: '1000077', branchId: TEST_BRANCH, terminalId: TEST_TERMINAL,
    cashSessionId: 'cs-1', exchangeRateUsdBs: 40, totalUsd: 11.6, totalBs: 464,
    items: [{ productId: 'p-gasa', productName: 'Gasa estéril', quantity: 1, unitPriceUsd: 11.6, vatRate: 0.16 }],
    payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 11.6, amountBs: 464 }],
  });
  expect(posted.status).toBe(201);
  // The companion prints and never answers; the host gives up on it after 10 s.
  await host.restart({ VELTO_BACKEND_URL: sim.url, ...printer.hostEnv, HKA_SIDECAR_FAULT: 'print-no-answer', VELTO_HKA_TEST_LIMIT_DIVISOR: '3' });

  await page.goto(harnessUrl(fiscalTill, '/dashboard'));
  const dialog = await openSalesToInvoice(page);
  const sale = dialog.getByRole('group', { name: 'Venta 1000077' });
  await expect(sale).toBeVisible({ timeout: 30_000 });
  await sale.getByRole('button', { name: 'Facturar' }).click();
  // The invoice came out; before the host gives up on the companion, the printer stops answering.
  await expect.poll(async () => (await printer.state()).last_invoice, { timeout: 30_000 }).toBe(FIRST_INVOICE + 1);
  printer.control('fault silence');
  await expect(page.getByText(/^No se sabe si la factura salió: .* No se imprime otra hasta saberlo: toque «Facturar» de nuevo cuando la impresora conteste\.$/))
    .toBeVisible({ timeout: 60_000 });
  await expect(sale).toBeVisible();
  expect(await documents(fiscalTill)).toEqual([]);

  printer.control('fault none');
  await sale.getByRole('button', { name: 'Facturar' }).click();
  await expect(page.getByText(`La factura N° ${FIRST_INVOICE + 1} ya había salido: se registró sin imprimir otra.`)).toBeVisible({ timeout: 30_000 });
  await expect(sale).toBeHidden();
  const state = await printer.state();
  expect({ last: state.last_invoice, open: state.document_open }).toEqual({ last: FIRST_INVOICE + 1, open: false });
  expect(await documents(fiscalTill)).toEqual([expect.objectContaining({ saleId: posted.body.id, documentType: 'hka_fiscal', documentNumber: String(FIRST_INVOICE + 1) })]);
});

async function setFiscal({ host }: FiscalTillFixture, request: APIRequestContext, values: Record<string, unknown>) {
  for (const [key, value] of Object.entries(values)) {
    expect(await host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value })).toHaveProperty('ok');
  }
  expect(await host.ipc(request, 'store|save', { path: '.fiscal.dat' })).toHaveProperty('ok');
}

async function openSalesToInvoice(page: Page) {
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Documentos' }).click();
  await page.getByRole('menuitem', { name: /Ventas por facturar/ }).click();
  return page.getByRole('dialog', { name: 'Ventas por facturar' });
}

const documents = async ({ sim }: FiscalTillFixture) =>
  ((await sim.control('GET', '/records')) as { saleDocuments?: Record<string, unknown>[] }).saleDocuments ?? [];
