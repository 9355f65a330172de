// Returns at the counter through the test host and the back-end simulator: the start from
// "#<number>" behind a supervisor, the chooser of sales sharing a number, the refusals, the
// return mode surviving a reload (and a damaged copy abandoned), and a card charge voided by
// an earlier unfinished return that cannot be abandoned without a supervisor.
import type { APIRequestContext, Page } from '@playwright/test';
import { todayInCaracas } from '../page/model/caracas-date';
import { fechaRequeridaPara } from '../page/payments/governing-rate';
import type { SeedData } from '../simulators/backend/state';
import { TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_TERMINAL, testSeed } from '../simulators/backend/testing';
import { expect, test, type BackendFixture } from './fixtures/backend';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';

test.describe.configure({ timeout: 240_000 });

const SUPERVISOR_PIN = '2468';

function returnsSeed(): SeedData {
  const seed = testSeed({
    products: [{
      id: 'p-gasa', sku: 'GASA-1', name: 'Gasa estéril', activeIngredient: '', presentation: 'Sobre', maker: 'Lab', barcodes: [],
      priceUsd: 10, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
    }],
    lots: [{ id: 'l-1', productId: 'p-gasa', branchId: TEST_BRANCH, lotNumber: 'B1', expiresOn: '2030-01-31', quantity: 40 }],
    rates: [{ rate: 500, effectiveDate: fechaRequeridaPara(todayInCaracas(), new Set()), source: 'BCV' }],
    paymentMethods: [
      { id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true },
      { id: 'pm-tdd', code: 'TDD', name: 'Tarjeta de débito', currency: 'VES', appliesIgtf: false, isActive: true },
    ],
  });
  seed.users.push({
    id: 's-1', username: 'supervisora', email: 'supervisora@prueba.demo', fullName: 'Supervisora', password: 'secreta2', pin: SUPERVISOR_PIN,
    role: 'supervisor', permissions: ['pos.return'], authorizedBranchIds: [TEST_BRANCH], isActive: true,
  });
  seed.terminals = seed.terminals.map((t) => ({ ...t, code: t.id === TEST_TERMINAL ? 'CAJA-01' : 'CAJA-02', name: t.id === TEST_TERMINAL ? 'Mostrador 1' : 'Mostrador 2' }));
  return seed;
}
test.use({ seed: async ({}, use) => use(returnsSeed()) });

/** A sale of the back end, invoiced, two units of gauze at Bs 450 per dollar. */
const sold = (id: string, ticketNumber: number, over: Record<string, unknown> = {}) => ({
  id, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, ticketNumber, provisionalNumber: null, status: 'finalized', type: 'sale',
  createdAt: new Date(Date.now() - 86_400_000).toISOString(), exchangeRateUsdBs: 450, totalUsd: 20, totalBs: 9000,
  subtotalExemptBs: 0, subtotalTaxableBs: 7758.62, vatAmountBs: 1241.38, igtfAmountUsd: 0,
  items: [{ id: `${id}-i1`, productId: 'p-gasa', productSku: 'GASA-1', productName: 'Gasa estéril', unitPriceUsd: 10, vatRate: 0.16, discountPercent: 0, quantity: 2, lotId: 'l-1' }],
  payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 20, amountBs: 9000 }],
  customer: { documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez' },
  fiscalDocumentNumber: `0000${String(9000 + ticketNumber)}`, fiscalDocumentDate: new Date(Date.now() - 86_400_000).toISOString(),
  ...over,
});

async function onTheCounter(till: BackendFixture, request: APIRequestContext, page: Page) {
  await pairTill(till, request, { apiKey: 'clave-de-prueba-t1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-01' });
  const token = await cashierToken(till);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await till.sim.control('POST', '/records/cashSessions', {
    id: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  await sql(till, request, "INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  for (const [id, code, name] of [[TEST_TERMINAL, 'CAJA-01', 'Mostrador 1'], [TEST_OTHER_TERMINAL, 'CAJA-02', 'Mostrador 2']]) {
    await sql(till, request, "INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, ?, ?, 1, datetime('now'))", [id, TEST_BRANCH, code, name]);
  }
  await page.goto(harnessUrl(till, '/dashboard'));
  await expect(searchBox(page)).toBeFocused({ timeout: 30_000 });
  await expect(page.getByTestId('chip-sincronizacion')).toHaveText('Actualizado', { timeout: 60_000 });
}

const searchBox = (page: Page) => page.getByLabel('Omnibar (F4) — Venta Activa');
const toast = (page: Page, text: string | RegExp) => page.locator('[data-sonner-toast]').filter({ hasText: text });
const banner = (page: Page) => page.getByRole('region', { name: 'Modo devolución' });

/** "#<n>", its "Iniciar Devolución" row, and the supervisor's PIN. */
async function startReturn(page: Page, number: string) {
  await searchBox(page).focus();
  await searchBox(page).fill('');
  await page.keyboard.type(`#${number}`, { delay: 30 });
  await expect(page.getByRole('option', { name: new RegExp(`Iniciar Devolución para Factura #${number}`) })).toBeVisible();
  await page.keyboard.press('Enter');
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await expect(pin.getByText(`iniciar la devolución del ticket #${number}`, { exact: false })).toBeVisible();
  await pin.getByLabel('PIN').fill(SUPERVISOR_PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  await expect(pin).toBeHidden();
}

test('two sales numbered 123 open the chooser; this till\'s is loaded in return mode and survives a reload, another till\'s is refused with its name and code; a damaged copy is abandoned after a reload', async ({ backend, request, page }) => {
  await backend.sim.control('POST', '/sales-tickets', { tickets: [sold('v-own', 123), sold('v-other', 123, { terminalId: TEST_OTHER_TERMINAL })] });
  await onTheCounter(backend, request, page);

  await startReturn(page, '123');
  const chooser = page.getByRole('dialog', { name: '¿Cuál venta?' });
  await expect(chooser.getByText(/^El número 123 es de 2 ventas de esta sucursal\./)).toBeVisible();
  const options = chooser.getByRole('listbox', { name: 'Ventas con ese número' }).getByRole('option');
  await expect(options).toHaveCount(2);
  const other = options.filter({ hasText: 'Caja CAJA-02' });
  await expect(other.getByText('Esta caja')).toHaveCount(0);
  await other.click();
  await expect(toast(page, 'Esta factura se emitió en la caja "Mostrador 2" (código CAJA-02). La devolución debe hacerse en esa misma caja: la nota de crédito se imprime en su máquina fiscal.')).toBeVisible();
  await expect(banner(page)).toHaveCount(0);

  await startReturn(page, '123');
  await chooser.getByRole('option').filter({ hasText: 'Esta caja' }).click();
  await expect(toast(page, 'Modo devolución · ticket 123.')).toBeVisible();
  await expect(banner(page).getByText('MODO DEVOLUCIÓN ACTIVO — TICKET #123')).toBeVisible();
  await expect(banner(page).getByText('Se devuelve a la tasa de la factura: Bs 450,0000 (hoy es 500,0000). Una devolución reversa lo que se cobró, no lo que valdría hoy.')).toBeVisible();
  await expect(page.getByRole('table', { name: 'Carrito' }).getByText('Gasa estéril')).toBeVisible();

  await page.reload();
  await expect(banner(page).getByText('MODO DEVOLUCIÓN ACTIVO — TICKET #123')).toBeVisible({ timeout: 30_000 });
  await expect(banner(page).getByText(/Se devuelve a la tasa de la factura: Bs 450,0000/)).toBeVisible();
  await banner(page).getByRole('button', { name: 'Abortar Devolución' }).click();
  await expect(banner(page)).toHaveCount(0);

  await startReturn(page, '123');
  await chooser.getByRole('option').filter({ hasText: 'Esta caja' }).click();
  await expect(banner(page)).toBeVisible();
  // The till's copy loses its items, and the ticket pull (which would mend it) is down.
  await backend.sim.arm({ route: 'GET /v1/sales/tickets', status: 503 });
  await sql(backend, request, "UPDATE local_sale_tickets SET payload_json = json_set(payload_json, '$.items', json('[]')) WHERE id = 'v-own'");
  await page.reload();
  await expect(toast(page, 'La devolución quedó a medias tras reiniciar y no se pudo recuperar. Vuelva a iniciarla desde el número de la factura.')).toBeVisible({ timeout: 30_000 });
  await expect(banner(page)).toHaveCount(0);
});

test('refusals: a return, a voided sale, an unfinished one, zero prices, no fiscal document, and one already returned counting a queued return', async ({ backend, request, page }) => {
  await backend.sim.control('POST', '/sales-tickets', { tickets: [
    sold('v-ret', 201, { type: 'return' }), sold('v-void', 202, { status: 'voided' }), sold('v-open', 203, { status: 'open' }),
    sold('v-zero', 204, { items: [{ id: 'z-1', productId: 'p-gasa', productName: 'Gasa estéril', unitPriceUsd: 0, vatRate: 0, discountPercent: 0, quantity: 1 }] }),
    sold('v-nodoc', 205, { fiscalDocumentNumber: null }), sold('v-done', 206),
  ] });
  // The earlier return stays in the upload queue: the server does not take it yet.
  await backend.sim.arm({ route: 'POST /v1/sales/returns', status: 503 });
  await onTheCounter(backend, request, page);
  await sql(backend, request, `INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, exchange_rate_usd_bs, type, payload_json, sync_status)
    VALUES ('r-1', 'cs-1', ?, ?, 450, 'return', ?, 'pending')`, [TEST_TERMINAL, TEST_BRANCH, JSON.stringify({
    clientUuid: 'r-1', cashierUserId: 'u-1', referenceTicketId: 'v-done', cashSessionId: 'cs-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH,
    exchangeRateUsdBs: 450, clientCreatedAt: new Date().toISOString(), items: [{ saleTicketItemId: 'v-done-i1', productId: 'p-gasa', quantity: 2 }],
    refunds: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 20 }], reason: 'Devolución de mercancía', restock: true, storeCreditCustomerId: null,
  })]);

  for (const [number, text] of [
    ['201', 'El 201 es una devolución, no una venta. Busque el número de la factura original.'],
    ['202', 'La venta 202 está anulada: ya se le devolvió todo al cliente.'],
    ['203', 'La venta 203 quedó sin terminar, así que no hay nada que devolver.'],
    ['204', 'Ticket 204 tiene precios en cero (datos corruptos). Recupera stock vía ajuste de inventario en el admin.'],
    ['205', 'La venta 205 está Pendiente de emisión de documento fiscal: no se le puede hacer una devolución.'],
    ['206', 'Ticket 206 ya fue devuelto completamente (incluyendo devoluciones offline en cola).'],
  ] as const) {
    await startReturn(page, number);
    await expect(toast(page, text)).toBeVisible();
    await expect(banner(page)).toHaveCount(0);
  }
});

test('a card charge voided by an earlier unfinished return is applied as a refund already given; abandoning then asks a supervisor and keeps the draft', async ({ backend, request, page }) => {
  await backend.sim.control('POST', '/sales-tickets', { tickets: [sold('v-card', 300, {
    payments: [{ paymentMethod: 'TDD', amountUsd: 20, amountBs: 9000, cardType: 'debito', posTerminalCode: 'POS-1' }],
  })] });
  await onTheCounter(backend, request, page);
  await sql(backend, request, `INSERT INTO terminal_charges (id, client_uuid, provider, method_code, card_type, amount_bs, status, reference, batch, card_last4, awaiting_return)
    VALUES ('ch-1', 'v-card', 'sitef', 'TDD', 'debito', 4500, 'voided', '778899', '12', '4242', 1)`);

  await startReturn(page, '300');
  await expect(banner(page)).toBeVisible();
  await expect(page.getByText('Esta venta ya tiene Bs. 4.500,00 devueltos')).toBeVisible();
  await expect(page.getByText('Anulación Nº 778899 · devuelta antes · ***4242')).toBeVisible();
  await page.getByRole('button', { name: 'Sumar una unidad' }).click();

  await banner(page).getByRole('button', { name: 'Abortar Devolución' }).click();
  const ask = page.getByRole('dialog', { name: 'Ya se le devolvió la plata al cliente' });
  await expect(ask.getByText(/Se anuló un cobro con tarjeta de esta venta, y eso no se puede deshacer/)).toBeVisible();
  await ask.getByRole('button', { name: 'Abandonar igual' }).click();
  const pin = page.getByRole('dialog', { name: 'Autorización requerida' });
  await expect(pin.getByText('abandonar una devolución con la plata ya devuelta', { exact: false })).toBeVisible();
  await pin.getByLabel('PIN').fill(SUPERVISOR_PIN);
  await pin.getByRole('button', { name: 'Autorizar' }).click();
  await expect(toast(page, 'Devolución abandonada. El cobro anulado queda marcado como "devuelto sin devolución" hasta que alguien lo resuelva.')).toBeVisible();
  await expect(banner(page)).toHaveCount(0);
  const drafts = await sql(backend, request, 'SELECT ticket_id, payload_json FROM return_drafts');
  expect(drafts.map((d) => [d.ticket_id, (JSON.parse(String(d.payload_json)) as { productId: string; quantity: number }[]).map((l) => [l.productId, l.quantity])]))
    .toEqual([['v-card', [['p-gasa', 1]]]]);
});
