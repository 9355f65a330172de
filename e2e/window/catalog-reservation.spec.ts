// The catalogue and a reservation in the till's own window: a product picked from the
// catalogue beside the cart, then a reservation of this branch sold from «Reservas en esta
// sucursal» with its 3 units although the stock here is spent, each unit scanned, across a
// reload of the page; the sale posts its reservation.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { pressKeys, scanAsScanner, seeFocused, signInToSell, typeAsPerson } from './keys';
import { OUTCOME_MS, buttonIn, dialogGone, field, findAll, press, reads, seeDialog, seeText, seeTextStartingWith, withScreenshot } from './till';
import { oneProductSeed, startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';

const SEARCH_BOX = 'Omnibar (F4) — Venta Activa';
const THERMOMETER_CODE = '7590000000024';

let setUp: TillWithPrinter;

/** «Reservas en esta sucursal» from the top bar: a button of its own on a wide window, folded into "Más" on a narrow one. */
async function openReservations(t: WebDriver) {
  const direct = await t.findElements(By.xpath("//nav[@aria-label='Menús de la caja']//button[normalize-space()='Reservas']"));
  // The "added" toast may lie over the top bar's right end for a few seconds: the button is clicked through the page.
  if (direct.length > 0) await t.executeScript('arguments[0].click();', direct[0]);
  else {
    await press(t, 'Más');
    const item = (await t.wait(async () => (await t.findElements(By.xpath("//*[@role='menuitem'][contains(normalize-space(), 'Reservas apartadas')]")))[0],
      OUTCOME_MS, 'no "Reservas apartadas" entry'))!;
    await item.click();
  }
  return seeDialog(t, 'Reservas en esta sucursal');
}
let till: WebDriver | undefined;

before(async () => {
  const seed = oneProductSeed();
  const product = (id: string, name: string, priceUsd: number) => ({
    id, sku: id.toUpperCase(), name, activeIngredient: 'Ibuprofeno', presentation: 'Caja', maker: 'Lab Andino', barcodes: [], priceUsd,
    taxType: 'exento' as const, requiresPrescription: false, isControlled: false, isActive: true,
  });
  seed.branches.push({ id: 'b-2', code: 'S2', name: 'Sucursal Este', rif: 'J-2', address: '—', isWithholdingAgent: false, isActive: true });
  seed.products.push(
    product('p-ibu', 'Ibuprofeno 400 mg', 2), { ...product('p-ter', 'Termómetro digital', 8), activeIngredient: '', barcodes: [THERMOMETER_CODE] },
    { ...product('p-lora', 'Loratadina jarabe', 5), activeIngredient: 'Loratadina', requiresPrescription: true },
  );
  seed.lots.push(
    { id: 'l-ibu', productId: 'p-ibu', branchId: TEST_BRANCH, lotNumber: 'I1', expiresOn: '2030-01-31', quantity: 12 },
    { id: 'l-ter', productId: 'p-ter', branchId: 'b-2', lotNumber: 'T1', expiresOn: '2030-01-31', quantity: 3 },
    { id: 'l-lora', productId: 'p-lora', branchId: 'b-2', lotNumber: 'L1', expiresOn: '2030-01-31', quantity: 2 },
  );
  seed.reservations = [{
    id: 'rs-ventana', branchId: TEST_BRANCH, sourceBranchId: 'b-2', productId: 'p-ter', productName: 'Termómetro digital', quantity: 3,
    customerName: 'José Pérez', customerDoc: 'V-12345678', expiresAt: '2030-01-01T15:00:00.000Z',
  }, {
    id: 'rs-receta', branchId: TEST_BRANCH, sourceBranchId: 'b-2', productId: 'p-lora', productName: 'Loratadina jarabe', quantity: 2,
    customerName: 'Luis Mora', customerDoc: 'V-9988776', expiresAt: '2030-01-01T15:00:00.000Z',
  }];
  setUp = await startTillWithPrinter({ readyToSell: true, seed });
});
after(() => stopTill(till, setUp));

test('a product picked from the catalogue, then a reservation sold by scanning its 3 units across a reload: the sale posts its reservation', () => withScreenshot('catalog-reservation', () => till, async () => {
  till = await setUp.driver.open();
  await signInToSell(till);

  // The catalogue follows the search text; a card picks its product.
  await typeAsPerson(till, 'ibupro');
  await seeText(till, 'Catálogo · "ibupro"');
  const cardText = () => till!.executeScript<string>(
    `return document.querySelector('[data-testid="catalogo-tarjeta"][aria-label="Ibuprofeno 400 mg"]')?.innerText ?? '';`);
  await till.wait(async () => (await cardText()).includes('Stock 12'), OUTCOME_MS, 'no catalogue card with its stock chip');
  // The search box's list closes when the box loses the focus; then the card is clear to click.
  await till.executeScript('document.activeElement?.blur();');
  await till.wait(async () => (await till!.findElements(By.css('[role="listbox"][aria-label="Resultados"]'))).length === 0, OUTCOME_MS, 'the search box\'s list stayed');
  const card = await till.findElement(By.css('[data-testid="catalogo-tarjeta"][aria-label="Ibuprofeno 400 mg"]'));
  await card.click();
  await reads(till, 'total-usd', '$2,00');

  // «Reservas en esta sucursal» from the top bar: "Vender" brings the 3 reserved units and the customer.
  const list = await openReservations(till);
  await till.wait(async () => (await list.getText()).includes('3 u. · José Pérez (V-12345678)'), OUTCOME_MS, 'the reservation is not listed');
  await buttonIn(list, 'Vender')().then((b) => b.click());
  await dialogGone(till, 'Reservas en esta sucursal');
  await seeText(till, 'Termómetro digital cargado al carrito para José Pérez. Proceda al cobro.');
  await seeText(till, '0 de 3 · escanee');
  await reads(till, 'total-usd', '$26,00');

  // Its units are scanned although this branch holds none; the reload keeps the line and its reservation.
  await scanAsScanner(till, THERMOMETER_CODE);
  await seeText(till, '1 de 3 · escanee');
  await till.navigate().refresh();
  await seeText(till, '1 de 3 · escanee');
  await seeFocused(till, () => field(till!, SEARCH_BOX), 'the search box');
  await scanAsScanner(till, THERMOMETER_CODE);
  await seeText(till, '2 de 3 · escanee');
  await scanAsScanner(till, THERMOMETER_CODE);
  await seeText(till, '3 de 3 · listo');
  await reads(till, 'total-usd', '$26,00');

  // On the keyboard, as a cashier pays: the search box, ↓ out of it, "1" opens the first method with the amount ready, Enter.
  await (await field(till, SEARCH_BOX)).click();
  await pressKeys(till, Key.ESCAPE);
  await till.wait(async () => (await till!.executeScript<string>('return arguments[0].value;', await field(till!, SEARCH_BOX))) === '', OUTCOME_MS, 'the search box kept its text');
  await pressKeys(till, Key.ARROW_DOWN);
  await pressKeys(till, '1');
  await seeFocused(till, () => field(till!, 'Monto en Bs'), '"Monto en Bs"');
  await pressKeys(till, Key.ENTER);
  await till.wait(async () => (await findAll(till!, By.xpath("//*[@role='dialog']//label[normalize-space()='Monto en Bs']"))).length === 0,
    OUTCOME_MS, 'the payment dialog stayed');
  await pressKeys(till, Key.F2);
  const choice = await seeDialog(till, 'Documento');
  await till.executeScript('arguments[0].click();', await buttonIn(choice, 'Facturar después')());
  await till.wait(async () => (await setUp.sim.requests()).some((r) => r.method === 'POST' && r.path === '/v1/sales/tickets'), OUTCOME_MS, 'the sale did not post');
  const [sale] = (await setUp.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  const body = sale?.body as { reservationId?: string; items?: { productId: string; quantity: number }[] };
  assert.equal(body.reservationId, 'rs-ventana');
  assert.deepEqual(body.items?.map((i) => [i.productId, i.quantity]).sort(), [['p-ibu', 1], ['p-ter', 3]]);
}));

test('a reservation of a prescription product, sold without the prescription: its 2 reserved units make the line', () => withScreenshot('catalog-reservation-rx', () => till, async () => {
  assert.ok(till, 'the first walk left no window');
  // The first walk's sale ends on its ticket: "Continuar" leaves an empty cart.
  await seeTextStartingWith(till, 'Procesado correctamente');
  const next = await till.wait(async () => (await findAll(till!, By.xpath("//*[@role='dialog']//button[normalize-space()='Continuar']")))[0],
    OUTCOME_MS, 'no "Continuar" on the ticket');
  await next!.click();
  await seeText(till, 'El carrito está vacío');
  const list = await openReservations(till);
  await till.wait(async () => (await list.getText()).includes('2 u. · Luis Mora (V-9988776)'), OUTCOME_MS, 'the reservation is not listed');
  const sell = (await list.findElements(By.xpath(".//*[@role='listitem'][contains(., 'Luis Mora')]//button[normalize-space()='Vender']")))[0];
  assert.ok(sell, 'no "Vender" for Luis Mora');
  await sell.click();
  const choice = await seeDialog(till, 'Va bajo récipe');
  await buttonIn(choice, 'Vender sin récipe')().then((b) => b.click());
  await dialogGone(till, 'Va bajo récipe');
  // Nothing of it in stock here: the reserved units alone make the line.
  await reads(till, 'total-usd', '$10,00');
}));
