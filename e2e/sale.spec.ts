// Sales through the test host's sale harness: the cart of the paired till with the payment
// panel and F2, the till's shift, the customer named in the address, the simulated fiscal
// printer. Each sale reaches the back end once, under its client UUID as the idempotency
// key, and prints at most one document, whatever fails on the way.
import { TEST_BRANCH, TEST_TERMINAL } from '../simulators/backend/testing';
import type { APIRequestContext, Page } from '@playwright/test';
import type { BackendFixture } from './fixtures/backend';
import { expect, test, type FiscalTillFixture } from './fixtures/fiscal-printer';
import { cashierToken, harnessUrl, holdReferenceDownload, pairTill, sql } from './fixtures/paired-till';

const BARCODE = '7591234500017';
const TAXED = '7591234500024';
const SHIFT = 'cs-e2e-1';
const SERIAL = 'ZPA2000343'; // the simulated printer's own

/** The paired till with its shift, a product, bolivar cash, a rate and the customer, the cashier signed in. */
async function onTheCounter(backend: BackendFixture, request: APIRequestContext, page: Page) {
  await pairTill(backend, request);
  await holdReferenceDownload(backend);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await backend.sim.control('POST', '/records/cashSessions', {
    id: SHIFT, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
  });
  const now = new Date().toISOString();
  const run = (query: string, values: unknown[] = []) => sql(backend, request, query, values);
  await run("INSERT INTO local_branches (id, name, rif, is_active, is_withholding_agent, cached_at) VALUES (?, 'Centro', 'J-1', 1, 0, datetime('now'))", [TEST_BRANCH]);
  await run("INSERT INTO local_terminals (id, branch_id, code, name, is_active, cached_at) VALUES (?, ?, 'CAJA-T1', 'Mostrador', 1, datetime('now'))", [TEST_TERMINAL, TEST_BRANCH]);
  await run("INSERT INTO products (id, description, presentation, tax_type, current_price_usd) VALUES ('p-ibu', 'Ibuprofeno 400 mg', 'Caja x 10', 'exento', 4)");
  await run("INSERT INTO products (id, description, presentation, tax_type, current_price_usd) VALUES ('p-gasa', 'Gasa estéril', 'Sobre', 'general', 11.6)");
  await run("INSERT INTO product_barcodes (id, product_id, barcode, is_primary) VALUES ('bc-1', 'p-ibu', ?, 1), ('bc-2', 'p-gasa', ?, 1)", [BARCODE, TAXED]);
  await run("INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, expiration_date, quantity_available) VALUES ('l-1', 'p-ibu', ?, 'A1', '2030-01-31', 40), ('l-2', 'p-gasa', ?, 'B1', '2030-01-31', 40)", [TEST_BRANCH, TEST_BRANCH]);
  await run("INSERT INTO payment_methods (id, code, label, currency, kind, sort_order) VALUES ('pm-bs', 'EFECTIVO_BS', 'Efectivo (Bs)', 'VES', 'efectivo', 1)");
  await run("INSERT INTO exchange_rates (id, currency_from, currency_to, source, rate, effective_date) VALUES ('r-1', 'USD', 'VES', 'BCV', 40, date('now', '-30 day'))");
  await run("INSERT INTO customers (id, full_name, document, doc_type, is_active) VALUES ('c-1', 'José Pérez', '12345678', 'V', 1)");
  for (const set of ['products', 'inventory_lots', 'promotions', 'customers', 'exchange_rates']) {
    await run('INSERT OR REPLACE INTO sync_metadata (table_name, last_pulled_at) VALUES (?, ?)', [set, now]);
  }
}

async function scan(page: Page, code: string) {
  await page.evaluate((keys) => {
    const target = document.activeElement ?? document.body;
    for (const key of [...keys, 'Enter']) target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, code);
}

const shown = async (page: Page) =>
  JSON.parse((await page.getByTestId('carrito').textContent()) ?? '{}') as { lines: unknown[]; customer: { doc: string } | null; cashSessionId: string | null };

async function addScanned(page: Page, code: string, count: number) {
  await page.getByLabel('Omnibar (F4) — Venta Activa').focus();
  await scan(page, code);
  const dialog = page.getByRole('dialog', { name: 'Producto escaneado' });
  await dialog.getByRole('button', { name: 'Agregar al carrito' }).click();
  await expect(dialog).toBeHidden();
  await expect.poll(async () => (await shown(page)).lines.length).toBe(count);
}

/**
 * Every toast title the page shows from now on, kept as it appears: a toast lives only a few
 * seconds and a later one may push it out, so the test reads what was shown, not what is left.
 */
async function keepToasts(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { shownToasts: string[] }).shownToasts = seen;
    const take = () => {
      for (const title of document.querySelectorAll('[data-sonner-toast] [data-title]')) {
        const text = title.textContent ?? '';
        if (text && !seen.includes(text)) seen.push(text);
      }
    };
    new MutationObserver(take).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  return () => page.evaluate(() => [...(window as unknown as { shownToasts: string[] }).shownToasts]);
}

const salePosts = async (backend: BackendFixture) =>
  (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');

test('paid in bolivars, F2 and "Facturar después": one post under its client UUID, no document, the cart cleared', async ({ fiscalTill: backend, page, request }) => {
  await onTheCounter(backend, request, page);
  await page.goto(harnessUrl(backend, '/__prueba/venta', { cliente: 'V-12345678' }));
  await expect.poll(async () => (await shown(page)).cashSessionId).toBe(SHIFT);
  await expect.poll(async () => (await shown(page)).customer?.doc).toBe('V-12345678');

  await page.getByLabel('Omnibar (F4) — Venta Activa').focus();
  await scan(page, BARCODE);
  await page.getByRole('dialog', { name: 'Producto escaneado' }).getByRole('button', { name: 'Agregar al carrito' }).click();
  await expect.poll(async () => (await shown(page)).lines.length).toBe(1);

  await page.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Agregar' }).click();
  await page.getByRole('button', { name: 'F2 — Cobrar' }).click();
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Facturar después' }).click();

  await expect.poll(async () => (await shown(page)).lines.length).toBe(0);
  const posts = (await backend.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/sales/tickets');
  expect(posts).toHaveLength(1);
  const tally = (await backend.sim.control('GET', '/sales')) as { perClientUuid: Record<string, number> };
  expect(tally.perClientUuid).toEqual({ [String(posts[0]?.idempotencyKey)]: 1 });
});

/** The till with the simulated fiscal printer bound; the harness with an exempt and a 16 % line. Answers the printer's last invoice. */
async function twoLineSale(
  fiscalTill: FiscalTillFixture, request: APIRequestContext, page: Page, beforeOpening: () => Promise<void> = async () => {},
): Promise<number> {
  const { host, printer, sim } = fiscalTill;
  await onTheCounter(fiscalTill, request, page);
  await beforeOpening();
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  for (const [key, value] of [['enabled', true], ['port', printer.port], ['pairedFiscalSerial', SERIAL]] as const) {
    expect(await host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value })).toHaveProperty('ok');
  }
  expect(await host.ipc(request, 'store|save', { path: '.fiscal.dat' })).toHaveProperty('ok');
  const before = (await printer.state()).last_invoice;

  await page.goto(harnessUrl(fiscalTill, '/__prueba/venta', { cliente: 'V-12345678' }));
  await expect.poll(async () => (await shown(page)).cashSessionId).toBe(SHIFT);
  await addScanned(page, BARCODE, 1);
  await addScanned(page, TAXED, 2);
  return before;
}

/** The two-line sale paid in full in bolivar cash. */
async function paidTwoLineSale(
  fiscalTill: FiscalTillFixture, request: APIRequestContext, page: Page, beforeOpening: () => Promise<void> = async () => {},
): Promise<number> {
  const before = await twoLineSale(fiscalTill, request, page, beforeOpening);
  await page.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Agregar' }).click();
  return before;
}

/**
 * F2 and "Factura" on the paid two-line sale: the printer's last invoice goes up by one with
 * the cart's exempt, base and VAT, and the sale posts once, under its client UUID as the key,
 * with the printed number. Answers the post's body.
 */
async function invoicedOnce(fiscalTill: FiscalTillFixture, page: Page, before: number): Promise<Record<string, unknown>> {
  const { printer, sim } = fiscalTill;
  await page.keyboard.press('F2');
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Factura', exact: true }).click();

  await expect.poll(async () => (await shown(page)).lines.length, { timeout: 30_000 }).toBe(0);
  const after = await printer.state();
  expect(after.last_invoice).toBe(before + 1);
  // 4 $ exempt and 11.60 $ with VAT (10.00 base, 1.60 VAT) at 40 Bs/$, in cents.
  expect(after.sales).toMatchObject({ exempt: 16000, general_base: 40000, general_tax: 6400 });
  const posts = await salePosts(fiscalTill);
  expect(posts).toHaveLength(1);
  expect(posts[0]?.body).toMatchObject({
    clientUuid: posts[0]?.idempotencyKey,
    subtotalExemptBs: 160, subtotalTaxableBs: 400, vatAmountBs: 64,
    emittedDocuments: [expect.objectContaining({ methodKey: 'hka_fiscal', documentNumber: String(after.last_invoice) })],
  });
  const tally = (await sim.control('GET', '/sales')) as { perClientUuid: Record<string, number> };
  expect(tally.perClientUuid).toEqual({ [String(posts[0]?.idempotencyKey)]: 1 });
  return posts[0]?.body as Record<string, unknown>;
}

test('an exempt and a 16 % product, F2 and "Factura": the printer\'s last invoice goes up by one and the sale posts with its number', async ({ fiscalTill, page, request }) => {
  const before = await paidTwoLineSale(fiscalTill, request, page);
  await invoicedOnce(fiscalTill, page, before);
});

test('bolivars, two $5 bills with serials and bolivars for the rest with the IGTF: one invoice, one post with the IGTF base, the bills in the drawer', async ({ fiscalTill, page, request }) => {
  const { sim } = fiscalTill;
  const before = await twoLineSale(fiscalTill, request, page, async () => {
    // The branch charges the IGTF, the printer is programmed for it and the till takes dollar cash.
    await sim.control('POST', `/branches/${TEST_BRANCH}`, { isWithholdingAgent: true });
    await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalIgtfEnabled: true } });
    await sql(fiscalTill, request, 'UPDATE local_branches SET is_withholding_agent = 1 WHERE id = ?', [TEST_BRANCH]);
    await sql(fiscalTill, request, "INSERT INTO payment_methods (id, code, label, currency, kind, applies_igtf, sort_order) VALUES ('pm-usd', 'EFECTIVO_USD', 'Efectivo ($)', 'USD', 'efectivo', 1, 2)");
  });
  const serials = ['AB12345678', 'CD87654321'];
  // 15.60 $ at 40 Bs/$ is Bs 624,00: Bs 200,00, then $10 in bills (IGTF 3 % of $10: Bs 12,00), then Bs 36,00.
  await page.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await page.getByRole('dialog').getByLabel('Monto en Bs').fill('200');
  await page.getByRole('dialog').getByRole('button', { name: 'Agregar' }).click();
  await expect(page.getByRole('dialog')).toBeHidden();
  await page.getByRole('button', { name: 'Efectivo ($)' }).click();
  const dollars = page.getByRole('dialog');
  await dollars.getByRole('button', { name: '$5', exact: true }).click();
  await dollars.getByRole('button', { name: '$5', exact: true }).click();
  const serialBoxes = dollars.getByRole('textbox', { name: /^Serial/ });
  await expect(serialBoxes).toHaveCount(2);
  for (const [i, serial] of serials.entries()) await serialBoxes.nth(i).fill(serial);
  await dollars.getByRole('button', { name: 'Cobrar' }).click();
  await expect(dollars).toBeHidden();
  await page.getByRole('button', { name: 'Efectivo (Bs)' }).click();
  await expect(page.getByRole('dialog').getByLabel('Monto en Bs')).toHaveValue(/^36([.,]0+)?$/);
  await page.getByRole('dialog').getByRole('button', { name: 'Agregar' }).click();
  await expect(page.getByRole('dialog')).toBeHidden();

  const body = await invoicedOnce(fiscalTill, page, before);
  const clientUuid = String(body.clientUuid);
  expect(body).toMatchObject({ igtfBaseBs: 400 });
  expect(await sql(fiscalTill, request,
    'SELECT client_uuid, cash_session_id, currency, denomination, serial, direction, reason FROM cash_bills ORDER BY serial')).toEqual(
    serials.map((serial) => ({ client_uuid: clientUuid, cash_session_id: SHIFT, currency: 'USD', denomination: 5, serial, direction: 'in', reason: 'sale' })),
  );
});

test('the host killed after the print while the post hangs: restarted on the same folders, F2 prints nothing and the sale posts once under its first key', async ({ fiscalTill, page, request }) => {
  const { host, printer, sim } = fiscalTill;
  const before = await paidTwoLineSale(fiscalTill, request, page);
  await sim.arm({ route: 'POST /v1/sales/tickets', name: 'el post se cuelga', delayMs: 120_000, drop: true, times: 1 });
  await page.keyboard.press('F2');
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Factura', exact: true }).click();
  await expect.poll(async () => (await printer.state()).last_invoice, { timeout: 30_000 }).toBe(before + 1);
  await expect.poll(async () => (await salePosts(fiscalTill)).length).toBe(1);
  const firstKey = (await salePosts(fiscalTill))[0]?.idempotencyKey;

  // The window's storage outlives the host; the test host's origin changes with its port,
  // so the stored cart is carried to the new origin as the window would keep it.
  const stored = await page.evaluate(() => localStorage.getItem('brindmoor:pos-state'));
  expect(JSON.parse(stored ?? '{}').state.identidad.clientUuid).toBe(firstKey);
  await host.crashAndRestart();
  await page.addInitScript((text) => {
    if (!localStorage.getItem('brindmoor:pos-state')) localStorage.setItem('brindmoor:pos-state', text);
  }, stored ?? '');

  await page.goto(harnessUrl(fiscalTill, '/__prueba/venta', { cliente: 'V-12345678' }));
  await expect.poll(async () => (await shown(page)).lines.length).toBe(2);
  await expect.poll(async () => (await shown(page)).cashSessionId).toBe(SHIFT);
  await page.getByRole('button', { name: 'F2 — Cobrar' }).click();
  await expect(page.getByText(`Esta venta ya imprimió la factura N° ${before + 1}: se registra con ese número, sin imprimir otro papel.`)).toBeVisible();
  await expect.poll(async () => (await shown(page)).lines.length, { timeout: 30_000 }).toBe(0);
  await expect(page.getByRole('dialog', { name: 'Documento' })).toBeHidden();

  expect((await printer.state()).last_invoice).toBe(before + 1);
  const tally = (await sim.control('GET', '/sales')) as { perClientUuid: Record<string, number> };
  expect(tally.perClientUuid).toEqual({ [String(firstKey)]: 1 });
});

test('the post dropped: printed once, kept on the till and uploaded exactly once under the same key when the back end answers again', async ({ fiscalTill, page, request }) => {
  test.setTimeout(180_000);
  const { printer, sim } = fiscalTill;
  const before = await paidTwoLineSale(fiscalTill, request, page);
  // Every post is cut until the till has kept the sale: the host's HTTP client sends a request
  // again by itself when a kept-alive connection dies under it, so a counted fault may be spent
  // before the page's own post and the sale would go through live.
  await sim.arm({ route: 'POST /v1/sales/tickets', name: 'el post se corta', drop: true });
  const toasts = await keepToasts(page);
  await page.getByRole('button', { name: 'F2 — Cobrar' }).click();
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Factura', exact: true }).click();

  await expect.poll(async () => (await shown(page)).lines.length, { timeout: 30_000 }).toBe(0);
  const offline = /^Venta offline \((\d+)\) guardada · \$15,60\. Se sincronizará cuando vuelva la conexión\.$/;
  await expect.poll(toasts).toContainEqual(expect.stringMatching(offline));
  const provisional = (await toasts()).map((t) => offline.exec(t)?.[1]).find(Boolean);
  await sim.control('DELETE', '/faults'); // the back end answers again
  const tally = async () => ((await sim.control('GET', '/sales')) as { perClientUuid: Record<string, number> }).perClientUuid;
  // The upload loop's next pass comes after its back-off for the passes cut meanwhile.
  await expect.poll(tally, { timeout: 120_000 }).not.toEqual({});
  const posts = await salePosts(fiscalTill);
  expect(posts.length).toBeGreaterThanOrEqual(2); // the dropped live post, then the upload
  expect(new Set(posts.map((p) => p.idempotencyKey)).size).toBe(1);
  expect(posts.map((p) => (p.body as { provisionalNumber?: unknown }).provisionalNumber)).toEqual(posts.map(() => provisional));
  expect(await tally()).toEqual({ [String(posts[0]?.idempotencyKey)]: 1 });
  expect((await printer.state()).last_invoice).toBe(before + 1);
});

test('the companion prints and never answers: the counter says printed, the sale posts with that number, nothing prints twice', async ({ fiscalTill, page, request }) => {
  test.setTimeout(180_000);
  const { host, printer, sim } = fiscalTill;
  const before = await paidTwoLineSale(fiscalTill, request, page, () =>
    host.restart({ VELTO_BACKEND_URL: sim.url, ...printer.hostEnv, HKA_SIDECAR_FAULT: 'print-no-answer' }));
  await page.getByRole('button', { name: 'F2 — Cobrar' }).click();
  await page.getByRole('dialog', { name: 'Documento' }).getByRole('button', { name: 'Factura', exact: true }).click();

  await expect.poll(async () => (await shown(page)).lines.length, { timeout: 120_000 }).toBe(0);
  expect((await printer.state()).last_invoice).toBe(before + 1);
  const posts = await salePosts(fiscalTill);
  expect(posts).toHaveLength(1);
  expect(posts[0]?.body).toMatchObject({
    emittedDocuments: [expect.objectContaining({ methodKey: 'hka_fiscal', documentNumber: String(before + 1) })],
  });
});
