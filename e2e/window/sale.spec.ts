// One whole sale in the till's own window, on the keyboard alone: sign-in, the customer's
// document in the search box, a scan and Enter, ↓ and a method's digit with the amount
// ready, F2 and Enter on the first document, Enter on "Continuar". The simulated fiscal
// printer prints the invoice and the back-end simulator receives the sale once.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver, type WebElement } from 'selenium-webdriver';
import { todayInCaracas } from '../../page/model/caracas-date';
import { fechaRequeridaPara } from '../../page/payments/governing-rate';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL, TEST_TERMINAL_KEY, startTestBackend, testSeed, type TestBackend } from '../../simulators/backend/testing';
import { SimulatedFiscalPrinter } from '../fixtures/fiscal-printer-sim';
import { focusedName, pressKeys, scanAsScanner, seeFocused, shootPage, typeAsPerson, WINDOW_SIZES } from './keys';
import { OUTCOME_MS, REPO_ROOT, WindowDriver, field, seeHeading, seeText, seeTextStartingWith, withScreenshot } from './till';

const BARCODE = '7591234500031';
const SERIAL = 'ZPA2000343'; // the simulated printer's own
const SEARCH_BOX = 'Omnibar (F4) — Venta Activa';

let sim: TestBackend;
let printer: SimulatedFiscalPrinter;
let driver: WindowDriver;
let till: WebDriver | undefined;

before(async () => {
  sim = await startTestBackend(testSeed({
    products: [{
      id: 'p-gasa', sku: 'GASA-1', name: 'Gasa estéril', activeIngredient: '', presentation: 'Sobre', maker: 'Lab', barcodes: [BARCODE],
      priceUsd: 1.16, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
    }],
    lots: [{ id: 'l-1', productId: 'p-gasa', branchId: TEST_BRANCH, lotNumber: 'B1', expiresOn: '2030-01-31', quantity: 40 }],
    rates: [{ rate: 500, effectiveDate: fechaRequeridaPara(todayInCaracas(), new Set()), source: 'BCV' }],
    paymentMethods: [{ id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true }],
    customers: [{ id: 'c-1', documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez', customerType: 'retail', isActive: true }],
  }));
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  await sim.control('POST', '/records/cashSessions', {
    id: 'cs-ventana-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  // The simulators of the build whose window runs (scripts/window-webdriver builds them).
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

/** The dialog shown whose title (its label) reads `title`, or null; looked up in one go, as dialogs come and go. */
async function shownDialog(title: string): Promise<WebElement | null> {
  return till!.executeScript<WebElement | null>(
    `const title = arguments[0];
     for (const d of document.querySelectorAll('[role="dialog"]')) {
       const by = d.getAttribute('aria-labelledby');
       const named = d.getAttribute('aria-label') || (by && document.getElementById(by)?.textContent) || '';
       if (named.trim() === title && d.getClientRects().length > 0) return d;
     }
     return null;`, title).catch(() => null);
}

function dialog(title: string): Promise<WebElement> {
  return till!.wait(() => shownDialog(title), OUTCOME_MS, `dialog "${title}" not shown`) as Promise<WebElement>;
}

async function dialogGone(title: string): Promise<void> {
  await till!.wait(async () => (await shownDialog(title)) === null, OUTCOME_MS, `dialog "${title}" stayed`);
}

/** The button reading `name` inside `within`. */
const buttonIn = (within: WebElement, name: string) => () => within.findElement(By.xpath(`.//button[normalize-space()='${name}']`));
const searchBox = () => field(till!, SEARCH_BOX);

/** Text of the element with `testId`, as the page renders it. */
const textOf = async (testId: string) => {
  const [el] = await till!.findElements(By.css(`[data-testid="${testId}"]`));
  return el ? till!.executeScript<string>('return arguments[0].innerText.trim();', el) : '(absent)';
};

async function reads(testId: string, text: string, waitMs = OUTCOME_MS): Promise<void> {
  await till!.wait(async () => (await textOf(testId)) === text, waitMs)
    .catch(async () => assert.fail(`${testId} reads ${JSON.stringify(await textOf(testId))}, not ${JSON.stringify(text)}`));
}

async function shootAtBothSizes(name: string): Promise<void> {
  for (const size of WINDOW_SIZES) await shootPage(till!, name, size);
}

test('a whole sale on the keyboard: the printer prints its invoice and the back end receives it once', () => withScreenshot('sale', () => till, async () => {
  const printedBefore = (await printer.state()).last_invoice;
  till = await driver.open();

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
  await scanAsScanner(till, BARCODE);
  const scanned = await dialog('Producto escaneado');
  await seeFocused(till, buttonIn(scanned, 'Agregar al carrito'), '"Agregar al carrito"');
  await pressKeys(till, Key.ENTER);
  await dialogGone('Producto escaneado');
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
  await till.wait(async () => (await till!.findElements(By.xpath("//*[@role='dialog']//label[normalize-space()='Monto en Bs']"))).length === 0,
    OUTCOME_MS, 'the payment dialog stayed');
  await seeText(till, 'Saldo Restante');
  await shootAtBothSizes('venta-con-carrito');

  // 5. F2 opens "Documento" on the first method's button; Enter emits it; Enter on "Continuar" closes the ticket.
  await pressKeys(till, Key.F2);
  const choice = await dialog('Documento');
  await seeFocused(till, buttonIn(choice, 'Factura'), '"Factura"').catch(async (e: Error) => assert.fail(`${e.message}; the focus is on ${await focusedName(till!)}`));
  await pressKeys(till, Key.ENTER);
  await seeTextStartingWith(till, 'Procesado correctamente');
  const printedAfter = (await printer.state()).last_invoice;
  assert.equal(printedAfter, printedBefore + 1);
  await seeText(till, `Factura fiscal Nº ${printedAfter}`);
  await seeText(till, 'Total cobrado');
  await shootAtBothSizes('ticket-terminado');

  const ticket = await till.findElement(By.xpath("//*[@role='dialog'][.//*[normalize-space()='Total cobrado']]"));
  await seeFocused(till, buttonIn(ticket, 'Continuar'), '"Continuar"');
  await pressKeys(till, Key.ENTER);
  await till.wait(async () => (await till!.findElements(By.xpath("//*[@role='dialog'][.//*[normalize-space()='Total cobrado']]"))).length === 0,
    OUTCOME_MS, 'the ticket stayed');
  await seeText(till, 'El carrito está vacío');
  await seeFocused(till, searchBox, 'the search box');

  const posts = (await sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  assert.equal(posts.length, 1);
  const body = posts[0]?.body as { items?: { productId: string; quantity: number }[]; payments?: { paymentMethod: string; amountBs: number }[]; emittedDocuments?: { documentNumber: string }[] };
  assert.deepEqual(body.items?.map((i) => [i.productId, i.quantity]), [['p-gasa', 1]]);
  assert.deepEqual(body.payments?.map((p) => [p.paymentMethod, p.amountBs]), [['EFECTIVO_BS', 580]]);
  assert.deepEqual(body.emittedDocuments?.map((d) => d.documentNumber), [String(printedAfter)]);
}));
