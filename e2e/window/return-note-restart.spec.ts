// A return in the till's own window whose credit note prints while the fiscal companion never
// answers: the till is closed and opened again. The recovery lists the note as a credit note
// of its invoice (not as an invoice); the return is back on screen and "Confirmar Devolución"
// registers it with that note. The printer's credit-note counter moves once; the back end gets one return.
import assert from 'node:assert/strict';
import { after, afterEach, test } from 'node:test';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { TEST_BRANCH, TEST_CASHIER, TEST_TERMINAL } from '../../simulators/backend/testing';
import { pressKeys, seeFocused, signInToSell, typeAsPerson } from './keys';
import {
  OUTCOME_MS, buttonIn, field, press, restart, seeDialog, seeOneOfHeadings, seeText, seeTextStartingWith, selectInTill, shownDialog, withScreenshot,
} from './till';
import { PRINTER_SERIAL, oneProductSeed, startTillWithPrinter, type TillWithPrinter } from './till-with-printer';
import { RETURNS_SUPERVISOR, SUPERVISOR_PIN } from '../fixtures/return-sales';

const RECOVERY = 'Documentos que quedaron a medias';

/** Invoiced yesterday on this till's printer at Bs 450 per dollar (today's is 500): two units of gauze. */
const SALE = {
  id: 'v-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, ticketNumber: 77, provisionalNumber: null, status: 'finalized', type: 'sale',
  createdAt: new Date(Date.now() - 86_400_000).toISOString(), exchangeRateUsdBs: 450, totalUsd: 2.32, totalBs: 1044,
  subtotalExemptBs: 0, subtotalTaxableBs: 900, vatAmountBs: 144, igtfAmountUsd: 0,
  items: [{ id: 'v-1-i1', productId: 'p-gasa', productSku: 'GASA-1', productName: 'Gasa estéril', unitPriceUsd: 1.16, vatRate: 0.16, discountPercent: 0, quantity: 2, lotId: 'l-1' }],
  payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 2.32, amountBs: 1044 }],
  customer: { documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez' },
  fiscalDocumentNumber: '00000123', fiscalDocumentDate: new Date(Date.now() - 86_400_000).toISOString(), fiscalMachineSerial: PRINTER_SERIAL,
};

let setUp: TillWithPrinter | undefined;
let till: WebDriver | undefined;

async function startTill(): Promise<TillWithPrinter> {
  const seed = oneProductSeed();
  seed.users.push(RETURNS_SUPERVISOR);
  // The companion prints what it is given and never answers.
  const started = await startTillWithPrinter({ readyToSell: true, seed, env: { HKA_SIDECAR_FAULT: 'print-no-answer' } });
  await started.sim.control('POST', '/sales-tickets', { tickets: [SALE] });
  return started;
}
async function stopTill(): Promise<void> {
  await till?.quit().catch(() => {});
  till = undefined;
  await setUp?.stop();
  setUp = undefined;
}
afterEach(stopTill);
after(stopTill);

/** One unit of the invoice goes back in bolivar cash; its note prints, the till never hears back and is closed and opened again. Returns the note's number. */
async function noteLeftHalfDone(): Promise<number> {
  setUp = await startTill();
  const { printer } = setUp;
  till = await setUp.driver.open();
  await signInToSell(till);
  const creditBefore = (await printer.state()).last_credit_note;

  await typeAsPerson(till, '#77');
  await seeText(till, 'Iniciar Devolución para Factura #77');
  await pressKeys(till, Key.ENTER);
  await (await till.wait(until.elementLocated(By.css('input[aria-label="PIN"]')), OUTCOME_MS, 'no PIN field')).sendKeys(SUPERVISOR_PIN);
  await press(till, 'Autorizar');
  await seeText(till, 'MODO DEVOLUCIÓN ACTIVO — TICKET #77');
  await (await till.wait(until.elementLocated(By.xpath("//button[@aria-label='Sumar una unidad']")), OUTCOME_MS, 'no "Sumar una unidad"')).click();
  const cash = await till.wait(until.elementLocated(By.xpath("//button[normalize-space()='Efectivo (Bs)']")), OUTCOME_MS, 'no refund in bolivar cash');
  await till.executeScript('arguments[0].click();', cash);
  await seeFocused(till, () => field(till!, 'Monto en Bs'), '"Monto en Bs"');
  await pressKeys(till, Key.ENTER);
  await press(till, 'Confirmar Devolución');
  const reason = await seeDialog(till, 'Motivo de la devolución');
  await reason.findElement(By.xpath(".//label[.//*[normalize-space()='Sí, vuelve al anaquel'] or normalize-space()='Sí, vuelve al anaquel']")).click();
  await buttonIn(reason, 'Confirmar devolución')().then((b) => b.click());

  await till.wait(async () => (await printer.state()).last_credit_note === creditBefore + 1, OUTCOME_MS, 'no credit note printed');
  await till.wait(async () => (await selectInTill(till!, "SELECT status FROM pending_emissions WHERE counter_kind = 'credit_note'"))
    .map((r) => r.status).join() === 'in_flight', OUTCOME_MS, 'the note\'s row is not in flight');
  till = await restart(setUp.driver, till);
  if ((await seeOneOfHeadings(till, ['Inicie sesión', RECOVERY])) === 'Inicie sesión') {
    await typeAsPerson(till, 'cajera', Key.TAB);
    await typeAsPerson(till, TEST_CASHIER.password, Key.ENTER);
  }

  // Opened again: the note is a credit note of its invoice, handed back to its return.
  await seeDialog(till, RECOVERY);
  await seeTextStartingWith(till, `Nº ${creditBefore + 1} · Nota de crédito fiscal (HKA) · s/ factura 00000123 · `);
  await seeText(till, 'Nota fiscal impresa sin quedar registrada');
  return creditBefore + 1;
}

/** "Devolución procesada" with the note reused; one credit note on the printer, one return on the back end, the note's row done. */
async function registeredWithTheNote(note: number): Promise<void> {
  const { printer, sim } = setUp!;
  const toasts = () => till!.executeScript<string>("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent).join(' | ');");
  const seen = new Set<string>();
  await till!.wait(async () => {
    const now = await toasts();
    if (now) seen.add(now);
    return (await shownDialog(till!, 'Devolución procesada')) !== null;
  }, 60_000, 'no "Devolución procesada"').catch(async (e: Error) => {
    const rows = await selectInTill(till!, 'SELECT client_uuid, status, document_number FROM pending_emissions').catch((x: Error) => x.message);
    assert.fail(`${e.message}; toasts: ${[...seen].join(' / ')}; rows ${JSON.stringify(rows)}`);
  });
  assert.ok([...seen].some((t) => t.includes(`Se reutiliza la nota de crédito N° ${note}, ya emitida.`)), [...seen].join(' / '));
  const done = await seeDialog(till!, 'Devolución procesada');
  await seeText(till!, `Nota de crédito N° ${note}`);
  await buttonIn(done, 'Listo')().then((b) => b.click());

  const records = async () => ((await sim.control('GET', '/records')) as Record<string, Record<string, any>[]>).returns ?? [];
  await till!.wait(async () => (await records()).length === 1, OUTCOME_MS, 'the return never reached the back end');
  assert.equal((await records())[0]?.emittedNote?.documentNumber, String(note));
  assert.equal((await printer.state()).last_credit_note, note);
  const posts = (await sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/returns');
  assert.equal(posts.length, 1);
  await till!.wait(async () => (await selectInTill(till!, "SELECT status FROM pending_emissions WHERE counter_kind = 'credit_note'"))
    .map((r) => r.status).join() === 'done', OUTCOME_MS, 'the note\'s row is not done');
}

test('the till closed while the credit note prints: opened again, the return is registered with that note', { timeout: 600_000 }, () => withScreenshot('return-note-restart', () => till, async () => {
  const note = await noteLeftHalfDone();
  // The return is on screen again: the cashier closes the notice and confirms it.
  await press(till!, 'Entendido');
  await press(till!, 'Confirmar Devolución');
  await registeredWithTheNote(note);
}));

test('opened again, "Registrar" in the recovery registers the return with that note', { timeout: 600_000 }, () => withScreenshot('return-note-restart-register', () => till, async () => {
  const note = await noteLeftHalfDone();
  const dialog = await seeDialog(till!, RECOVERY);
  await buttonIn(dialog, 'Registrar')().then((b) => b.click());
  await registeredWithTheNote(note);
}));
