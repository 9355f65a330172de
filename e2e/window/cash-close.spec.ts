// The till close from its own window: a cashier opens the demo till, then «Cerrar caja» in
// the top bar's Caja menu, confirms the count, a supervisor's PIN authorises it, the back
// end keeps the close and the dashboard asks to open the till again.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { DEMO_PAIRING_CODE, demoData } from '../../simulators/backend/demo-data';
import { startTestBackend, type TestBackend } from '../../simulators/backend/testing';
import { OUTCOME_MS, WindowDriver, field, press, seeDialog, seeHeading, seeText, withScreenshot } from './till';

let sim: TestBackend;
let driver: WindowDriver;
let till: WebDriver | undefined;

before(async () => {
  sim = await startTestBackend(demoData());
  driver = new WindowDriver(sim.url);
  await driver.start();
});
after(async () => {
  await till?.quit().catch(() => {});
  await driver?.stop();
  await sim?.close();
});

async function clickMenuItem(till: WebDriver, text: string): Promise<void> {
  const item = await till.wait(until.elementLocated(By.xpath(`//*[@role='menuitem'][contains(normalize-space(), '${text}')]`)), OUTCOME_MS, `no menu item "${text}"`);
  await item.click();
}

test('a cashier closes the till: the count, the supervisor\'s PIN, the close on the back end', () => withScreenshot('cash-close', () => till, async () => {
  till = await driver.open();
  await seeHeading(till, 'Emparejar este equipo');
  await (await field(till, 'Código de emparejamiento')).sendKeys(DEMO_PAIRING_CODE, Key.ENTER);
  await seeHeading(till, 'Equipo emparejado');
  await press(till, 'Terminar e iniciar la caja');
  await seeHeading(till, 'Inicie sesión');
  await (await field(till, 'Usuario')).sendKeys('cajero1');
  await (await field(till, 'Contraseña')).sendKeys('caja1234');
  await press(till, 'Iniciar sesión');
  await seeHeading(till, 'Abrir caja');
  await press(till, 'Abrir sesión');
  await seeHeading(till, 'Total a Pagar');

  await press(till, 'Caja');
  await clickMenuItem(till, 'Cerrar caja');
  await seeDialog(till, 'Cerrar sesión de caja');
  await (await field(till, 'Efectivo bolívares declarado')).sendKeys('0');
  await press(till, 'Confirmar conteo');
  await seeText(till, 'Diferencia por método');
  await press(till, 'Autorizar y cerrar');
  await seeText(till, 'Ingrese el PIN de supervisor para autorizar el cierre de caja.');
  // The PIN field is named by its aria-label only: the dialog's own title says what it is for.
  await (await till.wait(until.elementLocated(By.css('input[aria-label="PIN"]')), OUTCOME_MS, 'no PIN field')).sendKeys('2468');
  await press(till, 'Autorizar');

  await seeHeading(till, 'Abrir caja');
  const closed = async () => ((await sim.control('GET', '/records')) as { cashSessions?: Record<string, unknown>[] }).cashSessions?.filter((s) => s.status === 'closed') ?? [];
  await till.wait(async () => (await closed()).length === 1, OUTCOME_MS, 'the close never reached the back end');
  assert.equal((await closed())[0]?.authorizedByUserId, 'u-super-1');
}));
