// One whole sale in the till's own window, on the keyboard alone: sign-in, the customer's
// document in the search box, a scan and Enter, ↓ and a method's digit with the amount
// ready, F2 and Enter on the first document, Enter on "Continuar". The simulated fiscal
// printer prints the invoice and the back-end simulator receives the sale once.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { TEST_CASHIER } from '../../simulators/backend/testing';
import { focusedName, pressKeys, scanAsScanner, seeFocused, shootPage, typeAsPerson, WINDOW_SIZES } from './keys';
import { OUTCOME_MS, buttonIn, dialogGone, field, findAll, reads as readsIn, seeDialog, seeHeading, seeText, seeTextStartingWith, withScreenshot } from './till';
import { GAUZE_BARCODE, startOneProductTill, stopTill, type TillWithPrinter } from './till-with-printer';

const SEARCH_BOX = 'Omnibar (F4) — Venta Activa';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  setUp = await startOneProductTill();
});
after(() => stopTill(till, setUp));

const dialog = (title: string) => seeDialog(till!, title);
const searchBox = () => field(till!, SEARCH_BOX);
const reads = (testId: string, text: string, waitMs?: number) => readsIn(till!, testId, text, waitMs);

async function shootAtBothSizes(name: string): Promise<void> {
  for (const size of WINDOW_SIZES) await shootPage(till!, name, size);
}

test('a whole sale on the keyboard: the printer prints its invoice and the back end receives it once', () => withScreenshot('sale', () => till, async () => {
  const printedBefore = (await setUp.printer.state()).last_invoice;
  till = await setUp.driver.open();

  // 1. Sign-in opens with the focus in "Usuario".
  await seeHeading(till, 'Inicie sesión');
  await seeFocused(till, () => field(till!, 'Usuario'), '"Usuario"');
  await typeAsPerson(till, 'cajera', Key.TAB);
  await typeAsPerson(till, TEST_CASHIER.password, Key.ENTER);

  // 2. The sales screen gives the search box the focus; a document and Enter attach the customer.
  await seeHeading(till, 'Total a Pagar');
  await seeFocused(till, searchBox, 'the search box');
  await reads('chip-sincronizacion', 'Actualizado', 60_000);
  await seeFocused(till, searchBox, 'the search box');
  await typeAsPerson(till, 'V12345678', Key.ENTER);
  await seeText(till, 'José Pérez');

  // 3. A scan opens "Producto escaneado" with its button ready; Enter adds the product.
  await scanAsScanner(till, GAUZE_BARCODE);
  const scanned = await dialog('Producto escaneado');
  await seeFocused(till, buttonIn(scanned, 'Agregar al carrito'), '"Agregar al carrito"');
  await pressKeys(till, Key.ENTER);
  await dialogGone(till, 'Producto escaneado');
  await seeText(till, 'Gasa estéril');
  await reads('total-bs', 'Bs. 580,00');
  await reads('total-usd', '$1,16');

  // 4. ↓ leaves the search box; "1" opens the first method with the amount ready; Enter adds it.
  await pressKeys(till, Key.ARROW_DOWN);
  await till.wait(async () => !(await till!.executeScript<boolean>('return document.activeElement === arguments[0];', await searchBox())),
    OUTCOME_MS, 'the search box kept the focus after ↓');
  await pressKeys(till, '1');
  const amount = () => field(till!, 'Monto en Bs');
  await seeFocused(till, amount, '"Monto en Bs"');
  const shown = async () => till!.executeScript<string>('return arguments[0].value;', await amount());
  await till.wait(async () => /^580([.,]00)?$/.test(await shown()), OUTCOME_MS, 'the amount was not ready');
  await pressKeys(till, Key.ENTER);
  await till.wait(async () => (await findAll(till!, By.xpath("//*[@role='dialog']//label[normalize-space()='Monto en Bs']"))).length === 0,
    OUTCOME_MS, 'the payment dialog stayed');
  await seeText(till, 'Saldo Restante');
  await shootAtBothSizes('venta-con-carrito');

  // 5. F2 opens "Documento" on the first method's button; Enter emits it; Enter on "Continuar" closes the ticket.
  await pressKeys(till, Key.F2);
  const choice = await dialog('Documento');
  await seeFocused(till, buttonIn(choice, 'Factura'), '"Factura"').catch(async (e: Error) => assert.fail(`${e.message}; the focus is on ${await focusedName(till!)}`));
  await pressKeys(till, Key.ENTER);
  await seeTextStartingWith(till, 'Procesado correctamente');
  const printedAfter = (await setUp.printer.state()).last_invoice;
  assert.equal(printedAfter, printedBefore + 1);
  await seeText(till, `Factura fiscal Nº ${printedAfter}`);
  await seeText(till, 'Total cobrado');
  await shootAtBothSizes('ticket-terminado');

  const ticket = await till.findElement(By.xpath("//*[@role='dialog'][.//*[normalize-space()='Total cobrado']]"));
  await seeFocused(till, buttonIn(ticket, 'Continuar'), '"Continuar"');
  await pressKeys(till, Key.ENTER);
  await till.wait(async () => (await findAll(till!, By.xpath("//*[@role='dialog'][.//*[normalize-space()='Total cobrado']]"))).length === 0,
    OUTCOME_MS, 'the ticket stayed');
  await seeText(till, 'El carrito está vacío');
  await seeFocused(till, searchBox, 'the search box');

  const posts = (await setUp.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  assert.equal(posts.length, 1);
  const body = posts[0]?.body as { items?: { productId: string; quantity: number }[]; payments?: { paymentMethod: string; amountBs: number }[]; emittedDocuments?: { documentNumber: string }[] };
  assert.deepEqual(body.items?.map((i) => [i.productId, i.quantity]), [['p-gasa', 1]]);
  assert.deepEqual(body.payments?.map((p) => [p.paymentMethod, p.amountBs]), [['EFECTIVO_BS', 580]]);
  assert.deepEqual(body.emittedDocuments?.map((d) => d.documentNumber), [String(printedAfter)]);
}));
