// The till's shift from its own window: a fresh till pairs, a cashier signs in and the
// dashboard asks to open the till; «Abrir sesión» opens the shift on the back end and
// the sales screen takes its place.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Key, type WebDriver } from 'selenium-webdriver';
import { DEMO_PAIRING_CODE, demoData } from '../../simulators/backend/demo-data';
import { startTestBackend, type TestBackend } from '../../simulators/backend/testing';
import { OUTCOME_MS, WindowDriver, field, press, seeHeading, seeText, withScreenshot } from './till';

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

test('a cashier opens the till from the dashboard and the sales screen follows', () => withScreenshot('shift', () => till, async () => {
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
  await seeText(till, 'CAJA-01 · Farmacia Quorvane Centro');
  await press(till, 'Abrir sesión');
  await seeHeading(till, 'Total a Pagar');

  const opened = async () => (await sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/cash-sessions/open');
  await till.wait(async () => (await opened()).length === 1, OUTCOME_MS, 'the opening never reached the back end');
  assert.equal(((await opened())[0]?.body as { enLinea?: boolean }).enLinea, true);
}));
