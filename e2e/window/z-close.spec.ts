// The day's Z from the till's own window: the shift of the day closed, one invoice on the
// simulated fiscal printer, a supervisor closes Z 1 from the Fiscal menu; the printer's Z
// counter and the back end's record follow.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver, until } from 'selenium-webdriver';
import { TEST_CASHIER, testSeed, tillRequest } from '../../simulators/backend/testing';
import { OUTCOME_MS, field, press, seeDialog, seeHeading, seeText, withScreenshot } from './till';
import { PRINTER_SERIAL, startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';

const PIN = '2468';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  const seed = testSeed();
  seed.users.push({
    id: 's-1', username: 'super', email: 'super@prueba.demo', fullName: 'Supervisora', password: 'secreta2', pin: PIN,
    role: 'supervisor', permissions: ['cash.adjust'], authorizedBranchIds: [], isActive: true,
  });
  setUp = await startTillWithPrinter({ readyToSell: true, seed });
  // The shift the set-up opened is closed on the back end, as a till close leaves it.
  const closed = await tillRequest(setUp.sim, 'POST', '/v1/cash-sessions/cs-ventana-1/close', { closingDeclaredBs: 0, closingDeclaredUsd: 0 });
  assert.equal(closed.status, 200);
});
after(() => stopTill(till, setUp));

/** One invoice through the window's own bridge, as a sale's document prints. */
async function printOneInvoice(): Promise<void> {
  const answer = await till!.executeAsyncScript<{ ok?: unknown; error?: string }>(
    `const [port, done] = arguments;
     window.__VELTO_IPC__.invoke('hka_emit', { port, commands: ['iR*V12345678', 'iS*JOSE PEREZ', ' 000000250000001000GASA ESTERIL', '101'] })
       .then((ok) => done({ ok }), (error) => done({ error: String(error) }));`,
    setUp.printer.port,
  );
  assert.equal(answer.error, undefined);
  assert.equal((await setUp.printer.state()).invoices_today, 1);
}

test('a supervisor closes Z 1 from the Fiscal menu of the window', () => withScreenshot('z-close', () => till, async () => {
  till = await setUp.driver.open();
  await seeHeading(till, 'Inicie sesión');
  await (await field(till, 'Usuario')).sendKeys('cajera');
  await (await field(till, 'Contraseña')).sendKeys(TEST_CASHIER.password, Key.ENTER);
  await seeHeading(till, 'Abrir caja');
  await printOneInvoice();

  await press(till, 'Fiscal');
  const item = await till.wait(
    async () => (await till!.findElements(By.xpath("//*[@role='menuitem'][.//*[normalize-space()='Cierre fiscal del día (Z)']]")))[0] ?? null,
    OUTCOME_MS, 'no «Cierre fiscal del día (Z)» in the Fiscal menu');
  await item!.click();
  await seeDialog(till, 'Cierre fiscal del día (Z)');
  await seeText(till, 'Se cerrará (Reporte X de hoy)');
  await press(till, 'Cerrar día fiscal (Z)');
  await seeDialog(till, 'Autorización requerida');
  const pin = await till.wait(until.elementLocated(By.css('input[aria-label="PIN"]')), OUTCOME_MS, 'no PIN field');
  await pin.sendKeys(PIN);
  await press(till, 'Autorizar');

  await seeText(till, `Cierre Z N° 1 · Máquina ${PRINTER_SERIAL}`);
  await seeText(till, 'Sincronizado con el servidor.');
  assert.equal((await setUp.printer.state()).z_counter, 1);
  const records = ((await setUp.sim.control('GET', '/records')) as { zReports?: { machineSerial: string; zNumber: number }[] }).zReports ?? [];
  assert.deepEqual(records.map((r) => [r.machineSerial, r.zNumber]), [[PRINTER_SERIAL, 1]]);
}));
