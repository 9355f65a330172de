// The fiscal printer from the page, through the test host, the companion program's
// stand-in and the simulated printer on a pseudo-terminal: the page's own fiscal
// functions (bundled as they are) programming a fresh printer, printing an IGTF
// invoice and reading its X report; then "Impresora fiscal" from the device set-up
// after pairing, and "Reimprimir factura".
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { TEST_OTHER_TERMINAL } from '../simulators/backend/testing';
import { bundleForPage } from '../tools/page-bundle';
import { expect, type FiscalTillFixture, test } from './fixtures/fiscal-printer';
import { REPO_ROOT } from './fixtures/test-host';

/** The printer's own functions as one script, handed to the page by the test only. */
function bundleFiscal(): Promise<string> {
  return bundleForPage(
    `import * as emit from './emit';
     import * as reports from './reports';
     import * as settings from './settings';
     import * as taxRates from './tax-rates';
     globalThis.veltoFiscal = { ...emit, ...reports, ...settings, ...taxRates };`,
    join(REPO_ROOT, 'page/fiscal'),
  );
}

type Fiscal = typeof import('../page/fiscal/emit') &
  typeof import('../page/fiscal/reports') &
  typeof import('../page/fiscal/settings') &
  typeof import('../page/fiscal/tax-rates');

const SERIAL = 'ZPA2000343'; // the simulated printer's own
const MISSING_PORT = '/dev/ttyVELTO-NO-EXISTE';

// Pictures to look at: VELTO_SHOTS_DIR=/some/folder saves them; without it the screens are only checked.
async function shot(page: Page, name: string): Promise<void> {
  if (process.env.VELTO_SHOTS_DIR) await page.screenshot({ path: join(process.env.VELTO_SHOTS_DIR, `${name}.png`) });
}

test('a fresh printer programmed from the page prints an IGTF invoice whose X report reads back the same figures', async ({ fiscalTill, page }) => {
  const { printer, host } = fiscalTill;
  const fresh = await printer.state();
  expect(fresh.rates).toEqual({ general: 1600, reduced: 800, additional: 3100, igtf: 0 });
  expect(fresh.igtf_programmed).toBe(false);
  printer.control('set last_invoice 122');

  const script = await bundleFiscal();
  await page.goto(fiscalTill.pageUrl);
  await expect(page.getByRole('heading', { name: 'Emparejar este equipo' })).toBeVisible();
  await page.evaluate(script);

  const seen = await page.evaluate(async ({ port, missing }) => {
    const f = (globalThis as unknown as { veltoFiscal: Fiscal }).veltoFiscal;
    // What "Configurar la máquina para IGTF" does once confirmed.
    const programmed = await f.programTaxRates(port, f.currentTaxRatePercents());
    await f.saveFiscalPrinterSettings({ enabled: true, port: ` ${port} `, igtfEnabled: true, igtfFiscalMedium: 8 });
    const settings = await f.loadFiscalPrinterSettings();
    const invoice = await f.emitFiscalInvoice({
      port,
      exchangeRateUsdBs: 40,
      tasaDePreciosUsdBs: 40,
      customer: { doc: 'V-12345678', name: 'María Pérez' },
      provisional: '00000045',
      terminalCode: 'CAJA-T1',
      lines: [
        { name: 'Acetaminofén 500 mg', unitPrice: 11.6, quantity: 1, vatRate: 0.16 },
        { name: 'Gasa estéril', unitPrice: 2.5, quantity: 2, vatRate: 0 },
      ],
      // 10 $ in cash (400.00 Bs) and the rest, IGTF included, by mobile payment.
      payments: [
        { method: 'EFECTIVO_USD', amountUsd: 10, isFx: true, currency: 'USD' },
        { method: 'PAGO_MOVIL', amountBs: 276 },
      ],
      fxPaidUsd: 10,
      cobroIgtf: true,
      igtfBaseBs: 400,
    });
    const read = await f.readFiscalReport(port, 'X');
    const printed = await f.printXReport(port);
    const missingPort = await f.readFiscalReport(missing, 'X');
    const strip = (r: typeof read) => (r.ok ? { ...r, report: { ...r.report, raw: undefined } } : r);
    return { programmed, settings, invoice: { ...invoice, raw: undefined }, read: strip(read), printed: strip(printed), missingPort };
  }, { port: printer.port, missing: MISSING_PORT });

  // The rates of the till's settings, on the printer.
  expect(seen.programmed).toEqual({ ok: true, sent: 4, error: 0, message: 'Comandos aceptados.' });
  const after = await printer.state();
  expect(after.rates).toEqual({ general: 1600, reduced: 800, additional: 3100, igtf: 300 });
  expect(after.flags).toEqual({ '50': '01', '63': '16' });

  // The settings, in the configuration folder.
  expect(seen.settings).toEqual({ enabled: true, port: printer.port, igtfEnabled: true, igtfFiscalMedium: 8, pairedFiscalSerial: null });
  expect(JSON.parse(readFileSync(join(host.folders.appConfigDir, '.fiscal.dat'), 'utf8'))).toEqual({
    enabled: true, port: printer.port, igtfEnabled: true, igtfFiscalMedium: 8,
  });

  // The list, worked out by hand: 464.00 Bs with VAT is 400.00 without; 2 × 100.00 exempt;
  // 400.00 Bs of foreign currency, the mobile payment capped at the document's rest
  // (664.00 − 400.00), the IGTF medium 8 closing.
  const commands = [
    'iR*V-12345678', 'iS*MARIA PEREZ', 'i01NRO DE CONTROL: 00000045 | CAJA: CAJA-T1',
    '!000004000000001000ACETAMINOFEN 500 MG', ' 000001000000002000GASA ESTERIL',
    '3', '220000000040000', '204000000026400', '108', '199',
  ];
  expect(seen.invoice).toMatchObject({ success: true, invoiceNumber: 123, commands, message: 'Documento fiscal emitido.' });
  expect(after.last_invoice).toBe(123);
  // All that reached the printer: the programming, the invoice, and the X report's print
  // (read over the port, the report sends no command of its own).
  expect(after.commands_received).toEqual(['PJ5001', 'PJ6316', 'PT11600108001310010300', 'Pt', ...commands, 'I0X']);
  expect(after.sales).toEqual({
    exempt: 20000, general_base: 40000, general_tax: 6400, reduced_base: 0, reduced_tax: 0,
    additional_base: 0, additional_tax: 0, igtf_base: 40000, igtf_value: 1200,
  });

  // Read over the port, and printed and read by the companion: the same figures.
  for (const report of [seen.read, seen.printed]) {
    expect(report).toMatchObject({
      ok: true,
      report: {
        kind: 'X', machineSerial: SERIAL, lastInvoiceNumber: '123',
        exemptSales: 200, generalRate1Sale: 400, generalRate1Tax: 64, reducedRate2Sale: 0, additionalRate3Sale: 0,
        igtfBase: 400, igtfValue: 12, igtfBaseNet: 400, igtfValueNet: 12,
        totalTax: 64, totalSalesGross: 664, totalDevolution: 0, totalSalesNet: 664,
      },
    });
  }

  // A port that does not exist, in words the cashier can act on, the detail kept.
  expect(seen.missingPort.ok).toBe(false);
  expect(seen.missingPort.ok ? '' : seen.missingPort.message).toMatch(
    /^La impresora fiscal no responde\. Revise que esté encendida y que su cable esté conectado a esta computadora, y vuelva a intentarlo\. \(Detalle técnico: \/dev\/ttyVELTO-NO-EXISTE, .+\)$/,
  );
});

/** Pairs the unpaired till with the second terminal's code and opens "Impresora fiscal" from the device set-up. */
async function openFromDeviceSetUp({ sim, pageUrl }: FiscalTillFixture, page: Page) {
  const code = 'ABC-DEF-GHJ';
  await sim.control('POST', '/seed', { pairingCodes: [{ code, terminalId: TEST_OTHER_TERMINAL }] });
  await page.goto(pageUrl);
  await page.getByLabel('Código de emparejamiento').fill(code);
  await page.getByRole('button', { name: 'Emparejar' }).click();
  await expect(page.getByRole('heading', { name: 'Equipo emparejado' })).toBeVisible();
  await page.getByRole('listitem', { name: 'Impresora fiscal' }).getByRole('button', { name: 'Configurar' }).click();
  const dialog = page.getByRole('dialog', { name: 'Impresora fiscal' });
  // Loaded: the stored port (none yet, so the default) is in the field, and typing is not overwritten.
  await expect(dialog.getByLabel('Puerto de la impresora fiscal')).toHaveValue('COM3');
  return dialog;
}

test('after pairing, "Impresora fiscal" tests, saves, binds and reads the printer; a reprint sends its command', async ({ fiscalTill, page }) => {
  const { sim, printer, host } = fiscalTill;
  await page.setViewportSize({ width: 1280, height: 800 });
  const dialog = await openFromDeviceSetUp(fiscalTill, page);
  await dialog.getByLabel('Puerto de la impresora fiscal').fill(printer.port);

  await dialog.getByRole('button', { name: 'Probar conexión' }).click();
  await expect(dialog.getByText('Impresora conectada', { exact: true })).toBeVisible();
  await expect(dialog.getByText('Puerto abierto: sí')).toBeVisible();
  await shot(page, 'impresora-fiscal-conectada-1280x800');

  await dialog.getByRole('button', { name: 'Guardar puerto' }).click();
  await expect(page.getByText(`Configuración guardada (puerto ${printer.port}). Este equipo factura fiscal en cada cobro.`)).toBeVisible();
  await expect
    .poll(async () => ((await sim.control('GET', '/records')) as Record<string, { port?: string; terminalId?: string }[]>).equipo ?? [])
    .toEqual([expect.objectContaining({ port: printer.port, terminalId: TEST_OTHER_TERMINAL })]);

  await sim.control('POST', `/terminals/${TEST_OTHER_TERMINAL}`, { armFiscalPairing: true });
  await dialog.getByRole('button', { name: 'Verificar y vincular' }).click();
  await expect(page.getByText(`Impresora fiscal vinculada (serial ${SERIAL}).`)).toBeVisible();
  await expect(dialog.getByText(`Impresora vinculada a esta caja · serial ${SERIAL}`)).toBeVisible();
  expect(await sim.control('POST', `/terminals/${TEST_OTHER_TERMINAL}`, {})).toMatchObject({
    fiscalPrinterSerial: SERIAL, fiscalPairingArmedAt: null,
  });

  await dialog.getByRole('button', { name: 'Leer Reporte X (totales del día)' }).click();
  await expect(dialog.getByText(`Reporte X · Máquina ${SERIAL}`)).toBeVisible();
  await expect(dialog.getByText(`Reporte X · Máquina ${SERIAL}`)).toBeInViewport();
  await shot(page, 'impresora-fiscal-reporte-x-1280x800');

  // "Reimprimir factura" on the port just saved.
  await page.goto(`${host.origin}/__prueba/reimprimir?token=${host.token}`);
  const reprint = page.getByRole('dialog', { name: 'Reimprimir factura' });
  await reprint.getByLabel('N° de factura a reimprimir').fill('123');
  await reprint.getByRole('button', { name: 'Reimprimir' }).click();
  await expect(page.getByText('Factura 123 reimpresa (sale marcada COPIA). Impresora conectada.')).toBeVisible();
  await expect(page.getByText('Diálogo cerrado')).toBeVisible();
  expect((await printer.state()).commands_received.at(-1)).toBe('RS00001230000123');
});

test('on a till screen of 1280x800, a failure in "Impresora fiscal" shows in view, under the action that failed', async ({ fiscalTill, page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  const dialog = await openFromDeviceSetUp(fiscalTill, page);
  await dialog.getByLabel('Puerto de la impresora fiscal').fill(MISSING_PORT);

  await dialog.getByRole('button', { name: 'Leer Reporte X (totales del día)' }).click();
  const failure = dialog.getByRole('alert').filter({ hasText: `(Detalle técnico: ${MISSING_PORT}, ` });
  await expect(failure).toHaveText(/^La impresora fiscal no responde\. Revise que esté encendida/);
  await expect(failure).toBeInViewport();
  await expect(dialog.getByRole('button', { name: 'Leer Reporte X (totales del día)' })).toBeInViewport();
  await shot(page, 'impresora-fiscal-error-1280x800');

  // The next action clears it.
  await dialog.getByLabel('Puerto de la impresora fiscal').fill(fiscalTill.printer.port);
  await dialog.getByRole('button', { name: 'Leer Reporte X (totales del día)' }).click();
  await expect(dialog.getByText(`Reporte X · Máquina ${SERIAL}`)).toBeVisible();
  await expect(failure).toHaveCount(0);
});
