// What a cashier prints after the sale, in the till's own window with the simulated fiscal
// printer bound: a sale the server holds without its fiscal document, invoiced from
// «Documentos → Ventas por facturar» (one invoice on the printer, its number at the back
// end once); and the office's credit note, printed from «Fiscal → Notas fiscales
// pendientes» (one note on the printer, emitted at the back end).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, type WebDriver, type WebElement, until } from 'selenium-webdriver';
import { TEST_BRANCH, TEST_TERMINAL, tillRequest } from '../../simulators/backend/testing';
import { signInToSell } from './keys';
import { OUTCOME_MS, findAll, seeText, withScreenshot } from './till';
import { openFromMenu, PRINTER_SERIAL, startOneProductTill, stopTill, type TillWithPrinter } from './till-with-printer';

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  setUp = await startOneProductTill();
  till = await setUp.driver.open();
  await signInToSell(till);
});
after(() => stopTill(till, setUp));

type Records = { saleDocuments?: Record<string, unknown>[]; fiscalNotes?: Record<string, unknown>[]; emittedNotes?: Record<string, unknown>[] };
const records = async () => (await setUp.sim.control('GET', '/records')) as Records;

/** The enabled button `name` of the row (a group, or an element by test id) `xpath` finds in `dialog`, pressed. */
async function pressInRow(dialog: WebElement, xpath: string, name: string): Promise<void> {
  const button = await till!.wait(
    async () => (await findAll(dialog, By.xpath(`${xpath}//button[normalize-space()='${name}']`)))[0] ?? null, OUTCOME_MS, `no «${name}» in ${xpath}`);
  await till!.wait(until.elementIsEnabled(button!), OUTCOME_MS, `«${name}» stays disabled`);
  await button!.click();
}

/** Waits until nothing `xpath` finds is left in `dialog`. */
async function rowGone(dialog: WebElement, xpath: string): Promise<void> {
  await till!.wait(async () => (await findAll(dialog, By.xpath(xpath))).length === 0, OUTCOME_MS, `${xpath} stayed`);
}

test('«Ventas por facturar»: the server\'s sale without its document is invoiced once and its number registered once', () => withScreenshot('after-sale-invoice', () => till, async () => {
  const posted = await tillRequest(setUp.sim, 'POST', '/v1/sales/tickets', {
    clientUuid: '4b7e2c10-0000-4000-8000-000000000031', provisionalNumber: '1000078', branchId: TEST_BRANCH, terminalId: TEST_TERMINAL,
    cashSessionId: 'cs-ventana-1', exchangeRateUsdBs: 500, totalUsd: 1.16, totalBs: 580,
    items: [{ productId: 'p-gasa', productName: 'Gasa estéril', quantity: 1, unitPriceUsd: 1.16, vatRate: 0.16 }],
    payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 1.16, amountBs: 580 }],
  });
  assert.equal(posted.status, 201);
  const before = (await setUp.printer.state()).last_invoice;

  const dialog = await openFromMenu(till!, 'Documentos', 'Ventas por facturar');
  const sale = ".//*[@role='group'][@aria-label='Venta 1000078']";
  await pressInRow(dialog, sale, 'Facturar');
  await seeText(till!, `Factura N° ${before + 1} emitida`);
  await rowGone(dialog, sale);

  const printer = await setUp.printer.state();
  assert.deepEqual({ last: printer.last_invoice, open: printer.document_open }, { last: before + 1, open: false });
  const documents = (await records()).saleDocuments ?? [];
  assert.deepEqual(documents.map((d) => [d.saleId, d.documentType, d.documentNumber]), [[posted.body.id, 'hka_fiscal', String(before + 1)]]);
  await pressInRow(dialog, '.', 'Cerrar');
}));

test('«Notas fiscales pendientes»: the office\'s credit note for this machine prints once and is emitted at the back end', () => withScreenshot('after-sale-office-note', () => till, async () => {
  await setUp.sim.control('POST', '/fiscal-notes', {
    id: 'nc-oficina', branchId: TEST_BRANCH, type: 'credit', affectedInvoiceNumber: '00000123', affectedInvoiceDate: '2024-03-05',
    affectedMachineSerial: PRINTER_SERIAL, customerRif: 'V-12345678', customerName: 'José Pérez', exchangeRate: 500, reason: 'Devolución',
    lines: [{ name: 'Gasa estéril', unitPriceUsd: 1.16, discount: 0, quantity: 1, vatRate: 0.16 }], fxPaidUsd: 0, bsPaidUsd: 1.16, totalUsd: 1.16,
  });
  const before = (await setUp.printer.state()).last_credit_note;

  const dialog = await openFromMenu(till!, 'Fiscal', 'Notas fiscales pendientes');
  const note = ".//*[@data-testid='nota-nc-oficina']";
  await pressInRow(dialog, note, 'Imprimir');
  await seeText(till!, `Nota de crédito N° ${before + 1} emitida`);
  await rowGone(dialog, note);

  assert.equal((await setUp.printer.state()).last_credit_note, before + 1);
  const { fiscalNotes = [], emittedNotes = [] } = await records();
  assert.deepEqual(fiscalNotes.map((n) => [n.id, n.status, n.documentNumber]), [['nc-oficina', 'emitted', String(before + 1)]]);
  assert.deepEqual(emittedNotes.map((n) => n.noteId), ['nc-oficina']);
  await pressInRow(dialog, '.', 'Cerrar');
}));
