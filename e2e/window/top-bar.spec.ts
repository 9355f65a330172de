// The counter's top bar in the till's own window: a till paired as the demo's CAJA-01
// signs its cashier in and the bar names the till and the cashier; the screen that
// fails on purpose, a test-host-only route, does not exist here.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, type WebDriver } from 'selenium-webdriver';
import { demoData } from '../../simulators/backend/demo-data';
import { startTestBackend, type TestBackend } from '../../simulators/backend/testing';
import { OUTCOME_MS, WindowDriver, field, notFoundShown, pathOf, press, seeHeading, withScreenshot } from './till';

let sim: TestBackend;
let driver: WindowDriver;
let till: WebDriver | undefined;

before(async () => {
  sim = await startTestBackend(demoData());
  driver = new WindowDriver(sim.url);
  driver.writeStoreFile('.pairing.dat', {
    apiKey: 'demo-caja-01-clave-de-terminal',
    terminalId: '7a3e0c52-0000-4000-8000-000000000101',
    branchId: '7a3e0c52-0000-4000-8000-000000000001',
    terminalCode: 'CAJA-01',
    pairedAt: '2026-01-05T13:00:00.000Z',
  });
  await driver.start();
});
after(async () => {
  await till?.quit().catch(() => {});
  await driver?.stop();
  await sim?.close();
});

/**
 * Waits until the element with `testId` is shown with `text`; a failure says what it showed
 * last. Read as the page renders it: this engine's WebDriver answers "" for text that
 * may end in an ellipsis, as a chip's label does.
 */
async function reads(testId: string, text: string): Promise<void> {
  let last = '(absent)';
  const shown = async () => {
    const [el] = await till!.findElements(By.css(`[data-testid="${testId}"]`));
    if (el === undefined || !(await el.isDisplayed().catch(() => false))) return false;
    last = await till!.executeScript<string>('return arguments[0].innerText.trim();', el);
    return last === text;
  };
  await till!.wait(shown, OUTCOME_MS).catch(() => assert.fail(`${testId} reads ${JSON.stringify(last)}, not ${JSON.stringify(text)}`));
}

test('the top bar names the till and the cashier; the failing screen of the test host is not a route here', () => withScreenshot('top-bar', () => till, async () => {
  till = await driver.open();
  await seeHeading(till, 'Inicie sesión');
  await (await field(till, 'Usuario')).sendKeys('cajero1');
  await (await field(till, 'Contraseña')).sendKeys('caja1234');
  await press(till, 'Iniciar sesión');
  await till.wait(async () => (await pathOf(till!)) === '/dashboard', OUTCOME_MS, 'the counter did not open');

  await reads('chip-terminal', 'CAJA-01 · Mostrador 1');
  await reads('cajero-en-sesion', 'Ana Lucía Perdomo');

  await till.get('velto://app/dashboard/__prueba/falla');
  await seeHeading(till, 'Página no encontrada');
  assert.equal(await notFoundShown(till), true);
}));
