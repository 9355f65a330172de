// Notes at the counter in Chromium through the test host, the back-end simulator and the
// simulated fiscal printer: a debit note walked from F9 to the done dialog (one note on the
// printer, one registration), a perceiving branch whose printer lacks IGTF charging it in
// bolivars only, another till's invoice refused before any payment, and the
// office's note of this machine printed once from «Notas fiscales pendientes» and registered.
import type { APIRequestContext, Locator, Page } from '@playwright/test';
import { TEST_BRANCH, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { expect, test, type FiscalTillFixture } from './fixtures/fiscal-printer';
import { cashierToken, harnessUrl, holdReferenceDownload, pairTill, sql } from './fixtures/paired-till';

const SHIFT = 'cs-notas-1';
const SERIAL = 'ZPA2000343'; // the simulated printer's own
const PIN = '975310';

test.use({
  seed: async ({}, use) => {
    const seed = testSeed();
    seed.users.push({
      id: 'u-sup', username: 'super', email: 'super@prueba.demo', fullName: 'Supervisora', password: 'secreta2', pin: PIN,
      role: 'supervisor', permissions: ['cash.adjust'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
    });
    await use(seed);
  },
});

/** The paired till with its shift, bolivar cash, a rate of 40, the printer bound, and a sale of `terminalId` invoiced as 00000123. */
async function atTheCounter(till: FiscalTillFixture, request: APIRequestContext, page: Page, invoicedAt = TEST_TERMINAL, perceivesIgtf = false) {
  const { host, printer, sim } = till;
  if (perceivesIgtf) await sim.control('POST', `/branches/${TEST_BRANCH}`, { isWithholdingAgent: true });
  await pairTill(till, request);
  await holdReferenceDownload(till);
  const token = await cashierToken(till);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await sim.control('POST', '/records/cashSessions', {
    id: SHIFT, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  const run = (query: string, values: unknown[] = []) => sql(till, request, query, values);
  const now = new Date().toISOString();
  await run("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, ?, datetime('now'))", [TEST_BRANCH, perceivesIgtf ? 1 : 0]);
  await run("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now')), ('t-2', ?, 'CAJA-T2', 'Caja rápida', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH, TEST_BRANCH]);
  await run("INSERT INTO payment_methods (id, code, label, currency, kind, sort_order) VALUES ('pm-bs', 'EFECTIVO_BS', 'Efectivo (Bs)', 'VES', 'efectivo', 1)");
  await run("INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES ('r-1', 'USD', 'VES', 'BCV', 40, date('now', '-30 day'))");
  await run('INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at) VALUES (?, ?)', ['exchange_rates', now]);
  await run(
    `INSERT INTO local_sale_tickets (id, terminal_id, branch_id, cash_session_id, status, type, ticket_number, total_usd, exchange_rate_usd_bs, created_at, payload_json, cached_at, sync_status)
     VALUES ('v-123', ?, ?, 's-antes', 'finalized', 'sale', 45, 2.9, 40, '2025-03-10T15:00:00.000Z', ?, datetime('now'), 'synced')`,
    [invoicedAt, TEST_BRANCH, JSON.stringify({
      clientUuid: 'v-123', fiscalDocumentNumber: '00000123', fiscalDocumentDate: '2025-03-10', fiscalMachineSerial: SERIAL,
      customer: { documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez' },
      items: [{ productId: 'p-gasa', productName: 'Gasa estéril', unitPriceUsd: 2.9, vatRate: 0.16, discountPercent: 0, quantity: 1 }],
      payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 2.9, amountBs: 116 }],
    })]);
  for (const [key, value] of [['enabled', true], ['port', printer.port], ['pairedFiscalSerial', SERIAL]] as const) {
    expect(await host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value })).toHaveProperty('ok');
  }
  expect(await host.ipc(request, 'store|save', { path: '.fiscal.dat' })).toHaveProperty('ok');
  await page.goto(harnessUrl(till, '/dashboard'));
}

/** "Flete" for Bs 116,00 at 16 % with the reason «Gastos y recargos»: the payment shows. */
async function fillCharge(page: Page, dialog: Locator) {
  await dialog.getByLabel('Concepto del cargo').fill('Flete');
  await dialog.getByLabel('Monto (Bs, IVA incl.)').fill('116,00');
  await dialog.getByLabel('Motivo (justificación)').click();
  await page.getByRole('option', { name: 'Gastos y recargos' }).click();
}

async function openDebitNote(page: Page) {
  await expect(page.getByRole('navigation', { name: 'Menús de la caja' })).toBeVisible({ timeout: 30_000 });
  await page.keyboard.press('F9');
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await pin.getByLabel('PIN').fill(PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  const dialog = page.getByRole('dialog', { name: 'Nota de débito (cargo sobre factura)' });
  await expect(dialog).toBeVisible();
  await dialog.getByLabel('N° de factura fiscal (o ticket)').fill('45');
  await dialog.getByRole('button', { name: 'Buscar' }).click();
  return dialog;
}

test('a debit note from F9: 116,00 at 16 % is paid in bolivars, printed once as base 100,00 and VAT 16,00, and registered', async ({ fiscalTill, page, request }) => {
  test.setTimeout(120_000);
  await atTheCounter(fiscalTill, request, page);
  const dialog = await openDebitNote(page);
  await expect(dialog.getByTestId('factura-afectada')).toContainText('Factura 00000123 · 10/03/2025 · José Pérez (V-12345678)');
  await fillCharge(page, dialog);
  await expect(dialog.getByText('Recargo adicional por concepto de flete y transporte de mercancía no incluidos en la Factura N° 00000123 de fecha 10/03/2025.')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Emitir la nota' })).toBeDisabled();

  const cobro = dialog.getByRole('region', { name: 'Paso 3 · Cobro' });
  await cobro.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await page.getByRole('dialog').filter({ hasText: 'Monto en Bs' }).getByRole('button', { name: 'Agregar' }).click();
  await expect(dialog.getByLabel('Monto (Bs, IVA incl.)')).toBeDisabled();
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  await expect(page.getByText('Hay pagos cobrados en esta nota: emítala, o quítelos antes de cerrar (la tarjeta se anula en el punto).')).toBeVisible();
  await dialog.getByRole('button', { name: 'Emitir la nota' }).click();

  const done = page.getByRole('dialog', { name: 'Nota de débito emitida' });
  await expect(done).toBeVisible({ timeout: 60_000 });
  await expect(done.getByText('Nota de débito N° 1')).toBeVisible();
  await expect(done.getByText('Afecta la factura N° 00000123 · 10/03/2025')).toBeVisible();
  const state = await fiscalTill.printer.state();
  expect(state.last_debit_note).toBe(1);
  expect(state.debit).toMatchObject({ general_base: 10000, general_tax: 1600 });
  const notes = ((await fiscalTill.sim.control('GET', '/records')) as { debitNotes?: Record<string, unknown>[] }).debitNotes ?? [];
  expect(notes).toEqual([expect.objectContaining({ clientUuid: `debit-pos:${SERIAL}:1`, affectedInvoiceNumber: '00000123', taxableBaseBs: 100, vatBs: 16 })]);
  expect(await sql(fiscalTill, request, "SELECT kind, sync_status FROM pending_note_registrations")).toEqual([{ kind: 'debit_pos', sync_status: 'synced' }]);
  await done.getByRole('button', { name: 'Listo' }).click();
});

test('a branch that perceives IGTF with a printer not programmed for it charges the note in bolivars: no foreign method is offered', async ({ fiscalTill, page, request }) => {
  await atTheCounter(fiscalTill, request, page, TEST_TERMINAL, true);
  await sql(fiscalTill, request, `INSERT INTO payment_methods (id, code, label, currency, kind, sort_order) VALUES
    ('pm-usd', 'EFECTIVO_USD', 'Efectivo ($)', 'USD', 'efectivo', 2), ('pm-eur', 'EFECTIVO_EUR', 'Efectivo (€)', 'EUR', 'efectivo', 3),
    ('pm-zelle', 'ZELLE', 'Zelle', 'USD', 'transferencia', 4)`);
  const dialog = await openDebitNote(page);
  await expect(dialog.getByTestId('factura-afectada')).toContainText('Factura 00000123');
  await fillCharge(page, dialog);

  const cobro = dialog.getByRole('region', { name: 'Paso 3 · Cobro' });
  await expect(cobro.getByText('La impresora no está configurada para IGTF: esta nota se cobra en bolívares.')).toBeVisible();
  await expect(cobro.getByRole('button', { name: 'Efectivo (Bs)' })).toBeVisible();
  for (const foreign of ['Efectivo ($)', 'Efectivo (€)', 'Zelle']) await expect(cobro.getByRole('button', { name: foreign })).toHaveCount(0);
});

test('another till\'s invoice is refused before any payment', async ({ fiscalTill, page, request }) => {
  await atTheCounter(fiscalTill, request, page, 't-2');
  const dialog = await openDebitNote(page);
  await expect(page.getByText('Esta factura se emitió en la caja «Caja rápida» (código CAJA-T2). La nota de débito se hace en esa misma caja: se imprime en su máquina fiscal.')).toBeVisible();
  await expect(dialog.getByRole('region', { name: 'Paso 2 · Cargo' })).toHaveCount(0);
  await expect(dialog.getByRole('region', { name: 'Paso 3 · Cobro' })).toHaveCount(0);
});

test('the office\'s note of this machine prints once from «Notas fiscales pendientes» and is registered', async ({ fiscalTill, page, request }) => {
  test.setTimeout(120_000);
  await atTheCounter(fiscalTill, request, page);
  await fiscalTill.sim.control('POST', '/fiscal-notes', {
    id: 'nc-oficina', branchId: TEST_BRANCH, type: 'credit', affectedInvoiceNumber: '00000123', affectedInvoiceDate: '2024-03-05',
    affectedMachineSerial: SERIAL, customerRif: 'V-12345678', customerName: 'José Pérez', exchangeRate: 40, reason: 'Devolución',
    lines: [{ name: 'Gasa estéril', unitPriceUsd: 2.9, discount: 0, quantity: 1, vatRate: 0.16 }], fxPaidUsd: 0, bsPaidUsd: 2.9, totalUsd: 2.9,
  });
  await fiscalTill.sim.control('POST', '/fiscal-notes', {
    id: 'nc-otra', branchId: TEST_BRANCH, type: 'credit', affectedInvoiceNumber: '00000077', affectedInvoiceDate: '2024-03-05',
    affectedMachineSerial: 'ZPA1999001', exchangeRate: 40, lines: [{ name: 'Gasa', unitPriceUsd: 1, quantity: 1, vatRate: 0.16 }], totalUsd: 1,
  });
  await expect(page.getByRole('navigation', { name: 'Menús de la caja' })).toBeVisible({ timeout: 30_000 });
  await page.getByRole('navigation', { name: 'Menús de la caja' }).getByRole('button', { name: 'Fiscal' }).click();
  await page.getByRole('menuitem', { name: /Notas fiscales pendientes/ }).click();
  const dialog = page.getByRole('dialog', { name: 'Notas fiscales pendientes' });
  await expect(dialog.getByTestId('nota-nc-otra')).toContainText('Solo en máquina ZPA1999001');
  await expect(dialog.getByTestId('nota-nc-otra').getByRole('button', { name: 'Imprimir' })).toHaveCount(0);
  await dialog.getByTestId('nota-nc-oficina').getByRole('button', { name: 'Imprimir' }).click();
  await expect(page.getByText('Nota de crédito N° 1 emitida')).toBeVisible({ timeout: 60_000 });
  await expect(dialog.getByTestId('nota-nc-oficina')).toHaveCount(0);

  const state = await fiscalTill.printer.state();
  expect(state.last_credit_note).toBe(1);
  const records = (await fiscalTill.sim.control('GET', '/records')) as { emittedNotes?: Record<string, unknown>[] };
  expect(records.emittedNotes).toEqual([expect.objectContaining({ noteId: 'nc-oficina', documentNumber: '1' })]);
  await dialog.getByRole('button', { name: 'Refrescar' }).click();
  await expect(dialog.getByTestId('nota-nc-oficina')).toHaveCount(0);
  await expect(dialog.getByTestId('nota-nc-otra')).toBeVisible();
  expect((await fiscalTill.printer.state()).last_credit_note).toBe(1);
});
