// A document left half-way, in the till's own window: an invoice begun on the printer that
// was replaced since stays unknown, naming both machines, and a supervisor who read the
// paper records "Salió con el N° 501". Nothing prints; the row is left printed, to register.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL, testSeed } from '../../simulators/backend/testing';
import { seeFocused, typeAsPerson } from './keys';
import { OUTCOME_MS, executeInTill, field, press, reads, seeDialog, seeHeading, seeText, selectInTill, withScreenshot } from './till';
import { PRINTER_SERIAL, startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';

const REPLACED = 'ZPA1999001';
const SUPERVISOR_PIN = '975310';
const SALE = '8c1f0a2e-0003-4b6a-9d1e-2f3a4b5c6d03';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  const seed = testSeed();
  setUp = await startTillWithPrinter({
    readyToSell: true,
    seed: {
      ...seed,
      users: [...seed.users, {
        id: 'u-sup', username: 'super', email: 'super@prueba.demo', fullName: 'Supervisora de Prueba', password: 'secreta2',
        pin: SUPERVISOR_PIN, role: 'supervisor', permissions: ['cash.adjust'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
      }],
    },
  });
});
after(() => stopTill(till, setUp));

test('an invoice of a replaced printer stays unknown and a supervisor records "Salió con el N° 501"', () => withScreenshot('emission-recovery', () => till, async () => {
  setUp.printer.control('set last_invoice 700');
  till = await setUp.driver.open();
  await seeHeading(till, 'Inicie sesión');
  // The till stopped while the replaced printer, at invoice 500, was printing this sale.
  await executeInTill(till,
    `INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, port, commands_json, status, attempts, counter_before,
       counter_kind, machine_serial, sale_payload_json, created_at, updated_at)
     VALUES (?, ?, 'hka_fiscal', NULL, '[]', 'in_flight', 0, 500, 'invoice', ?, ?, strftime('%Y-%m-%d %H:%M:%f', 'now'), strftime('%Y-%m-%d %H:%M:%f', 'now'))`,
    [SALE, SALE, REPLACED, JSON.stringify({
      clientUuid: SALE, documentNumber: '00000043', terminalId: TEST_TERMINAL, exchangeRateUsdBs: 500, payments: [],
      customer: { doc: 'V-12345678', name: 'José Pérez' }, lines: [{ name: 'Gasa estéril', unitPrice: 1.16, quantity: 1, vatRate: 0.16 }],
    })]);

  await seeFocused(till, () => field(till!, 'Usuario'), '"Usuario"');
  await typeAsPerson(till, 'cajera', Key.TAB);
  await typeAsPerson(till, TEST_CASHIER.password, Key.ENTER);

  const recovery = await seeDialog(till, 'Documentos que quedaron a medias');
  await seeText(till, 'Todavía no se sabe si salieron');
  const named = `La impresora conectada (${PRINTER_SERIAL}) no es la que emitió (${REPLACED}).`;
  await till.wait(async () => (await recovery.getText()).includes(named), OUTCOME_MS, 'the row does not name both printers');

  await press(till, 'Salió con el N° …');
  // The supervisor clicks the field and types what the paper reads, once the counter behind
  // the dialog has settled (the search box takes the focus when it comes to life).
  await reads(till, 'chip-sincronizacion', 'Actualizado', 60_000);
  const number = () => field(till!, 'N° que se lee en el papel o en el Reporte X');
  await (await number()).click();
  await seeFocused(till, number, 'the number field');
  await typeAsPerson(till, '501');
  await till.wait(async () => (await (await number()).getAttribute('value')) === '501', OUTCOME_MS, 'the number field does not read 501');
  await press(till, 'Confirmar con el PIN de un supervisor');
  const pin = await seeDialog(till, 'Autorización requerida');
  await pin.findElement(By.css('input[aria-label="PIN"]')).sendKeys(SUPERVISOR_PIN, Key.ENTER);

  await seeText(till, 'Se imprimió sin quedar registrado');
  const [row] = await selectInTill(till, `SELECT status, document_number, json_extract(sale_payload_json, '$.veredictoDelSupervisor.autorizadoPor') AS por
                                           FROM pending_emissions WHERE client_uuid = '${SALE}'`);
  assert.deepEqual(row, { status: 'orphan', document_number: '501', por: 'u-sup' });
  assert.equal((await setUp.printer.state()).last_invoice, 700);
}));
