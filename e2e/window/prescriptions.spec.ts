// A controlled drug dispensed in the till's own window: the customer's document, the
// drug asked in the search box, the paper prescription loaded at the counter behind the
// pharmacist's PIN, cash, F2 and the invoice on the simulated fiscal printer. The back
// end receives the prescription with the till's ids and the sale that dispenses it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { TEST_BRANCH, TEST_CASHIER } from '../../simulators/backend/testing';
import { pressKeys, seeFocused, typeAsPerson } from './keys';
import { OUTCOME_MS, buttonIn, dialogGone, field, reads, seeDialog, seeHeading, seeText, seeTextStartingWith, selectInTill, withScreenshot } from './till';
import { oneProductSeed, startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';

const CLONAZEPAM = 'Clonazepam 2 mg tabletas';
const PIN = '2468';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  const seed = oneProductSeed();
  seed.products.push({
    id: 'p-clona', sku: 'CLONA-2', name: CLONAZEPAM, activeIngredient: 'Clonazepam', presentation: 'Caja x 30', maker: 'Lab', barcodes: [],
    priceUsd: 2, taxType: 'exento', requiresPrescription: true, isControlled: true, isActive: true,
  });
  seed.lots.push({ id: 'l-clona', productId: 'p-clona', branchId: TEST_BRANCH, lotNumber: 'C1', expiresOn: '2030-01-31', quantity: 20 });
  seed.users.push({
    id: 's-1', username: 'regente', email: 'regente@prueba.demo', fullName: 'Farmacéutica Regente', password: 'secreta2', pin: PIN,
    role: 'supervisor', permissions: ['prescriptions.manage', 'controlados.dispense'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
  });
  setUp = await startTillWithPrinter({ readyToSell: true, seed });
});
after(() => stopTill(till, setUp));

const searchBox = () => field(till!, 'Omnibar (F4) — Venta Activa');

/** A form field by the start of its label: a required field's label ends in a thin space and an asterisk. */
async function formField(label: string): Promise<WebElement> {
  const labelEl = await till!.wait(until.elementLocated(By.xpath(`//*[@role='dialog']//label[starts-with(normalize-space(), '${label}')]`)),
    OUTCOME_MS, `no field labelled "${label}"`);
  return till!.findElement(By.id((await labelEl.getAttribute('for')) ?? ''));
}

test('a controlled drug dispensed against a prescription loaded at the counter, then invoiced', () => withScreenshot('recipe', () => till, async () => {
  const printedBefore = (await setUp.printer.state()).last_invoice;
  till = await setUp.driver.open();
  await seeHeading(till, 'Inicie sesión');
  await typeAsPerson(till, 'cajera', Key.TAB);
  await typeAsPerson(till, TEST_CASHIER.password, Key.ENTER);
  await seeHeading(till, 'Total a Pagar');
  await reads(till, 'chip-sincronizacion', 'Actualizado', 60_000);
  await seeFocused(till, searchBox, 'the search box');
  await typeAsPerson(till, 'V12345678', Key.ENTER);
  await seeText(till, 'José Pérez');

  // The drug asked in the search box: the customer has no prescription for it.
  await seeFocused(till, searchBox, 'the search box');
  await typeAsPerson(till, 'Clona');
  await seeTextStartingWith(till, CLONAZEPAM);
  await pressKeys(till, Key.ENTER);
  const dialog = await seeDialog(till, 'Producto requiere récipe');
  await seeText(till, `José Pérez no tiene récipes activos con stock pendiente para ${CLONAZEPAM}.`);
  await buttonIn(dialog, 'Cargar récipe nuevo aquí')().then((b) => b.click());

  // The paper prescription: the patient comes from the customer, the rest typed.
  await till.wait(async () => (await (await formField('Nombre del paciente')).getAttribute('value')) === 'José Pérez', OUTCOME_MS, 'the patient was not filled in');
  await (await formField('Nombre del médico')).sendKeys('Ana Pérez');
  await (await formField('MPPS del médico')).sendKeys('12345');
  await (await formField('Número del récipe')).sendKeys('R-300');
  await buttonIn(dialog, 'Crear récipe y dispensar')().then((b) => b.click());
  await seeDialog(till, 'Autorización requerida');
  await typeAsPerson(till, PIN, Key.ENTER);
  await seeText(till, `${CLONAZEPAM} dispensado (récipe Dr. ANA PÉREZ, autorizado por el regente).`);
  await dialogGone(till, 'Producto requiere récipe');
  await reads(till, 'total-bs', 'Bs. 1.000,00');

  // Cash with the amount ready, F2, the invoice.
  await pressKeys(till, Key.ARROW_DOWN);
  await pressKeys(till, '1');
  await seeFocused(till, () => field(till!, 'Monto en Bs'), '"Monto en Bs"');
  await pressKeys(till, Key.ENTER);
  await seeText(till, 'Saldo Restante');
  await pressKeys(till, Key.F2);
  const choice = await seeDialog(till, 'Documento');
  await seeFocused(till, buttonIn(choice, 'Factura'), '"Factura"');
  await pressKeys(till, Key.ENTER);
  await seeTextStartingWith(till, 'Procesado correctamente');
  assert.equal((await setUp.printer.state()).last_invoice, printedBefore + 1);

  const [kept] = await selectInTill(till, "SELECT p.id, i.id AS item_id FROM prescriptions p JOIN prescription_items i ON i.prescription_id = p.id WHERE p.prescription_number = 'R-300'");
  assert.ok(kept, 'the prescription is on the till');
  const posts = (await setUp.sim.requests()).filter((r) => r.method === 'POST');
  const created = posts.find((r) => r.path === '/v1/prescriptions')?.body as { id: string; enLinea: boolean; items: { id: string }[] };
  assert.deepEqual([created.id, created.enLinea, created.items[0]?.id], [kept.id, true, kept.item_id]);
  const sale = posts.find((r) => r.path === '/v1/sales/tickets')?.body as { items: { productId: string; prescriptionItemId?: string; authorizedByUserId?: string }[] };
  assert.deepEqual(sale.items.map((i) => [i.productId, i.prescriptionItemId, i.authorizedByUserId]), [['p-clona', kept.item_id, 's-1']]);
}));
