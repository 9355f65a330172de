// A sale and its return in the till's own window: the sale invoiced on the simulated
// fiscal printer, then "#<its number>" in the search box, the supervisor's PIN, one unit,
// "Confirmar Devolución" and the reason. The printer prints one credit note and the back
// end receives the return once, over that invoice.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { pressKeys, scanAsScanner, seeFocused, signInToSell, typeAsPerson } from './keys';
import { OUTCOME_MS, buttonIn, dialogGone, field, findAll, press, reads, seeDialog, seeText, seeTextStartingWith, withScreenshot } from './till';
import { GAUZE_BARCODE, oneProductSeed, startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';
import { RETURNS_SUPERVISOR, SUPERVISOR_PIN } from '../fixtures/return-sales';

const SEARCH_BOX = 'Omnibar (F4) — Venta Activa';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  const seed = oneProductSeed();
  seed.users.push(RETURNS_SUPERVISOR);
  setUp = await startTillWithPrinter({ readyToSell: true, seed });
});
after(() => stopTill(till, setUp));

const searchBox = () => field(till!, SEARCH_BOX);
const clickOn = async (xpath: string, what: string) =>
  (await till!.wait(until.elementLocated(By.xpath(xpath)), OUTCOME_MS, `no ${what}`)).click();

test('a sale invoiced on the printer, then its return: one credit note printed and the return posted once', { timeout: 600_000 }, () => withScreenshot('return', () => till, async () => {
  const { printer, sim } = setUp;
  till = await setUp.driver.open();
  await signInToSell(till);

  // The sale: the customer, one unit of gauze, paid in bolivars, invoiced.
  await typeAsPerson(till, 'V12345678', Key.ENTER);
  await seeText(till, 'José Pérez');
  await scanAsScanner(till, GAUZE_BARCODE);
  const scanned = await seeDialog(till, 'Producto escaneado');
  await seeFocused(till, buttonIn(scanned, 'Agregar al carrito'), '"Agregar al carrito"');
  await pressKeys(till, Key.ENTER);
  await dialogGone(till, 'Producto escaneado');
  await reads(till, 'total-bs', 'Bs. 580,00');
  await pressKeys(till, Key.ARROW_DOWN);
  await till.wait(async () => !(await till!.executeScript<boolean>('return document.activeElement === arguments[0];', await searchBox())),
    OUTCOME_MS, 'the search box kept the focus after ↓');
  await pressKeys(till, '1');
  const amount = () => field(till!, 'Monto en Bs');
  await seeFocused(till, amount, '"Monto en Bs"');
  await till.wait(async () => /^580([.,]00)?$/.test(await till!.executeScript<string>('return arguments[0].value;', await amount())), OUTCOME_MS, 'the amount was not ready');
  await pressKeys(till, Key.ENTER);
  await seeText(till, 'Saldo Restante');
  await pressKeys(till, Key.F2);
  const choice = await seeDialog(till, 'Documento');
  await seeFocused(till, buttonIn(choice, 'Factura'), '"Factura"');
  await pressKeys(till, Key.ENTER);
  await seeTextStartingWith(till, 'Procesado correctamente');
  const invoice = (await printer.state()).last_invoice;
  await press(till, 'Continuar');
  await seeText(till, 'El carrito está vacío');
  const sales = () => sim.requests().then((all) => all.filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets'));
  await till.wait(async () => (await sales()).length === 1, OUTCOME_MS, 'the sale never reached the back end');
  const records = (await sim.control('GET', '/records')) as Record<string, Record<string, unknown>[]>;
  const ticket = String(records.sales?.[0]?.ticketNumber ?? '');
  const number = String(Number(/(\d+)$/.exec(ticket)?.[1] ?? 'NaN'));
  assert.notEqual(number, 'NaN', `the sale's number: ${ticket}`);

  // Its return: "#n", the supervisor's PIN, one unit back on the shelf.
  const creditBefore = (await printer.state()).last_credit_note;
  await (await searchBox()).click();
  await typeAsPerson(till, `#${number}`);
  await seeText(till, `Iniciar Devolución para Factura #${number}`);
  await pressKeys(till, Key.ENTER);
  await (await till.wait(until.elementLocated(By.css('input[aria-label="PIN"]')), OUTCOME_MS, 'no PIN field')).sendKeys(SUPERVISOR_PIN);
  await press(till, 'Autorizar');
  const toasts = () => till!.executeScript<string>("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent).join(' | ');");
  const seen = new Set<string>();
  await till.wait(async () => {
    const now = await toasts();
    if (now) seen.add(now);
    return (await findAll(till!, By.xpath("//*[starts-with(normalize-space(), 'MODO DEVOLUCIÓN ACTIVO — TICKET #')]"))).length > 0;
  }, OUTCOME_MS, 'no return banner').catch((e: Error) => assert.fail(`${e.message}; toasts: ${[...seen].join(' / ')}`));
  await clickOn("//button[@aria-label='Sumar una unidad']", '"Sumar una unidad"');
  // A toast may lie over the method's button: the click goes to the button itself.
  const cash = await till.wait(until.elementLocated(By.xpath("//button[normalize-space()='Efectivo (Bs)']")), OUTCOME_MS, 'no refund in bolivar cash');
  await till.executeScript('arguments[0].click();', cash);
  await seeFocused(till, amount, '"Monto en Bs"');
  await pressKeys(till, Key.ENTER);
  await press(till, 'Confirmar Devolución');
  const reason = await seeDialog(till, 'Motivo de la devolución');
  await reason.findElement(By.xpath(".//label[.//*[normalize-space()='Sí, vuelve al anaquel'] or normalize-space()='Sí, vuelve al anaquel']")).click();
  await buttonIn(reason, 'Confirmar devolución')().then((b) => b.click());

  await seeDialog(till, 'Devolución procesada');
  await till.wait(async () => (await printer.state()).last_credit_note === creditBefore + 1, OUTCOME_MS, 'no credit note printed');
  await seeText(till, `Nota de crédito N° ${creditBefore + 1}`);
  await seeText(till, `Afecta la factura N° ${invoice}`);
  const returns = (await sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/returns');
  assert.equal(returns.length, 1);
  await press(till, 'Listo');
  await dialogGone(till, 'Devolución procesada');
  assert.equal((await findAll(till, By.xpath("//*[normalize-space()='MODO DEVOLUCIÓN ACTIVO — TICKET #" + number + "']"))).length, 0);
  assert.equal((await printer.state()).last_credit_note, creditBefore + 1);
}));
