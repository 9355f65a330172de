// Returns walked to the end in the till's own window, with the back-end simulator, the
// simulated fiscal printer and the receipt printer simulator: a bolivar refund beyond what the
// drawer should hold (warned, still given), a sale that got a receipt returned with a voucher
// of the till's series, store credit with its PDF in Downloads, and a dollar refund whose bill
// the cashier identifies by serial. Each checks where it lands.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key, error, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { startReceiptPrinterSim, type ReceiptPrinterSim } from '../fixtures/printers';
import { SUPERVISOR_PIN, returnsSeed, sold } from '../fixtures/return-sales';
import { pressKeys, signInToSell, typeAsPerson } from './keys';
import { TEST_CASHIER } from '../../simulators/backend/testing';
import {
  OUTCOME_MS, buttonIn, dialogGone, executeInTill, field, press, restart, seeDialog, seeOneOfHeadings, seeText, seeTextStartingWith, selectInTill, withScreenshot,
} from './till';
import { startTillWithPrinter, windowSimulatorsBin, type TillWithPrinter } from './till-with-printer';

type Row = Record<string, any>;

let setUp: TillWithPrinter;
let receipts: ReceiptPrinterSim;
let till: WebDriver | undefined;

before(async () => {
  receipts = await startReceiptPrinterSim(windowSimulatorsBin());
  const seed = returnsSeed();
  setUp = await startTillWithPrinter({
    readyToSell: true, seed, opening: { bs: 380, usd: 5 },
    storeFiles: { '.thermal.dat': { enabled: true, mode: 'network', target: receipts.address } },
  });
  await setUp.sim.control('POST', '/sales-tickets', { tickets: [
    sold('v-bs', 41, {
      exchangeRateUsdBs: 500, totalUsd: 2.32, totalBs: 1160, subtotalTaxableBs: 1000, vatAmountBs: 160,
      items: [{ id: 'v-bs-i1', productId: 'p-gasa', productSku: 'GASA-1', productName: 'Gasa estéril', unitPriceUsd: 1.16, vatRate: 0.16, discountPercent: 0, quantity: 2, lotId: 'l-1' }],
      payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 2.32, amountBs: 1160 }],
    }),
    sold('v-t', 51, { fiscalDocumentNumber: 'FA-00000051' }),
    sold('v-sc', 71),
    sold('v-usd', 81, { payments: [{ paymentMethod: 'EFECTIVO_USD', amountUsd: 20 }] }),
    sold('v-ev', 61, { fiscalDocumentNumber: 'FA-00000061' }),
  ] });
});
after(async () => {
  await till?.quit().catch(() => {});
  await setUp?.stop();
  await receipts?.stop();
});

const records = async (): Promise<Record<string, Row[]>> => (await setUp.sim.control('GET', '/records')) as Record<string, Row[]>;
const serverReturns = async () => (await records()).returns ?? [];
const clickOn = async (xpath: string, what: string) =>
  (await till!.wait(until.elementLocated(By.xpath(xpath)), OUTCOME_MS, `no ${what}`)).click();
/** A toast may lie over a button: the click goes to the button itself. */
async function clickThrough(xpath: string, what: string) {
  const button = await till!.wait(until.elementLocated(By.xpath(xpath)), OUTCOME_MS, `no ${what}`);
  await till!.executeScript('arguments[0].click();', button);
}

/** Signed in at the sales screen, once for the whole file; the drawer holds three dollar bills received earlier in the shift. */
async function atTheCounter(): Promise<WebDriver> {
  if (!till) {
    till = await setUp.driver.open();
    await signInToSell(till);
    const [shift] = await selectInTill(till, "SELECT id FROM local_cash_sessions WHERE status = 'open' LIMIT 1");
    assert.ok(shift, 'no open shift on the till');
    for (const [id, denomination, serial, at] of [['bill-1', 10, 'AB10000001', '10:00'], ['bill-2', 10, 'AB10000002', '10:01'], ['bill-3', 20, 'CD20000001', '10:02']] as const) {
      await executeInTill(till, `INSERT INTO cash_bills (id, cash_session_id, currency, denomination, serial, direction, reason, created_at, synced_at)
        VALUES (?, ?, 'USD', ?, ?, 'in', 'sale', date('now') || ' ' || ?, datetime('now'))`, [id, String(shift.id), denomination, serial, `${at}:00`]);
    }
  }
  return till;
}

/** "#n", the supervisor's PIN, the return banner and one unit to return. */
async function oneUnitOf(number: string) {
  const t = await atTheCounter();
  // A closing dialog's backdrop may cover the search box for a moment: a person waits and clicks again.
  await t.wait(async () => {
    try {
      await (await field(t, 'Omnibar (F4) — Venta Activa')).click();
      return true;
    } catch (e) {
      if (e instanceof error.ElementClickInterceptedError) return false;
      throw e;
    }
  }, OUTCOME_MS, 'the search box stays covered');
  await typeAsPerson(t, `#${number}`);
  await seeText(t, `Iniciar Devolución para Factura #${number}`);
  await pressKeys(t, Key.ENTER);
  await (await t.wait(until.elementLocated(By.css('input[aria-label="PIN"]')), OUTCOME_MS, 'no PIN field')).sendKeys(SUPERVISOR_PIN);
  await press(t, 'Autorizar');
  await seeText(t, `MODO DEVOLUCIÓN ACTIVO — TICKET #${number}`);
  await clickOn("//button[@aria-label='Sumar una unidad']", '"Sumar una unidad"');
}

/** The refund method `label`, its amount as offered (what is left to refund) and Enter. */
async function refundAllBy(label: string, amountLabel: string) {
  await clickThrough(`//section[@aria-label='Pago']//button[normalize-space()='${label}']`, `refund by ${label}`);
  const amount = await field(till!, amountLabel);
  await till!.wait(async () => (await till!.executeScript<boolean>('return document.activeElement === arguments[0];', amount)), OUTCOME_MS, `"${amountLabel}" not focused`);
  await pressKeys(till!, Key.ENTER);
}

/** "Confirmar Devolución" and the reason: back to the shelf, the template as it comes. */
async function giveReason() {
  await press(till!, 'Confirmar Devolución');
  const reason = await seeDialog(till!, 'Motivo de la devolución');
  await reason.findElement(By.xpath(".//label[.//*[normalize-space()='Sí, vuelve al anaquel'] or normalize-space()='Sí, vuelve al anaquel']")).click();
  await buttonIn(reason, 'Confirmar devolución')().then((b) => b.click());
}

/** The return confirmed and its result shown. */
async function confirmReturn() {
  await giveReason();
  await seeDialog(till!, 'Devolución procesada');
}

async function closeDone() {
  const done = await seeDialog(till!, 'Devolución procesada');
  await buttonIn(done, 'Listo')().then((b) => b.click());
  await dialogGone(till!, 'Devolución procesada');
}

test('a bolivar refund of Bs 580 while the drawer should hold Bs 380: warned of the Bs 200 short, given, posted and its credit note printed', { timeout: 600_000 }, () => withScreenshot('return-paths-warning', () => till, async () => {
  const creditBefore = (await setUp.printer.state()).last_credit_note;
  await oneUnitOf('41');
  await refundAllBy('Efectivo (Bs)', 'Monto en Bs');
  await seeText(till!, 'El sistema ve Bs. 380,00 en la gaveta y el reembolso pide Bs. 580,00. Si la gaveta sí los tiene, reembolse y registre la carga de efectivo (Caja → Carga / retiro): hasta entonces, el arqueo va a mostrar un faltante de Bs. 200,00.');
  await confirmReturn();
  await seeText(till!, `Nota de crédito N° ${creditBefore + 1}`);
  await till!.wait(async () => (await serverReturns()).length === 1, OUTCOME_MS, 'the return never reached the back end');
  const [posted] = await serverReturns();
  assert.deepEqual(posted?.refunds, [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 1.16, amountBs: 580 }]);
  assert.equal(posted?.emittedNote?.documentNumber, String(creditBefore + 1));
  await closeDone();
}));

test('a sale that got a receipt: the voucher of the till\'s series prints on the receipt printer and the return is posted with it', { timeout: 600_000 }, () => withScreenshot('return-paths-thermal', () => till, async () => {
  const creditBefore = (await setUp.printer.state()).last_credit_note;
  await oneUnitOf('51');
  await refundAllBy('Efectivo (Bs)', 'Monto en Bs');
  await confirmReturn();
  await seeText(till!, 'Afecta el comprobante no fiscal N° FA-00000051');
  const chip = await seeTextStartingWith(till!, 'Comprobante no fiscal de devolución N° FA-NC-');
  const number = /N° (FA-NC-\d{8})/.exec(await chip.getText())?.[1] ?? '';
  assert.ok(number, 'no voucher number shown');
  await till!.wait(async () => (await receipts.tcpBytes()).toString('latin1').includes(number), OUTCOME_MS, 'the voucher never reached the receipt printer');
  await till!.wait(async () => (await serverReturns()).length === 2, OUTCOME_MS, 'the return never reached the back end');
  const posted = (await serverReturns())[1];
  assert.equal(posted?.emittedNote?.documentNumber, number);
  assert.deepEqual(posted?.refunds, [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 10, amountBs: 4500 }]);
  assert.deepEqual(await selectInTill(till!, `SELECT status FROM pending_emissions WHERE document_number = '${number}'`), [{ status: 'done' }]);
  assert.equal((await setUp.printer.state()).last_credit_note, creditBefore, 'no fiscal credit note for a receipt sale');
  await closeDone();
}));

test('store credit: the voucher dialog with the back end\'s code and its PDF in Downloads', { timeout: 600_000 }, () => withScreenshot('return-paths-store-credit', () => till, async () => {
  await oneUnitOf('71');
  await refundAllBy('Crédito a favor', 'Monto $');
  await giveReason();
  const credit = await seeDialog(till!, 'Crédito a favor emitido');
  await till!.wait(async () => (await serverReturns()).length === 3, OUTCOME_MS, 'the return never reached the back end');
  const posted = (await serverReturns())[2];
  const code = String(posted?.storeCreditVouchers?.[0]?.code);
  assert.match(code, /^VALE-[0-9A-F]{8}$/);
  assert.equal('storeCreditCustomerId' in (posted ?? {}), false);
  await seeText(till!, code);
  await seeText(till!, 'Acreditado a: José Pérez · V-12345678');
  await buttonIn(credit, 'Guardar PDF')().then((b) => b.click());
  await seeText(till!, 'Comprobante de crédito a favor guardado · PDF en Descargas.');
  const pdf = join(setUp.driver.folders.home, 'Downloads', 'CreditoAFavor-V-12345678.pdf');
  assert.ok(existsSync(pdf), `no ${pdf}`);
  assert.equal(readFileSync(pdf).subarray(0, 5).toString('latin1'), '%PDF-');
  await buttonIn(credit, 'Entendido')().then((b) => b.click());
  await dialogGone(till!, 'Crédito a favor emitido');
  await closeDone();
}));

test('a dollar refund: the $10 bill the cashier identifies by serial leaves the drawer, warned of the drawer\'s short', { timeout: 600_000 }, () => withScreenshot('return-paths-bills', () => till, async () => {
  const t = await atTheCounter();
  await oneUnitOf('81');
  await clickThrough("//section[@aria-label='Pago']//button[normalize-space()='Efectivo ($)']", 'refund in dollar cash');
  await seeText(t, '2 en caja');
  await clickOn("//*[@role='dialog']//button[normalize-space()='$10']", 'the $10 button');
  await press(t, 'Identificar');
  await seeDialog(t, '¿Cuál billete le está dando?');
  await clickOn("//button[contains(normalize-space(), 'AB10000002')]", 'the bill AB10000002');
  await seeText(t, 'Queda anotado qué billete se entregó y cuáles siguen en la gaveta.');
  await press(t, 'Listo');
  await dialogGone(t, '¿Cuál billete le está dando?');
  await press(t, 'Devolver');
  await seeText(t, 'El sistema ve $5,00 en efectivo en la gaveta y el reembolso pide $10,00. Si la gaveta sí los tiene, reembolse y registre la carga de efectivo (Caja → Carga / retiro): hasta entonces, el arqueo va a mostrar un faltante de $5,00.');
  await confirmReturn();
  await till!.wait(async () => (await serverReturns()).length === 4, OUTCOME_MS, 'the return never reached the back end');
  const posted = (await serverReturns())[3];
  assert.deepEqual(await selectInTill(t, "SELECT from_bill_id, serial, chosen_by, reason, client_uuid FROM cash_bills WHERE direction = 'out'"),
    [{ from_bill_id: 'bill-2', serial: 'AB10000002', chosen_by: 'cajero', reason: 'return', client_uuid: posted?.clientUuid }]);
  await till!.wait(async () => ((await records()).cashBills ?? []).some((b) => b.fromBillId === 'bill-2' && b.reason === 'return'), 60_000, 'the bill that left never reached the back end');
  await closeDone();
}));

/** The till is closed mid-way, as after a cut, and opened again: signed in again if the session did not survive. */
async function restartTill(): Promise<WebDriver> {
  const t = (till = await restart(setUp.driver, till!));
  if ((await seeOneOfHeadings(t, ['Inicie sesión', 'Total a Pagar', 'Total a Devolver al Cliente'])) === 'Inicie sesión') {
    await (await field(t, 'Usuario')).click();
    await typeAsPerson(t, 'cajera', Key.TAB);
    await typeAsPerson(t, TEST_CASHIER.password, Key.ENTER);
  }
  return t;
}

test('the two window events of a voucher confirmed in the recovery after the till was closed mid-post: the return on screen finishes with it, or is told it is gone; registered from the voucher, the return on screen closes', { timeout: 600_000 }, () => withScreenshot('return-paths-events', () => till, async () => {
  let t = await atTheCounter();
  const RECOVERY = 'Documentos que quedaron a medias';
  const returnPosts = async () => (await setUp.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/returns');
  const returnsOfTheSale = async () => (await serverReturns()).filter((r) => r.referenceTicketId === 'v-ev').map((r) => r.emittedNote?.documentNumber);
  /** One unit returned with its voucher printed, and the page reloaded while the back end holds the post. */
  const printedThenReloaded = async (): Promise<string> => {
    await setUp.sim.arm({ route: 'POST /v1/sales/returns', name: 'devolución retenida', delayMs: 30_000, drop: true, times: 1 });
    const before = (await returnPosts()).length;
    await oneUnitOf('61');
    await refundAllBy('Efectivo (Bs)', 'Monto en Bs');
    await giveReason();
    const printed = await seeTextStartingWith(t, 'Comprobante no fiscal de devolución N° FA-NC-');
    const number = /N° (FA-NC-\d{8})/.exec(await printed.getText())?.[1] ?? '';
    assert.ok(number, 'no voucher number shown');
    await t.wait(async () => (await returnPosts()).length === before + 1, OUTCOME_MS, 'the return was never posted');
    t = await restartTill();
    await seeDialog(t, RECOVERY);
    await seeTextStartingWith(t, `Nº ${number} · Comprobante`);
    return number;
  };

  // On screen: "Registrar" hands the voucher to the return, which finishes with it.
  const first = await printedThenReloaded();
  await seeText(t, 'MODO DEVOLUCIÓN ACTIVO — TICKET #61');
  await buttonIn((await seeDialog(t, RECOVERY)), 'Registrar')().then((b) => b.click());
  await seeText(t, `Se reutiliza el comprobante no fiscal de devolución N° ${first}, ya emitido.`);
  await seeText(t, `Comprobante no fiscal de devolución N° ${first}`);
  await t.wait(async () => (await returnsOfTheSale()).length === 1, OUTCOME_MS, 'the return never reached the back end');
  assert.deepEqual(await returnsOfTheSale(), [first]);
  const [held, again] = (await returnPosts()).slice(-2);
  assert.equal(again?.idempotencyKey, held?.idempotencyKey);
  await closeDone();

  // Gone from the screen: "Registrar" says so and the recovery comes back.
  const second = await printedThenReloaded();
  await buttonIn((await seeDialog(t, RECOVERY)), 'Entendido')().then((b) => b.click());
  await dialogGone(t, RECOVERY);
  await press(t, 'Abortar Devolución');
  await t.wait(async () => (await t.findElements(By.xpath("//*[normalize-space()='MODO DEVOLUCIÓN ACTIVO — TICKET #61']"))).length === 0, OUTCOME_MS, 'the return stayed on screen');
  t = await restartTill();
  const closing = await seeDialog(t, RECOVERY);
  await t.executeScript("arguments[0].setAttribute('data-cerrada', '');", closing);
  await buttonIn(closing, 'Registrar')().then((b) => b.click());
  await seeText(t, `El comprobante no fiscal de devolución N° ${second} quedó confirmado y la devolución ya no está en pantalla. Regístrela con «Registrar la devolución con lo que dice el comprobante», o hágala otra vez con las mismas cantidades: se registra con este comprobante, sin imprimir otro.`);
  // The recovery closes and opens again by itself.
  const reopened = await t.wait(async () => {
    const shown = await seeDialog(t, RECOVERY);
    return (await shown.getAttribute('data-cerrada').catch(() => '')) === null ? shown : null;
  }, OUTCOME_MS, 'the recovery did not open again');
  await buttonIn(reopened as WebElement, 'Entendido')().then((b) => b.click());
  await dialogGone(t, RECOVERY);

  // Registered from the voucher while that return is on screen again: the screen closes it.
  await oneUnitOf('61');
  t = await restartTill();
  await seeText(t, 'MODO DEVOLUCIÓN ACTIVO — TICKET #61');
  await buttonIn((await seeDialog(t, RECOVERY)), 'Registrar la devolución con lo que dice el comprobante')().then((b) => b.click());
  await (await t.wait(until.elementLocated(By.css('input[aria-label="PIN"]')), OUTCOME_MS, 'no PIN field')).sendKeys(SUPERVISOR_PIN);
  await press(t, 'Autorizar');
  await seeText(t, `La devolución en pantalla es la de la nota N° ${second}, ya registrada: se cerró.`);
  await t.wait(async () => (await t.findElements(By.xpath("//*[normalize-space()='MODO DEVOLUCIÓN ACTIVO — TICKET #61']"))).length === 0, OUTCOME_MS, 'the return stayed on screen');
  await t.wait(async () => (await returnsOfTheSale()).length === 2, OUTCOME_MS, 'the second return never reached the back end');
  assert.deepEqual(await returnsOfTheSale(), [first, second]);
  assert.equal((await receipts.tcpBytes()).toString('latin1').includes('COPIA'), false);
}));
