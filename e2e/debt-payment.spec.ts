// A debt payment at the counter in Chromium through the test host, the back-end simulator
// and the simulated fiscal printer: $10.00 of an invoice of three days ago paid in bolivar
// cash from «Caja → Cobrar deuda de un cliente». The back end answers the exchange
// difference with a debit note of its queue; the till prints it at once (one debit note on
// the printer, the note gone from the queue) or, with the printer silent, leaves it queued
// and says so, the payment recorded either way.
import type { APIRequestContext, Page } from '@playwright/test';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { expect, test, type FiscalTillFixture } from './fixtures/fiscal-printer';
import { harnessUrl, holdReferenceDownload, readyForTheCounter, sql } from './fixtures/paired-till';

const SERIAL = 'ZPA2000343'; // the simulated printer's own
const threeDaysAgo = new Date(Date.now() - 4 * 3600_000 - 3 * 86_400_000).toISOString().slice(0, 10);

test.use({
  seed: async ({}, use) => {
    const seed = testSeed();
    seed.customers = [...(seed.customers ?? []), {
      id: 'c-deudor', documentType: 'V', documentNumber: '20111222', fullName: 'Carlos Marcano', customerType: 'frecuente', isActive: true,
      debts: [{ id: 'cxc-1', documentNumber: '00000298', issuedOn: threeDaysAgo, amountUsd: 50, rate: 38, invoiced: true, controlNumber: '00-00000298', machineSerial: SERIAL }],
    }];
    await use(seed);
  },
});

/** The paired till with its shift, bolivar cash, a rate of 40 and the printer bound: the sales screen. */
async function atTheCounter(till: FiscalTillFixture, request: APIRequestContext, page: Page) {
  await readyForTheCounter(till, request, page, 'cs-abono-1');
  await holdReferenceDownload(till);
  await till.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  const run = (query: string, values: unknown[] = []) => sql(till, request, query, values);
  await run("INSERT INTO payment_methods (id, code, label, currency, kind, sort_order) VALUES ('pm-bs', 'EFECTIVO_BS', 'Efectivo (Bs)', 'VES', 'efectivo', 1)");
  await run("INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES ('r-1', 'USD', 'VES', 'BCV', 40, date('now', '-30 day'))");
  await run('INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at) VALUES (?, ?)', ['exchange_rates', new Date().toISOString()]);
  for (const [key, value] of [['enabled', true], ['port', till.printer.port], ['pairedFiscalSerial', SERIAL]] as const) {
    expect(await till.host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value })).toHaveProperty('ok');
  }
  expect(await till.host.ipc(request, 'store|save', { path: '.fiscal.dat' })).toHaveProperty('ok');
  await page.goto(harnessUrl(till, '/dashboard'));
}

/** «Cobrar deuda»: the debtor found, $10.00 typed, bolivar cash for it, registered. */
async function payTenDollars(page: Page) {
  await expect(page.getByRole('navigation', { name: 'Menús de la caja' })).toBeVisible({ timeout: 30_000 });
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Caja' }).click();
  await page.getByRole('menuitem', { name: /Cobrar deuda de un cliente/ }).click();
  const dialog = page.getByRole('dialog', { name: 'Cobrar deuda' });
  await dialog.getByLabel('Cédula o RIF del cliente').fill('V-20111222');
  await dialog.getByRole('button', { name: 'Buscar' }).click();
  await expect(dialog.getByText('Deuda actual: $50,00')).toBeVisible();
  await dialog.getByLabel('Monto del abono ($)').fill('10');
  await expect(dialog.getByText('Bs 400,00 a la tasa de hoy. Puede abonar menos que la deuda.')).toBeVisible();
  await dialog.getByRole('group', { name: 'Pagos del abono' }).getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await page.getByRole('dialog').filter({ hasText: 'Monto en Bs' }).getByRole('button', { name: 'Agregar' }).click();
  await dialog.getByRole('button', { name: 'Registrar abono de Bs 400,00' }).click();
  return dialog;
}

const pendingNotes = async ({ sim }: FiscalTillFixture) =>
  ((await sim.control('GET', '/records')) as { fiscalNotes?: { id: string; status: string; type: string; branchId: string }[] }).fiscalNotes ?? [];
const payments = async ({ sim }: FiscalTillFixture) =>
  ((await sim.control('GET', '/records')) as { receivablePayments?: Record<string, unknown>[] }).receivablePayments ?? [];

test('the exchange difference of a debt of three days ago prints its debit note at once, once, and the note leaves the queue', async ({ fiscalTill, page, request }) => {
  test.setTimeout(120_000);
  await atTheCounter(fiscalTill, request, page);
  const dialog = await payTenDollars(page);

  await expect(page.getByText('Diferencial cambiario de Bs 20,00: nota fiscal impresa.')).toBeVisible({ timeout: 60_000 });
  await expect(dialog).toBeHidden();
  await expect(page.getByText('Abono de $10,00 registrado. Saldo restante: $40,00.')).toBeVisible();
  const state = await fiscalTill.printer.state();
  expect({ debit: state.last_debit_note, credit: state.last_credit_note, exempt: state.debit.exempt }).toEqual({ debit: 1, credit: 0, exempt: 2000 });
  expect(await pendingNotes(fiscalTill)).toEqual([expect.objectContaining({ type: 'debit', branchId: TEST_BRANCH, status: 'emitted', documentNumber: '1' })]);
  expect(await payments(fiscalTill)).toEqual([expect.objectContaining({ customerId: 'c-deudor', amountUsd: 10, amountBs: 400 })]);
  expect(await sql(fiscalTill, request, 'SELECT kind, sync_status FROM pending_note_registrations')).toEqual([{ kind: 'mark_emitted', sync_status: 'synced' }]);
});

test('with the fiscal printer silent the note stays queued, the cashier is told to print it today, and the payment stands', async ({ fiscalTill, page, request }) => {
  test.setTimeout(180_000);
  await atTheCounter(fiscalTill, request, page);
  fiscalTill.printer.control('fault silence');
  const dialog = await payTenDollars(page);

  await expect(page.getByText('Diferencial cambiario de Bs 20,00: la nota quedó en la cola. Imprímala hoy mismo desde «Notas pendientes» — si sale otro día, su monto cae en otro cierre.'))
    .toBeVisible({ timeout: 120_000 });
  await expect(dialog).toBeHidden();
  await expect(page.getByText('Abono de $10,00 registrado. Saldo restante: $40,00.')).toBeVisible();
  fiscalTill.printer.control('fault none');
  expect((await fiscalTill.printer.state()).last_debit_note).toBe(0);
  expect(await pendingNotes(fiscalTill)).toEqual([expect.objectContaining({ type: 'debit', status: 'pending' })]);
  expect(await payments(fiscalTill)).toHaveLength(1);

  // The queued note is the one «Notas fiscales pendientes» offers, and it prints from there.
  // The payment's toasts lie over the top bar's right end, and one under the pointer stays
  // open: the pointer leaves them and they go, as they do for a cashier.
  await page.mouse.move(10, 400);
  await expect(page.locator('[data-sonner-toast]')).toHaveCount(0, { timeout: 30_000 });
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Fiscal' }).click();
  await page.getByRole('menuitem', { name: /Notas fiscales pendientes/ }).click();
  const notes = page.getByRole('dialog', { name: 'Notas fiscales pendientes' });
  await notes.getByRole('button', { name: 'Imprimir' }).click();
  await expect(page.getByText('Nota de débito N° 1 emitida')).toBeVisible({ timeout: 60_000 });
  expect((await fiscalTill.printer.state()).last_debit_note).toBe(1);
  expect(await pendingNotes(fiscalTill)).toEqual([expect.objectContaining({ status: 'emitted', documentNumber: '1' })]);
});
