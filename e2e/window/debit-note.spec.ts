// A debit note walked in the till's own window: F9 and a supervisor's PIN, the invoice of
// this till found by its ticket number, a charge of Bs 116,00 with 16 % VAT and a reason,
// bolivar cash, "Emitir la nota". The simulated fiscal printer prints one debit note of base
// 100,00 and VAT 16,00 and the back end registers it once.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver, until } from 'selenium-webdriver';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL } from '../../simulators/backend/testing';
import { pressKeys } from './keys';
import { OUTCOME_MS, executeInTill, field, press, seeDialog, seeHeading, seeText, selectInTill, withScreenshot } from './till';
import { oneProductSeed, PRINTER_SERIAL, startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';

const PIN = '975310';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  const seed = oneProductSeed();
  seed.users.push({
    id: 'u-sup', username: 'super', email: 'super@prueba.demo', fullName: 'Supervisora', password: 'secreta2', pin: PIN,
    role: 'supervisor', permissions: ['cash.adjust'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
  });
  setUp = await startTillWithPrinter({ readyToSell: true, seed });
});
after(() => stopTill(till, setUp));

/** The invoice 00000123 this till printed for ticket 45. */
const INVOICED_SALE = JSON.stringify({
  clientUuid: 'v-123', fiscalDocumentNumber: '00000123', fiscalDocumentDate: '2025-03-10', fiscalMachineSerial: PRINTER_SERIAL,
  customer: { documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez' },
  items: [{ productId: 'p-gasa', productName: 'Gasa estéril', unitPriceUsd: 1.16, vatRate: 0.16, discountPercent: 0, quantity: 1 }],
  payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 1.16, amountBs: 580 }],
});

async function choose(label: string, option: string): Promise<void> {
  const box = await till!.wait(
    until.elementLocated(By.xpath(`//label[normalize-space()='${label}']/following-sibling::div//*[@role='combobox']`)), OUTCOME_MS, `no «${label}»`);
  await box.click();
  const item = await till!.wait(until.elementLocated(By.xpath(`//*[@role='option'][normalize-space()='${option}']`)), OUTCOME_MS, `no option «${option}»`);
  await item.click();
}

test('a debit note from F9 in the window: one note on the printer, registered once', () => withScreenshot('debit-note', () => till, async () => {
  till = await setUp.driver.open();
  await seeHeading(till, 'Inicie sesión');
  await (await field(till, 'Usuario')).sendKeys('cajera');
  await (await field(till, 'Contraseña')).sendKeys(TEST_CASHIER.password, Key.ENTER);
  await seeHeading(till, 'Total a Pagar');
  await executeInTill(till,
    `INSERT INTO local_sale_tickets (id, terminal_id, branch_id, cash_session_id, status, type, ticket_number, total_usd, exchange_rate_usd_bs, created_at, payload_json, cached_at, sync_status)
     VALUES ('v-123', ?, ?, 's-antes', 'finalized', 'sale', 45, 1.16, 500, '2025-03-10T15:00:00.000Z', ?, datetime('now'), 'synced')`,
    [TEST_TERMINAL, TEST_BRANCH, INVOICED_SALE]);

  await pressKeys(till, Key.F9);
  await seeDialog(till, 'Autorización requerida');
  const pin = await till.wait(until.elementLocated(By.css('input[aria-label="PIN"]')), OUTCOME_MS, 'no PIN field');
  await pin.sendKeys(PIN);
  await press(till, 'Autorizar');

  await seeDialog(till, 'Nota de débito (cargo sobre factura)');
  await (await field(till, 'N° de factura fiscal (o ticket)')).sendKeys('45', Key.ENTER);
  await seeText(till, 'Factura 00000123 · 10/03/2025 · José Pérez (V-12345678)');
  await (await field(till, 'Concepto del cargo')).sendKeys('Flete');
  await (await field(till, 'Monto (Bs, IVA incl.)')).sendKeys('116,00');
  await choose('Motivo (justificación)', 'Gastos y recargos');
  await seeText(till, 'Recargo adicional por concepto de flete y transporte de mercancía no incluidos en la Factura N° 00000123 de fecha 10/03/2025.');

  await press(till, 'Efectivo (Bs)');
  const amount = await field(till, 'Monto en Bs');
  await till.wait(async () => /^116([.,]00)?$/.test(await till!.executeScript<string>('return arguments[0].value;', amount)), OUTCOME_MS, 'the amount was not ready');
  await press(till, 'Agregar');
  await press(till, 'Emitir la nota');

  await seeDialog(till, 'Nota de débito emitida');
  await seeText(till, 'Nota de débito N° 1');
  const state = await setUp.printer.state();
  assert.equal(state.last_debit_note, 1);
  assert.deepEqual([state.debit.general_base, state.debit.general_tax], [10000, 1600]);
  const notes = ((await setUp.sim.control('GET', '/records')) as { debitNotes?: { clientUuid: string }[] }).debitNotes ?? [];
  assert.deepEqual(notes.map((n) => n.clientUuid), [`debit-pos:${PRINTER_SERIAL}:1`]);
  assert.deepEqual(await selectInTill(till, 'SELECT kind, sync_status FROM pending_note_registrations'), [{ kind: 'debit_pos', sync_status: 'synced' }]);
  await press(till, 'Listo');
}));
