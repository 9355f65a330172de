// Returns walked to the end through the test host, the back-end simulator and the receipt
// printer simulator: a cash refund beyond what the drawer should hold (warned, still given),
// the return of a sale that got a receipt (its voucher of the till's series), the store
// credit handed over (its dialog, slip and PDF), and dollar bills identified by serial
// leaving the drawer. Each checks where it lands: the posted return, the printer, pos.db.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test as base, type BackendFixture } from './fixtures/backend';
import { sql } from './fixtures/paired-till';
import { startReceiptPrinterSim, type ReceiptPrinterSim } from './fixtures/printers';
import { SUPERVISOR_PIN, banner, onTheCounter, returnsSeed, sold, startReturn, toast } from './fixtures/returns';

const test = base.extend<{ printer: ReceiptPrinterSim }>({
  printer: async ({}, use) => {
    const printer = await startReceiptPrinterSim();
    await use(printer);
    await printer.stop();
  },
});

test.describe.configure({ timeout: 240_000 });
test.use({ seed: async ({}, use) => use(returnsSeed()), screenshot: 'only-on-failure' });

type Row = Record<string, any>;
const serverReturns = async (till: BackendFixture): Promise<Row[]> => ((await till.sim.control('GET', '/records')) as Record<string, Row[]>).returns ?? [];
const payRegion = (page: Page) => page.getByRole('region', { name: 'Pago' });

const doneDialog = (page: Page) => page.getByRole('dialog', { name: 'Devolución procesada' });

/** "Confirmar Devolución", then the reason: back to the shelf, the template as it comes. */
async function confirmReturn(page: Page) {
  await payRegion(page).getByRole('button', { name: 'Confirmar Devolución' }).click();
  const reason = page.getByRole('dialog', { name: 'Motivo de la devolución' });
  await reason.getByLabel('Sí, vuelve al anaquel').check();
  await reason.getByRole('button', { name: 'Confirmar devolución' }).click();
  await expect(reason).toBeHidden();
}

/** One unit back: the return of `number` started and its first line raised to 1. */
async function oneUnitOf(page: Page, number: string) {
  await startReturn(page, number);
  await expect(banner(page)).toBeVisible();
  await page.getByRole('button', { name: 'Sumar una unidad' }).click();
}

/** A refund in bolivar cash of `bs` typed by the cashier. */
async function refundBs(page: Page, bs: string) {
  await payRegion(page).getByRole('button', { name: 'Efectivo (Bs)' }).click();
  const amount = page.getByRole('dialog').getByLabel('Monto en Bs');
  await expect(amount).toBeFocused();
  await amount.fill(bs);
  await page.keyboard.press('Enter');
  await expect(amount).toBeHidden();
}

test('a bolivar refund of Bs 580 while the drawer should hold Bs 380 warns of the Bs 200 short, and is still given and posted', async ({ backend, request, page }) => {
  await backend.sim.control('POST', '/sales-tickets', { tickets: [sold('v-bs', 41, {
    exchangeRateUsdBs: 500, totalUsd: 2.32, totalBs: 1160, subtotalTaxableBs: 1000, vatAmountBs: 160,
    items: [{ id: 'v-bs-i1', productId: 'p-gasa', productSku: 'GASA-1', productName: 'Gasa estéril', unitPriceUsd: 1.16, vatRate: 0.16, discountPercent: 0, quantity: 2, lotId: 'l-1' }],
    payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 2.32, amountBs: 1160 }],
  })] });
  await onTheCounter(backend, request, page, { opening: { bs: 380, usd: 0 } });

  await oneUnitOf(page, '41');
  await refundBs(page, '580');
  await expect(toast(page, 'El sistema ve Bs. 380,00 en la gaveta y el reembolso pide Bs. 580,00. Si la gaveta sí los tiene, reembolse y registre la carga de efectivo (Caja → Carga / retiro): hasta entonces, el arqueo va a mostrar un faltante de Bs. 200,00.')).toBeVisible();
  await expect(payRegion(page).getByText('Bs. 580,00', { exact: true }).first()).toBeVisible();
  await confirmReturn(page);
  await expect(doneDialog(page)).toBeVisible({ timeout: 60_000 });

  await expect.poll(async () => (await serverReturns(backend)).length, { timeout: 30_000 }).toBe(1);
  const [posted] = await serverReturns(backend);
  expect(posted?.refunds).toEqual([{ paymentMethod: 'EFECTIVO_BS', amountUsd: 1.16, amountBs: 580 }]);
  expect(posted?.items).toMatchObject([{ saleTicketItemId: 'v-bs-i1', productId: 'p-gasa', quantity: 1 }]);
});

test('a sale that got a receipt is returned with a voucher of the till\'s series on the receipt printer, posted with its number and closed in the journal', async ({ backend, request, page, printer }) => {
  await backend.sim.control('POST', '/sales-tickets', { tickets: [sold('v-t', 51, { fiscalDocumentNumber: 'FA-00000051' })] });
  await onTheCounter(backend, request, page, { opening: { bs: 100_000, usd: 0 }, receiptPrinter: printer.address });

  await oneUnitOf(page, '51');
  await refundBs(page, '4500');
  await confirmReturn(page);
  await expect(toast(page, /^Comprobante no fiscal de devolución N° FA-NC-\d{8} emitido por la ticketera\.$/)).toBeVisible();
  const done = doneDialog(page);
  await expect(done.getByText('Afecta el comprobante no fiscal N° FA-00000051', { exact: true })).toBeVisible();
  const chip = done.getByText(/^Comprobante no fiscal de devolución N° FA-NC-\d{8}$/);
  const number = /N° (\S+)$/.exec((await chip.textContent()) ?? '')?.[1] ?? '';

  await expect.poll(async () => (await printer.tcpBytes()).toString('latin1')).toContain(number);
  await expect.poll(async () => (await serverReturns(backend)).length, { timeout: 30_000 }).toBe(1);
  const [posted] = await serverReturns(backend);
  expect(posted?.emittedNote).toMatchObject({ documentNumber: number });
  expect(posted?.refunds).toEqual([{ paymentMethod: 'EFECTIVO_BS', amountUsd: 10, amountBs: 4500 }]);
  expect(await sql(backend, request, 'SELECT status, counter_kind, client_uuid FROM pending_emissions WHERE document_number = ?', [number]))
    .toEqual([{ status: 'done', counter_kind: 'credit_note', client_uuid: posted?.clientUuid }]);
});

test('a refund as store credit: the voucher dialog with the back end\'s code, its slip and its PDF in Downloads; the customer is not posted', async ({ backend, request, page, printer }) => {
  await backend.sim.control('POST', '/sales-tickets', { tickets: [sold('v-sc', 71)] });
  await onTheCounter(backend, request, page, { receiptPrinter: printer.address });

  await oneUnitOf(page, '71');
  await payRegion(page).getByRole('button', { name: 'Crédito a favor' }).click();
  const amount = page.getByRole('dialog').getByLabel('Monto $');
  await amount.fill('10');
  await page.keyboard.press('Enter');
  await expect(amount).toBeHidden();
  await confirmReturn(page);

  const credit = page.getByRole('dialog', { name: 'Crédito a favor emitido' });
  await expect(credit.getByText('Anote el código en la nota de crédito y entrégueselo al cliente. Es la única forma de canjear este crédito.')).toBeVisible();
  await expect(credit.getByText('Acreditado a: José Pérez · V-12345678')).toBeVisible();
  await expect.poll(async () => (await serverReturns(backend)).length, { timeout: 30_000 }).toBe(1);
  const [posted] = await serverReturns(backend);
  const code = String(posted?.storeCreditVouchers?.[0]?.code);
  expect(code).toMatch(/^VALE-[0-9A-F]{8}$/);
  await expect(credit.getByText(code, { exact: true })).toBeVisible();
  expect(posted?.refunds).toEqual([{ paymentMethod: 'CREDITO_FAVOR', amountUsd: 10, amountBs: 4500 }]);
  expect(posted).not.toHaveProperty('storeCreditCustomerId');

  await credit.getByRole('button', { name: 'Imprimir' }).click();
  await expect(toast(page, 'Comprobante enviado a la ticketera.')).toBeVisible();
  const slip = (await printer.tcpBytes()).toString('latin1');
  expect(slip).toContain('CREDITO A FAVOR');
  expect(slip).toContain(code);

  await credit.getByRole('button', { name: 'Guardar PDF' }).click();
  await expect(toast(page, 'Comprobante de crédito a favor guardado · PDF en Descargas.')).toBeVisible();
  const pdf = join(backend.host.folders.downloadDir, 'CreditoAFavor-V-12345678.pdf');
  expect(existsSync(pdf)).toBe(true);
  expect(readFileSync(pdf).subarray(0, 5).toString('latin1')).toBe('%PDF-');
  await credit.getByRole('button', { name: 'Entendido' }).click();
  await expect(credit).toBeHidden();
  await expect(doneDialog(page).getByText('Reintegrado con: Crédito a favor')).toBeVisible();
});

test('a dollar refund hands out the very $10 bill the cashier identified: it leaves the drawer by its serial, and the drawer\'s short is warned', async ({ backend, request, page }) => {
  await backend.sim.control('POST', '/sales-tickets', { tickets: [sold('v-usd', 81, { payments: [{ paymentMethod: 'EFECTIVO_USD', amountUsd: 20 }] })] });
  await onTheCounter(backend, request, page, { opening: { bs: 0, usd: 5 } });
  for (const [id, denomination, serial, at] of [['bill-1', 10, 'AB10000001', '10:00'], ['bill-2', 10, 'AB10000002', '10:01'], ['bill-3', 20, 'CD20000001', '10:02']] as const) {
    await sql(backend, request, `INSERT INTO cash_bills (id, cash_session_id, currency, denomination, serial, direction, reason, created_at, synced_at)
      VALUES (?, 'cs-1', 'USD', ?, ?, 'in', 'sale', date('now') || ' ' || ?, datetime('now'))`, [id, denomination, serial, `${at}:00`]);
  }

  await oneUnitOf(page, '81');
  await payRegion(page).getByRole('button', { name: 'Efectivo ($)' }).click();
  const entry = page.getByRole('dialog').filter({ has: page.getByRole('button', { name: 'Devolver' }) });
  await expect(entry.getByText('2 en caja')).toBeVisible();
  await entry.getByRole('button', { name: '$10', exact: true }).click();
  await expect(entry.getByLabel('Billete de $10 que entrega')).toBeVisible();
  await entry.getByRole('button', { name: 'Identificar' }).click();
  const which = page.getByRole('dialog', { name: '¿Cuál billete le está dando?' });
  await which.getByRole('button', { name: /AB10000002/ }).click();
  await expect(which.getByText('Queda anotado qué billete se entregó y cuáles siguen en la gaveta.')).toBeVisible();
  await which.getByRole('button', { name: 'Listo' }).click();
  await expect(entry.getByText('Billetes identificados')).toBeVisible();
  await entry.getByRole('button', { name: 'Devolver' }).click();
  await expect(toast(page, 'El sistema ve $5,00 en efectivo en la gaveta y el reembolso pide $10,00. Si la gaveta sí los tiene, reembolse y registre la carga de efectivo (Caja → Carga / retiro): hasta entonces, el arqueo va a mostrar un faltante de $5,00.')).toBeVisible();
  await confirmReturn(page);
  await expect(doneDialog(page)).toBeVisible({ timeout: 60_000 });

  await expect.poll(async () => (await serverReturns(backend)).length, { timeout: 30_000 }).toBe(1);
  const [posted] = await serverReturns(backend);
  expect(posted?.refunds).toMatchObject([{ paymentMethod: 'EFECTIVO_USD', amountUsd: 10 }]);
  expect(await sql(backend, request, "SELECT from_bill_id, serial, denomination, chosen_by, reason, client_uuid FROM cash_bills WHERE direction = 'out'"))
    .toEqual([{ from_bill_id: 'bill-2', serial: 'AB10000002', denomination: 10, chosen_by: 'cajero', reason: 'return', client_uuid: posted?.clientUuid }]);
  expect((await sql(backend, request, "SELECT id FROM cash_bills b WHERE direction = 'in' AND NOT EXISTS (SELECT 1 FROM cash_bills o WHERE o.from_bill_id = b.id) ORDER BY id")).map((r) => r.id))
    .toEqual(['bill-1', 'bill-3']);
  // The bill that left reaches the back end's journal of bills.
  await expect.poll(async () => (((await backend.sim.control('GET', '/records')) as Record<string, Row[]>).cashBills ?? []).map((b) => [b.fromBillId, b.serial, b.reason]), { timeout: 60_000 })
    .toContainEqual(['bill-2', 'AB10000002', 'return']);

  // The next dollar refund on this screen no longer offers the bill that left.
  await doneDialog(page).getByRole('button', { name: 'Listo' }).click();
  await oneUnitOf(page, '81');
  await payRegion(page).getByRole('button', { name: 'Efectivo ($)' }).click();
  await expect(entry.getByRole('button', { name: '$10', exact: true })).toBeEnabled();
  await expect(entry.getByText('1 en caja')).toHaveCount(1);
  await expect(entry.getByText('2 en caja')).toHaveCount(0);
});

test('the two window events of a voucher confirmed in the recovery: the return on screen is finished with it, or told it is gone; registered from the voucher, the return on screen closes', async ({ backend, request, page, printer }) => {
  await backend.sim.control('POST', '/sales-tickets', { tickets: [sold('v-ev', 61, { fiscalDocumentNumber: 'FA-00000061' })] });
  await onTheCounter(backend, request, page, { opening: { bs: 100_000, usd: 0 }, receiptPrinter: printer.address });
  const recovery = page.getByRole('dialog', { name: 'Documentos que quedaron a medias' });
  const returnPosts = async () => (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/returns');
  /** One unit returned with its voucher printed, and the page reloaded while the back end holds the post. */
  const printedThenReloaded = async (): Promise<string> => {
    await backend.sim.arm({ route: 'POST /v1/sales/returns', name: 'devolución retenida', delayMs: 30_000, drop: true, times: 1 });
    const postsBefore = (await returnPosts()).length;
    await oneUnitOf(page, '61');
    await refundBs(page, '4500');
    await confirmReturn(page);
    const printed = toast(page, /^Comprobante no fiscal de devolución N° FA-NC-\d{8} emitido por la ticketera\.$/);
    await expect(printed).toBeVisible();
    const number = /N° (\S+) emitido/.exec((await printed.textContent()) ?? '')?.[1] ?? '';
    await expect.poll(async () => (await returnPosts()).length).toBe(postsBefore + 1);
    await page.reload();
    await expect(recovery).toBeVisible({ timeout: 30_000 });
    await expect(recovery.getByText(new RegExp(`^Nº ${number} · Comprobante`))).toBeVisible();
    return number;
  };

  // On screen: "Registrar" hands the voucher to the return, which finishes with it.
  const first = await printedThenReloaded();
  // Behind the recovery, the return is back on screen.
  const onScreen = page.getByText('MODO DEVOLUCIÓN ACTIVO — TICKET #61', { exact: true });
  await expect(onScreen).toBeVisible();
  await recovery.getByRole('button', { name: 'Registrar', exact: true }).click();
  await expect(toast(page, `Se reutiliza el comprobante no fiscal de devolución N° ${first}, ya emitido.`)).toBeVisible({ timeout: 30_000 });
  await expect(doneDialog(page).getByText(`Comprobante no fiscal de devolución N° ${first}`, { exact: true })).toBeVisible();
  await expect(banner(page)).toHaveCount(0);
  await expect.poll(async () => (await serverReturns(backend)).map((r) => r.emittedNote?.documentNumber), { timeout: 30_000 }).toEqual([first]);
  const [held, again] = await returnPosts();
  expect(again?.idempotencyKey).toBe(held?.idempotencyKey);
  await doneDialog(page).getByRole('button', { name: 'Listo' }).click();

  // Gone from the screen: "Registrar" says so and the recovery comes back.
  const second = await printedThenReloaded();
  await recovery.getByRole('button', { name: 'Entendido' }).click();
  await banner(page).getByRole('button', { name: 'Abortar Devolución' }).click();
  await expect(banner(page)).toHaveCount(0);
  await page.reload();
  await expect(recovery).toBeVisible({ timeout: 30_000 });
  await recovery.evaluate((el) => el.setAttribute('data-cerrada', ''));
  await recovery.getByRole('button', { name: 'Registrar', exact: true }).click();
  await expect(toast(page, `El comprobante no fiscal de devolución N° ${second} quedó confirmado y la devolución ya no está en pantalla. Regístrela con «Registrar la devolución con lo que dice el comprobante», o hágala otra vez con las mismas cantidades: se registra con este comprobante, sin imprimir otro.`)).toBeVisible();
  // The recovery closes and opens again by itself.
  const reopened = recovery.and(page.locator(':not([data-cerrada])'));
  await expect(reopened).toBeVisible();
  await reopened.getByRole('button', { name: 'Entendido' }).click();
  await expect(recovery).toBeHidden();

  // Registered from the voucher while that return is on screen again: the screen closes it.
  await oneUnitOf(page, '61');
  await page.reload();
  await expect(recovery).toBeVisible({ timeout: 30_000 });
  await expect(onScreen).toBeVisible();
  await recovery.getByRole('button', { name: 'Registrar la devolución con lo que dice el comprobante' }).click();
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await pin.getByLabel('PIN').fill(SUPERVISOR_PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  await expect(toast(page, `La devolución en pantalla es la de la nota N° ${second}, ya registrada: se cerró.`)).toBeVisible({ timeout: 30_000 });
  await expect(banner(page)).toHaveCount(0);
  await expect.poll(async () => (await serverReturns(backend)).map((r) => r.emittedNote?.documentNumber), { timeout: 30_000 }).toEqual([first, second]);
  expect((await printer.tcpBytes()).toString('latin1')).not.toContain('COPIA');
});
