// A debt paid from the till's own window: the cashier opens the demo till, «Cobrar deuda de
// un cliente» in the Caja menu, finds the customer who owes an invoice of some days ago,
// pays $20.00 of it in bolivar cash; the back end applies it, the drawer's ledger keeps the
// bolivars, and the dialog closes with the balance left. With the simulated fiscal printer
// bound, the exchange difference of such a debt prints its debit note at once.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { DEMO_PAIRING_CODE, demoData } from '../../simulators/backend/demo-data';
import { startTestBackend, type TestBackend } from '../../simulators/backend/testing';
import { TEST_BRANCH } from '../../simulators/backend/testing';
import { signInToSell } from './keys';
import { OUTCOME_MS, WindowDriver, buttonIn, dialogGone, field, press, seeDialog, seeHeading, seeText, selectInTill, withScreenshot } from './till';
import { PRINTER_SERIAL, oneProductSeed, startTillWithPrinter } from './till-with-printer';

let sim: TestBackend;
let driver: WindowDriver;
let till: WebDriver | undefined;

before(async () => {
  sim = await startTestBackend(demoData());
  driver = new WindowDriver(sim.url);
  await driver.start();
});
after(async () => {
  await till?.quit().catch(() => {});
  await driver?.stop();
  await sim?.close();
});

async function clickMenuItem(till: WebDriver, text: string): Promise<void> {
  const item = await till.wait(until.elementLocated(By.xpath(`//*[@role='menuitem'][contains(normalize-space(), '${text}')]`)), OUTCOME_MS, `no menu item "${text}"`);
  await item.click();
}

async function pressIn(till: WebDriver, dialog: WebElementLike, name: string): Promise<void> {
  const button = await till.wait(async () => (await dialog.findElements(By.xpath(`.//button[starts-with(normalize-space(), ${JSON.stringify(name)})]`)))[0] ?? null, OUTCOME_MS, `no button "${name}"`);
  if (!button) throw new Error(`no button "${name}"`);
  await till.wait(until.elementIsEnabled(button), OUTCOME_MS, `button "${name}" stays disabled`);
  await button.click();
}
type WebElementLike = Awaited<ReturnType<typeof seeDialog>>;

/** «Caja → Cobrar deuda de un cliente»: V-20111222 found owing `debt` ("45.00", filled in), `amount` typed instead. */
async function startDebtPayment(till: WebDriver, debt: string, amount: string): Promise<WebElementLike> {
  await press(till, 'Caja');
  await clickMenuItem(till, 'Cobrar deuda de un cliente');
  const dialog = await seeDialog(till, 'Cobrar deuda');
  await (await field(till, 'Cédula o RIF del cliente')).sendKeys('V-20111222');
  await buttonIn(dialog, 'Buscar')().then((b) => b.click());
  await seeText(till, `Deuda actual: $${debt.replace('.', ',')}`);
  const typed = await field(till, 'Monto del abono ($)');
  await till.wait(async () => (await typed.getAttribute('value')) === debt, OUTCOME_MS, 'the whole debt was not filled in');
  await typed.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await till.wait(async () => (await typed.getAttribute('value')) === '', OUTCOME_MS, 'the amount was not cleared');
  await typed.sendKeys(amount);
  await till.wait(async () => (await typed.getAttribute('value')) === amount, OUTCOME_MS, 'the amount was not typed');
  return dialog;
}

test('a cashier takes $20.00 in bolivars on a customer\'s debt: the back end applies it and the drawer keeps it', () => withScreenshot('debt-payment', () => till, async () => {
  till = await driver.open();
  await seeHeading(till, 'Emparejar este equipo');
  await (await field(till, 'Código de emparejamiento')).sendKeys(DEMO_PAIRING_CODE, Key.ENTER);
  await seeHeading(till, 'Equipo emparejado');
  await press(till, 'Terminar e iniciar la caja');
  await seeHeading(till, 'Inicie sesión');
  await (await field(till, 'Usuario')).sendKeys('cajero1');
  await (await field(till, 'Contraseña')).sendKeys('caja1234');
  await press(till, 'Iniciar sesión');
  await seeHeading(till, 'Abrir caja');
  await press(till, 'Abrir sesión');
  await seeHeading(till, 'Total a Pagar');

  const dialog = await startDebtPayment(till, '45.00', '20');
  await seeText(till, 'Carlos Eduardo Marcano');
  await pressIn(till, dialog, 'Efectivo bolívares');
  const bolivars = await field(till, 'Monto en Bs');
  await till.wait(async () => /^2378[.,]43$/.test(await till!.executeScript<string>('return arguments[0].value;', bolivars)), OUTCOME_MS, 'the missing bolivars were not filled in');
  await press(till, 'Agregar');
  await pressIn(till, dialog, 'Registrar abono de Bs 2.378,43');

  await dialogGone(till, 'Cobrar deuda');
  await seeText(till, 'Abono de $20,00 registrado. Saldo restante: $25,00.');
  const payments = ((await sim.control('GET', '/records')) as { receivablePayments?: Record<string, unknown>[] }).receivablePayments ?? [];
  assert.equal(payments.length, 1);
  assert.equal(payments[0]?.amountUsd, 20);
  assert.equal(payments[0]?.amountBs, 2378.43);
  const ledger = await selectInTill(till, "SELECT payment_method, amount_bs FROM cash_ledger WHERE kind = 'receivable_payment'");
  assert.deepEqual(ledger, [{ payment_method: 'EFECTIVO_BS', amount_bs: 2378.43 }]);
}));

test('with the fiscal printer bound, the exchange difference of a debt of three days ago prints its debit note at once', async () => {
  const seed = oneProductSeed();
  const threeDaysAgo = new Date(Date.now() - 4 * 3600_000 - 3 * 86_400_000).toISOString().slice(0, 10);
  seed.customers = [...(seed.customers ?? []), {
    id: 'c-deudor', documentType: 'V', documentNumber: '20111222', fullName: 'Carlos Marcano', customerType: 'frecuente', isActive: true,
    debts: [{ id: 'cxc-1', documentNumber: '00000298', issuedOn: threeDaysAgo, amountUsd: 50, rate: 490, invoiced: true, controlNumber: '00-00000298', machineSerial: PRINTER_SERIAL }],
  }];
  const setUp = await startTillWithPrinter({ readyToSell: true, seed });
  let window: WebDriver | undefined;
  try {
    await withScreenshot('debt-payment-fx-note', () => window, async () => {
      window = await setUp.driver.open();
      await signInToSell(window);
      const dialog = await startDebtPayment(window, '50.00', '10');
      await pressIn(window, dialog, 'Efectivo (Bs)');
      await field(window, 'Monto en Bs');
      await press(window, 'Agregar');
      await pressIn(window, dialog, 'Registrar abono de Bs 5.000,00');

      await seeText(window, 'Diferencial cambiario de Bs 100,00: nota fiscal impresa.');
      await dialogGone(window, 'Cobrar deuda');
      await seeText(window, 'Abono de $10,00 registrado. Saldo restante: $40,00.');
      const printer = await setUp.printer.state();
      assert.deepEqual({ debit: printer.last_debit_note, exempt: printer.debit.exempt }, { debit: 1, exempt: 10_000 });
      const notes = ((await setUp.sim.control('GET', '/records')) as { fiscalNotes?: Record<string, unknown>[] }).fiscalNotes ?? [];
      assert.deepEqual(notes.map((n) => [n.type, n.branchId, n.status, n.documentNumber]), [['debit', TEST_BRANCH, 'emitted', '1']]);
      assert.deepEqual(await selectInTill(window, 'SELECT kind, sync_status FROM pending_note_registrations'), [{ kind: 'mark_emitted', sync_status: 'synced' }]);
    });
  } finally {
    await window?.quit().catch(() => {});
    await setUp.stop();
  }
});
