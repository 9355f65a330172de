// A sale parked and brought back in the till's own window, on the keyboard: F8 parks it
// under the customer without asking, Shift+F8 lists it and Enter recovers it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Key, type WebDriver } from 'selenium-webdriver';
import { pressKeys, scanAsScanner, seeFocused, signInToSell, typeAsPerson } from './keys';
import { OUTCOME_MS, buttonIn, dialogGone, field, seeDialog, seeText, selectInTill, reads, withScreenshot } from './till';
import { GAUZE_BARCODE, startOneProductTill, stopTill, type TillWithPrinter } from './till-with-printer';


let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  setUp = await startOneProductTill();
});
after(() => stopTill(till, setUp));

test('F8 parks the sale under the customer; Shift+F8 and Enter bring it back', () => withScreenshot('parking', () => till, async () => {
  till = await setUp.driver.open();
  await signInToSell(till);
  await typeAsPerson(till, 'V12345678', Key.ENTER);
  await seeText(till, 'José Pérez');
  await scanAsScanner(till, GAUZE_BARCODE);
  const scanned = await seeDialog(till, 'Producto escaneado');
  await seeFocused(till, buttonIn(scanned, 'Agregar al carrito'), '"Agregar al carrito"');
  await pressKeys(till, Key.ENTER);
  await dialogGone(till, 'Producto escaneado');
  await reads(till, 'total-usd', '$1,16');

  await pressKeys(till, Key.F8);
  await seeText(till, 'Venta parqueada: V-12345678');
  await seeText(till, 'El carrito está vacío');
  await till.wait(async () => (await selectInTill(till!, 'SELECT doc_ref FROM local_suspended_tickets')).length === 1, OUTCOME_MS, 'the parked sale was not stored');
  assert.deepEqual(await selectInTill(till, 'SELECT doc_ref FROM local_suspended_tickets'), [{ doc_ref: 'V-12345678' }]);

  await till.actions({ async: true }).keyDown(Key.SHIFT).keyDown(Key.F8).keyUp(Key.F8).keyUp(Key.SHIFT).perform();
  await seeDialog(till, 'Ventas parqueadas');
  await seeFocused(till, () => field(till!, 'Buscar por cédula o referencia'), 'the list\'s search');
  await pressKeys(till, Key.ENTER);
  await dialogGone(till, 'Ventas parqueadas');
  await seeText(till, 'Venta recuperada.');
  await seeText(till, 'Gasa estéril');
  await reads(till, 'total-usd', '$1,16');
  await till.wait(async () => (await selectInTill(till!, 'SELECT doc_ref FROM local_suspended_tickets')).length === 0, OUTCOME_MS, 'the recovered sale stayed stored');
}));
