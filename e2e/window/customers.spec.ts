// Customers in the till's own window: a customer with allergies attached from the search
// box shows the alerts and, through "VER PERFIL", the profile; then a new document is
// registered with the form and reaches the back end.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { TEST_CASHIER } from '../../simulators/backend/testing';
import { seeFocused, typeAsPerson } from './keys';
import { OUTCOME_MS, field, findAll, press, reads, seeHeading, seeText, withScreenshot } from './till';
import { oneProductSeed, startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';

const SEARCH_BOX = 'Omnibar (F4) — Venta Activa';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  const seed = oneProductSeed();
  seed.customers?.push({
    id: 'c-ana', documentType: 'V', documentNumber: '20456789', fullName: 'Andreína Colmenares', customerType: 'retail', isActive: true,
    allergies: 'Sulfas', clinicalConditions: [{ id: 'cond-1', type: 'allergy', name: 'Penicilina' }],
  });
  setUp = await startTillWithPrinter({ readyToSell: true, seed });
});
after(() => stopTill(till, setUp));

const searchBox = () => field(till!, SEARCH_BOX);

test('a customer attached with alerts and profile, then a new one registered', () => withScreenshot('customers', () => till, async () => {
  till = await setUp.driver.open();
  await seeHeading(till, 'Inicie sesión');
  await seeFocused(till, () => field(till!, 'Usuario'), '"Usuario"');
  await typeAsPerson(till, 'cajera', Key.TAB);
  await typeAsPerson(till, TEST_CASHIER.password, Key.ENTER);
  await seeHeading(till, 'Total a Pagar');
  await reads(till, 'chip-sincronizacion', 'Actualizado', 60_000);
  await seeFocused(till, searchBox, 'the search box');

  // The document as typed finds the till's copy; Enter attaches it and the alerts show.
  await typeAsPerson(till, 'V20456789');
  await seeText(till, 'V-20456789 — Andreína Colmenares');
  await typeAsPerson(till, Key.ENTER);
  await seeText(till, 'Cliente asociado: Andreína Colmenares');
  await seeText(till, 'Alergias: Penicilina, Sulfas');

  // "VER PERFIL" opens the profile, with the alerts and the record.
  await press(till, 'VER PERFIL');
  await seeHeading(till, 'Perfil del cliente');
  await seeText(till, 'Sin récipes vigentes.');
  await seeText(till, 'Alergias: Penicilina · Sulfas');
  // Opening the profile took the toasts away (they covered its close button); their exit ends first.
  await till.wait(async () => (await findAll(till!, By.xpath("//*[normalize-space()='Cliente asociado: Andreína Colmenares']"))).length === 0,
    OUTCOME_MS, 'the attach toast stayed over the profile');
  await press(till, 'cerrar');
  await seeFocused(till, searchBox, 'the search box');

  // A document known nowhere opens the registration; "Registrar" attaches the new customer.
  await typeAsPerson(till, 'V20111222');
  await seeText(till, 'Cliente no encontrado. Registrar: V-20111222');
  await typeAsPerson(till, Key.ENTER);
  await seeHeading(till, 'Registrar cliente');
  await seeFocused(till, () => field(till!, 'Nombre Completo'), '"Nombre Completo"');
  await typeAsPerson(till, 'pedro perez');
  await press(till, 'Registrar');
  await seeText(till, 'Cliente PEDRO PEREZ registrado y asociado al ticket.');
  await seeFocused(till, searchBox, 'the search box');

  const posts = (await setUp.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/customers');
  assert.deepEqual(posts.map((p) => p.body), [{ documentType: 'V', documentNumber: '20111222', fullName: 'PEDRO PEREZ', customerType: 'retail' }]);
}));
