// A quote in the till's own window: written for a customer from the top bar and saved as a
// PDF in Downloads, then loaded into the cart, its lines scanned and the sale charged; the
// back end receives the sale with the quote's id and number. Loaded again, it says which
// sale used it and goes in at list price.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { pressKeys, scanAsScanner, seeFocused, signInToSell, typeAsPerson } from './keys';
import {
  OUTCOME_MS, buttonIn, dialogGone, field, findAll, press, seeDialog, seeText, seeTextStartingWith, reads, withScreenshot,
} from './till';
import { GAUZE_BARCODE, startOneProductTill, stopTill, type TillWithPrinter } from './till-with-printer';

const SEARCH_BOX = 'Omnibar (F4) — Venta Activa';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  setUp = await startOneProductTill();
});
after(() => stopTill(till, setUp));

async function loadQuote(t: WebDriver, number: string): Promise<void> {
  await menuEntry(t, 'Documentos', 'Cargar cotización');
  await seeDialog(t, 'Cargar cotización');
  await (await field(t, 'Número de cotización o destinatario')).click();
  await typeAsPerson(t, number);
  const row = await t.wait(async () => (await findAll(t, By.xpath(`//*[@role='dialog']//*[@role='button'][contains(normalize-space(), '${number}')]`)))[0], OUTCOME_MS, 'the quote was not listed');
  await row!.click();
}

async function menuEntry(t: WebDriver, group: string, entry: string): Promise<void> {
  const nav = await t.findElement(By.xpath("//nav[@aria-label='Menús de la caja']"));
  await buttonIn(nav, group)().then((b) => b.click());
  const item = await t.wait(async () => (await findAll(t, By.xpath(`//*[@role='menuitem'][contains(normalize-space(), '${entry}')]`)))[0], OUTCOME_MS, `no "${entry}" in the menu`);
  await item!.click();
}

test('a quote saved as PDF, loaded into the cart, scanned and charged; loaded again it names its sale', () => withScreenshot('quotes', () => till, async () => {
  till = await setUp.driver.open();
  await signInToSell(till);

  // 1. «Nueva cotización»: the customer's document fills the name; the product by name; saved as PDF.
  await menuEntry(till, 'Documentos', 'Nueva cotización');
  const quote = await seeDialog(till, 'Nueva cotización');
  await (await field(till, 'RIF / C.I.')).click();
  await typeAsPerson(till, 'V12345678', Key.TAB);
  await till.wait(async () => (await (await field(till!, 'Dirigido a (nombre)')).getAttribute('value')) === 'José Pérez', OUTCOME_MS, 'the name was not filled');
  await (await field(till, 'Buscar por nombre o código (o escanear)')).click();
  await typeAsPerson(till, 'gasa');
  const product = await till.wait(async () => (await findAll(quote, By.xpath(".//button[contains(normalize-space(), 'Gasa estéril')]")))[0], OUTCOME_MS, 'the product was not found');
  await product!.click();
  const quantity = await field(till, 'Cant.');
  await quantity.click();
  await pressKeys(till, Key.BACK_SPACE);
  await typeAsPerson(till, '2');
  await (await buttonIn(quote, 'Guardar y generar PDF')()).click();
  const saved = await seeTextStartingWith(till, 'Cotización COT-');
  const number = /COT-\S+/.exec(await saved.getText())![0];
  await dialogGone(till, 'Nueva cotización');
  const downloads = join(setUp.driver.folders.home, 'Downloads');
  await till.wait(async () => existsSync(join(downloads, `Cotizacion-${number}.pdf`)), OUTCOME_MS, `no PDF in ${readdirSync(downloads).join(', ')}`);

  // 2. «Cargar cotización»: the product waits for two scans, for the quote's customer.
  await loadQuote(till, number);
  await seeText(till, `Cotización ${number} cargada · 1 producto(s) por escanear.`);
  await seeText(till, '0 de 2 · escanee');
  await seeText(till, 'José Pérez');
  await scanAsScanner(till, GAUZE_BARCODE);
  await scanAsScanner(till, GAUZE_BARCODE);
  await reads(till, 'total-usd', '$2,32');

  // 3. Paid in bolivars and invoiced: the sale carries the quote.
  await (await field(till, SEARCH_BOX)).click();
  await pressKeys(till, Key.ARROW_DOWN);
  await pressKeys(till, '1');
  await seeFocused(till, () => field(till!, 'Monto en Bs'), '"Monto en Bs"');
  await pressKeys(till, Key.ENTER);
  await pressKeys(till, Key.F2);
  const choice = await seeDialog(till, 'Documento');
  await (await buttonIn(choice, 'Factura')()).click();
  await seeTextStartingWith(till, 'Procesado correctamente');
  await till.wait(async () => (await setUp.sim.requests()).some((r) => r.method === 'POST' && r.path === '/v1/sales/tickets'), OUTCOME_MS, 'no sale posted');
  const [sale] = (await setUp.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  const body = sale?.body as { quoteId?: string; quoteNumber?: string };
  assert.equal(body.quoteNumber, number);
  assert.ok(body.quoteId);

  // 4. The same quote again: it was charged once, so it names that sale and goes in at list price.
  await press(till, 'Continuar');
  await seeText(till, 'El carrito está vacío');
  await loadQuote(till, number);
  const used = await seeTextStartingWith(till, 'Esta cotización ya se usó en la venta N.º ');
  assert.match(await used.getText(), /^Esta cotización ya se usó en la venta N\.º \S+: se cobra a precio de lista\.$/);
  await seeText(till, '0 de 2 · escanee');
  await scanAsScanner(till, GAUZE_BARCODE);
  await seeText(till, '1 de 2 · escanee');
  // Two units at list price, the one still to scan included.
  await reads(till, 'total-usd', '$2,32');
}));
