// One sale paid by a mobile payment the bank validated, in the till's own window: the
// payment entry of "Pago móvil" shows the validation form, the simulated bank confirms the
// payment, and the sale reaches the back end carrying the validation's id.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL, TEST_TERMINAL_KEY, startTestBackend, type TestBackend } from '../../simulators/backend/testing';
import { BANK_SERVICES, BARCODE, bankCounterSeed } from '../fixtures/bank-counter';
import { SimulatedFiscalPrinter } from '../fixtures/fiscal-printer-sim';
import { pressKeys, scanAsScanner, typeAsPerson } from './keys';
import { OUTCOME_MS, REPO_ROOT, WindowDriver, field, findAll, press, seeHeading, seeText, seeTextStartingWith, withScreenshot } from './till';

const SERIAL = 'ZPA2000343'; // the simulated printer's own

let sim: TestBackend;
let printer: SimulatedFiscalPrinter;
let driver: WindowDriver;
let till: WebDriver | undefined;

before(async () => {
  sim = await startTestBackend(bankCounterSeed());
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL, paymentServices: BANK_SERVICES } });
  await sim.control('POST', '/records/cashSessions', {
    id: 'cs-ventana-pm', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  await sim.control('POST', '/bank/pagos', { referencia: '004512345678', banco: '0102', montoBs: 580, tipo: 'pago_movil', telefono: '04141234567' });
  printer = await SimulatedFiscalPrinter.start(join(REPO_ROOT, process.env.VELTO_WINDOW_BUILD ?? 'build/test', 'simulators/bin'));
  driver = new WindowDriver(sim.url, printer.hostEnv);
  driver.writeStoreFile('.pairing.dat', {
    apiKey: TEST_TERMINAL_KEY, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T1', pairedAt: '2026-01-05T13:00:00.000Z',
  });
  driver.writeStoreFile('.fiscal.dat', { enabled: true, port: printer.port, pairedFiscalSerial: SERIAL });
  await driver.start();
});
after(async () => {
  await till?.quit().catch(() => {});
  await driver?.stop();
  await printer?.stop();
  await sim?.close();
});

async function typeInto(label: string, text: string): Promise<void> {
  const input = await field(till!, label);
  await input.click();
  await input.sendKeys(text);
}

test('a sale paid by a mobile payment the bank validated: the sale carries the validation', () => withScreenshot('pago-movil-validado', () => till, async () => {
  till = await driver.open();
  await seeHeading(till, 'Inicie sesión');
  await typeAsPerson(till, 'cajera', Key.TAB);
  await typeAsPerson(till, TEST_CASHIER.password, Key.ENTER);
  await seeHeading(till, 'Total a Pagar');
  await till.wait(async () => (await findAll(till!, By.xpath("//*[@data-testid='chip-sincronizacion'][normalize-space()='Actualizado']"))).length > 0,
    60_000, 'the reference data never finished downloading');
  await (await field(till, 'Omnibar (F4) — Venta Activa')).click();
  await typeAsPerson(till, 'V12345678', Key.ENTER);
  await seeText(till, 'José Pérez');
  await scanAsScanner(till, BARCODE);
  await press(till, 'Agregar al carrito');
  await seeText(till, 'Gasa estéril');

  // "2", the second method: the mobile payment's entry opens on the bank validation.
  await pressKeys(till, Key.ARROW_DOWN);
  await pressKeys(till, '2');
  await seeHeading(till, 'Validar pago móvil');
  await seeText(till, 'Conectado');
  await typeInto('Referencia', '12345678');
  await typeInto('Teléfono de quien pagó', '04141234567');
  await till.wait(async () => /^580(\.00)?$/.test(await till!.executeScript<string>('return arguments[0].value;', await field(till!, 'Monto en Bs'))),
    OUTCOME_MS, 'the amount owed was not ready');
  await press(till, 'Validar con SiTef y agregar');
  await seeText(till, 'Pago confirmado por el banco: Bs. 580,00, ref. 12345678.');

  await pressKeys(till, Key.F2);
  await press(till, 'Factura');
  await seeTextStartingWith(till, 'Procesado correctamente');

  const records = (await sim.control('GET', '/records')) as { paymentValidations: { id: string; ok: boolean }[] };
  const validation = records.paymentValidations.find((v) => v.ok);
  assert.ok(validation, 'the bank validated no payment');
  const posts = (await sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  assert.equal(posts.length, 1);
  const body = posts[0]?.body as { payments?: { paymentMethod: string; amountBs: number; paymentValidationId?: string }[] };
  assert.deepEqual(body.payments?.map((p) => [p.paymentMethod, p.amountBs, p.paymentValidationId]), [['PAGO_MOVIL', 580, validation.id]]);
}));
