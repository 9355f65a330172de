// A sale paid with a debit card through the pin pad, in the till's own window: the
// cashier scans a product, chooses «Tarjeta de débito», charges through the simulated
// card agent and issues the invoice. The effects are checked where they land: the
// charge's row in pos.db tied to the sale, one charge in the agent's ledger, the
// voucher on the receipt printer and the invoice on the fiscal printer. A declined
// card adds no payment.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { TEST_CASHIER, TEST_TERMINAL } from '../../simulators/backend/testing';
import { SimulatedCardAgent } from '../fixtures/card-agent-sim';
import { startReceiptPrinterSim, type ReceiptPrinterSim } from '../fixtures/printers';
import { pressKeys, scanAsScanner, typeAsPerson } from './keys';
import {
  OUTCOME_MS, buttonIn, dialogGone, field, findAll, press, reads, seeDialog, seeHeading, seeOneOfHeadings, seeText, seeTextStartingWith, selectInTill, withScreenshot,
} from './till';
import { BOLIVAR_CASH, GAUZE_BARCODE, oneProductSeed, startTillWithPrinter, windowSimulatorsBin, type TillWithPrinter } from './till-with-printer';

const SEARCH_BOX = 'Omnibar (F4) — Venta Activa';
const CHARGE_DIALOG = 'Cobrar con punto de venta';
const DECLINED = 'Fondos insuficientes en la cuenta del cliente.';

let agent: SimulatedCardAgent;
let receipts: ReceiptPrinterSim;
let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  const bin = windowSimulatorsBin();
  agent = await SimulatedCardAgent.start(bin);
  receipts = await startReceiptPrinterSim(bin);
  setUp = await startTillWithPrinter({
    readyToSell: true,
    env: agent.hostEnv,
    // The receipt printer on the network: only the card's voucher goes to it.
    storeFiles: { '.thermal.dat': { enabled: false, mode: 'network', target: receipts.address } },
    seed: oneProductSeed([
      BOLIVAR_CASH,
      { id: 'pm-tdd', code: 'TDD', name: 'Tarjeta de débito', currency: 'VES', appliesIgtf: false, isActive: true },
      { id: 'pm-punto', code: 'PUNTO_PINPAD', name: 'Punto de venta (pinpad)', currency: 'VES', appliesIgtf: false, isActive: true, kind: 'punto_venta', posDriver: 'sitef' },
    ]),
  });
  // This till charges cards through the pin pad.
  await setUp.sim.control('POST', `/terminals/${TEST_TERMINAL}`, {
    devices: { paymentServices: { proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['pinpad'] } },
  });
});
after(async () => {
  await till?.quit().catch(() => {});
  await setUp?.stop();
  await receipts?.stop();
  await agent?.stop();
});

/** Signs in unless the till kept the session, attaches the customer and scans one product: Bs. 580,00 to pay. */
async function cartWithOneProduct(t: WebDriver): Promise<void> {
  if ((await seeOneOfHeadings(t, ['Inicie sesión', 'Total a Pagar'])) === 'Inicie sesión') {
    await (await field(t, 'Usuario')).click();
    await typeAsPerson(t, 'cajera', Key.TAB);
    await typeAsPerson(t, TEST_CASHIER.password, Key.ENTER);
    await seeHeading(t, 'Total a Pagar');
  }
  await reads(t, 'chip-sincronizacion', 'Actualizado', 60_000);
  await (await field(t, SEARCH_BOX)).click();
  await typeAsPerson(t, 'V12345678', Key.ENTER);
  await seeText(t, 'José Pérez');
  await scanAsScanner(t, GAUZE_BARCODE);
  const scanned = await seeDialog(t, 'Producto escaneado');
  await (await buttonIn(scanned, 'Agregar al carrito')()).click();
  await dialogGone(t, 'Producto escaneado');
  await reads(t, 'total-bs', 'Bs. 580,00');
}

/** «Tarjeta de débito» (↓ and its digit, 2), the whole amount through the pin pad, and «Cobrar» for the customer's own card. */
async function chargeDebitCard(t: WebDriver): Promise<void> {
  const searchBox = await field(t, SEARCH_BOX);
  await pressKeys(t, Key.ARROW_DOWN);
  await t.wait(async () => !(await t.executeScript<boolean>('return document.activeElement === arguments[0];', searchBox)),
    OUTCOME_MS, 'the search box kept the focus after ↓');
  await pressKeys(t, '2');
  const amount = await field(t, 'Monto a pasar por el punto de venta');
  await t.wait(async () => /^580([.,]00)?$/.test(await t.executeScript<string>('return arguments[0].value;', amount)), OUTCOME_MS, 'the amount was not ready');
  await press(t, 'Cobrar en el punto de venta');
  const charge = await seeDialog(t, CHARGE_DIALOG);
  await (await buttonIn(charge, 'Cobrar')()).click();
}

const chargeRows = (t: WebDriver) =>
  selectInTill(t, 'SELECT status, outcome, provisional_number, client_uuid, reference, amount_bs, method_code, message FROM terminal_charges ORDER BY created_at, rowid');

test('a sale paid by debit card: one charge on the agent, its row tied to the sale, the voucher and the invoice printed', () => withScreenshot('card-sale', () => till, async () => {
  const printedBefore = (await setUp.printer.state()).last_invoice;
  till = await setUp.driver.open();
  await cartWithOneProduct(till);

  await chargeDebitCard(till);
  await dialogGone(till, CHARGE_DIALOG);
  const [charged] = await agent.ledger();
  assert.ok(charged, 'the agent charged nothing');
  await seeTextStartingWith(till, `Bs. 580,00 | Ref: ${charged.reference}`);

  await pressKeys(till, Key.F2);
  const choice = await seeDialog(till, 'Documento');
  await (await buttonIn(choice, 'Factura')()).click();
  await seeTextStartingWith(till, 'Procesado correctamente');
  const printedAfter = (await setUp.printer.state()).last_invoice;
  assert.equal(printedAfter, printedBefore + 1);
  await seeText(till, `Factura fiscal Nº ${printedAfter}`);

  const posts = (await setUp.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  assert.equal(posts.length, 1);
  const sale = posts[0]?.body as { clientUuid: string; provisionalNumber: string; payments: { paymentMethod: string; amountBs: number; referenceNumber?: string }[] };
  assert.deepEqual(sale.payments.map((p) => [p.paymentMethod, p.amountBs, p.referenceNumber]), [['TDD', 580, charged.reference]]);

  // Exactly one charge, for the sale's number and amount; its row approved and then settled by the sale.
  const ledger = await agent.ledger();
  assert.equal(ledger.length, 1);
  assert.deepEqual([ledger[0]?.invoiceNumber, ledger[0]?.amountBs, ledger[0]?.duplicate], [sale.provisionalNumber, 580, false]);
  const rows = await chargeRows(till);
  assert.deepEqual(rows.map((r) => [r.status, r.outcome, r.provisional_number, r.client_uuid, r.reference, r.amount_bs, r.method_code]),
    [['settled', 'approved', sale.provisionalNumber, sale.clientUuid, charged.reference, 580, 'TDD']]);

  // The agent's voucher went to the receipt printer.
  await till.wait(async () => (await receipts.tcpBytes()).includes(`NRO. OPERACION: ${charged.reference}`), OUTCOME_MS, 'no voucher reached the receipt printer');
  assert.ok((await receipts.tcpBytes()).includes('MONTO Bs: 580,00'));

  const ticket = await till.findElement(By.xpath("//*[@role='dialog'][.//*[normalize-space()='Total cobrado']]"));
  await (await buttonIn(ticket, 'Continuar')()).click();
  await seeText(till, 'El carrito está vacío');
}));

test('a declined card: the bank\'s reason, no payment, nothing charged', () => withScreenshot('card-declined', () => till, async () => {
  await agent.reset();
  await agent.armFault({ name: 'fondos', declined: 'NEGADA 116', codigo: '116', times: 1 });
  till ??= await setUp.driver.open();
  await cartWithOneProduct(till);
  const earlier = (await chargeRows(till)).length;

  await chargeDebitCard(till);
  const charge = await seeDialog(till, CHARGE_DIALOG);
  await till.wait(async () => (await findAll(charge, By.xpath(`.//*[@role='alert'][normalize-space()='${DECLINED}']`))).length > 0,
    OUTCOME_MS, `"${DECLINED}" not shown`);
  await (await buttonIn(charge, 'Cancelar')()).click();
  await dialogGone(till, CHARGE_DIALOG);

  assert.deepEqual(await agent.ledger(), []);
  const rows = (await chargeRows(till)).slice(earlier);
  assert.deepEqual(rows.map((r) => [r.status, r.outcome, r.reference, r.message]), [['failed', 'rejected', null, DECLINED]]);
  // Nothing paid: the whole total is still owed.
  assert.equal((await till.findElements(By.xpath("//*[starts-with(normalize-space(), 'Bs. 580,00 | Ref:')]"))).length, 0);
  await reads(till, 'total-bs', 'Bs. 580,00');
}));
