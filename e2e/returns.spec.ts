// Returns at the counter through the test host and the back-end simulator: the start from
// "#<number>" behind a supervisor, the chooser of sales sharing a number, the refusals, the
// return mode surviving a reload (and a damaged copy abandoned), and a card charge voided by
// an earlier unfinished return that cannot be abandoned without a supervisor.
import { TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, test } from './fixtures/backend';
import { sql } from './fixtures/paired-till';
import { SUPERVISOR_PIN, banner, onTheCounter, returnsSeed, sold, startReturn, toast } from './fixtures/returns';

test.describe.configure({ timeout: 240_000 });

test.use({ seed: async ({}, use) => use(returnsSeed()) });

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
