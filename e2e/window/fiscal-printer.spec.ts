// The fiscal printer from the till's own window: a fresh till pairs, opens
// "Impresora fiscal" from the device set-up and tests the connection through the
// companion program's stand-in to the simulated printer on a pseudo-terminal.
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { TEST_PAIRING_CODE } from '../../simulators/backend/testing';
import { OUTCOME_MS, field, press, seeHeading, seeText, withScreenshot } from './till';
import { startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  setUp = await startTillWithPrinter();
});
after(() => stopTill(till, setUp));

test('after pairing, "Impresora fiscal" from the device set-up finds the printer connected', () => withScreenshot('fiscal-printer', () => till, async () => {
  till = await setUp.driver.open();
  await seeHeading(till, 'Emparejar este equipo');
  await (await field(till, 'Código de emparejamiento')).sendKeys(TEST_PAIRING_CODE, Key.ENTER);
  await seeHeading(till, 'Equipo emparejado');

  await till.findElement(By.xpath("//li[@aria-label='Impresora fiscal']//button")).click();
  await seeHeading(till, 'Impresora fiscal');
  const port = await field(till, 'Puerto de la impresora fiscal');
  const shown = () => till!.executeScript<string>('return arguments[0].value;', port);
  // Loaded first (the default, nothing stored yet), so that what is typed stays.
  await till.wait(async () => (await shown()) === 'COM3', OUTCOME_MS, 'the port field never loaded');
  await port.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await till.wait(async () => (await shown()) === '', OUTCOME_MS, 'the port field was not emptied');
  await port.sendKeys(setUp.printer.port);
  await till.wait(async () => (await shown()) === setUp.printer.port, OUTCOME_MS, 'the port typed did not stay');

  await press(till, 'Probar conexión');
  await seeText(till, 'Impresora conectada');
  await seeText(till, 'Puerto abierto: sí');
}));
