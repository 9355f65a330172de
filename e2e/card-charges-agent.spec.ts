// Card charges through the real test host, its HTTP client and the simulated card agent
// and pin pad: the journal row while the agent holds a charge, each answer's row, a
// double "Cobrar" charged once, an answer later than the agent's limit, and «Cobros con
// tarjeta sin respaldo» resolving what a lost answer leaves behind. The cashier's side is
// the test host's charge screen.
import type { APIRequestContext, Page } from '@playwright/test';
import { expect, test, type CardAgentFault, type CardTillFixture } from './fixtures/card-agent';
import { sql } from './fixtures/paired-till';

const TIMEOUT_TEXT = 'El punto de venta no respondió a tiempo (cobro). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.';

interface Till extends CardTillFixture {
  page: Page;
  request: APIRequestContext;
}

/** `more`: further test parameters (`agente_espera`, the agent's shorter limit). */
async function openCharge(till: Till, factura: string, more: Record<string, string> = {}): Promise<void> {
  const query = new URLSearchParams({ token: till.host.token, agente: till.agent.url, monto: '150', tarjeta: 'TDD', doc: 'V-12.345.678', factura, ...more });
  await till.page.goto(`${till.host.origin}/__prueba/cobro?${query.toString()}`);
  await expect(till.page.getByRole('dialog', { name: 'Cobrar con punto de venta' })).toBeVisible();
}

async function openChargesWithoutSale(till: Till): Promise<void> {
  const query = new URLSearchParams({ token: till.host.token, agente: till.agent.url });
  await till.page.goto(`${till.host.origin}/__prueba/cobros-sin-respaldo?${query.toString()}`);
  await expect(till.page.getByRole('dialog', { name: 'Cobros con tarjeta sin respaldo' })).toBeVisible();
}

const charges = (till: Till, factura: string) =>
  sql(till, till.request, 'SELECT * FROM terminal_charges WHERE provisional_number = ? ORDER BY created_at, rowid', [factura]);

const cobrar = (page: Page) => page.getByRole('dialog', { name: 'Cobrar con punto de venta' }).getByRole('button', { name: 'Cobrar', exact: true });

test('approved: in flight while the agent holds the charge, then the agent\'s operation number', async ({ cardTill, page, request }) => {
  const till = { ...cardTill, page, request };
  await cardTill.agent.armFault({ name: 'respuesta retenida', lateMs: 600_000, times: 1 });
  await openCharge(till, '0042');
  await cobrar(page).click();
  await expect(page.getByText('Esperando al punto de venta…')).toBeVisible();
  await expect.poll(async () => (await charges(till, '0042')).map((r) => r.status)).toEqual(['in_flight']);
  await cardTill.agent.release();

  await expect(page.getByText(/^Cobro aprobado\. Nº \d+/)).toBeVisible();
  const [ledger] = await cardTill.agent.ledger();
  expect(ledger).toMatchObject({ invoiceNumber: '0042', amountBs: 150, duplicate: false });
  await expect.poll(async () => (await charges(till, '0042'))[0]).toMatchObject({
    status: 'approved', outcome: 'approved', reference: ledger!.reference, amount_bs: 150, method_code: 'TDD',
  });
});

const REFUSALS: { name: string; fault: CardAgentFault; text: string; row: Record<string, unknown>; charged: number }[] = [
  {
    name: '"NEGADA 116" is failed with the bank\'s reason',
    fault: { name: 'fondos', declined: 'NEGADA 116', codigo: '116', times: 1 },
    text: 'Fondos insuficientes en la cuenta del cliente.',
    row: { status: 'failed', outcome: 'rejected', reference: null },
    charged: 0,
  },
  {
    name: 'a dropped answer stays in flight with no payment: the agent may have charged',
    fault: { name: 'sin respuesta', drop: true, times: 1 },
    text: TIMEOUT_TEXT,
    row: { status: 'in_flight', outcome: 'unknown', reference: null },
    charged: 1,
  },
];

for (const refusal of REFUSALS) {
  test(refusal.name, async ({ cardTill, page, request }) => {
    const till = { ...cardTill, page, request };
    await cardTill.agent.armFault(refusal.fault);
    await openCharge(till, '0043');
    await cobrar(page).click();
    await expect(page.getByRole('alert').filter({ hasText: refusal.text })).toBeVisible();
    // The form is back for another try; nothing was approved.
    await expect(cobrar(page)).toBeEnabled();
    await expect(page.getByTestId('ultimo-cobro')).not.toContainText('approved');
    expect(await charges(till, '0043')).toEqual([expect.objectContaining(refusal.row)]);
    expect(await cardTill.agent.ledger()).toHaveLength(refusal.charged);
  });
}

test('the agent down: nothing could leave, so the charge is failed with what to check', async ({ cardTill, page, request }) => {
  const till = { ...cardTill, page, request };
  await openCharge(till, '0044');
  await cardTill.agent.stopAgent();
  await cobrar(page).click();
  await expect(page.getByText('No se pudo contactar el punto de venta (cobro). Revise que la API Merchant esté corriendo.')).toBeVisible();
  expect(await charges(till, '0044')).toEqual([expect.objectContaining({ status: 'failed', outcome: 'terminal_error' })]);
});

test('a double "Cobrar" sends one charge', async ({ cardTill, page, request }) => {
  const till = { ...cardTill, page, request };
  await openCharge(till, '0045');
  await cobrar(page).dblclick();
  await expect(page.getByText(/^Cobro aprobado\. Nº \d+/)).toBeVisible();
  expect((await cardTill.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion')).toHaveLength(1);
  expect(await cardTill.agent.ledger()).toHaveLength(1);
  expect(await charges(till, '0045')).toHaveLength(1);
});

test('«Cobros con tarjeta sin respaldo»: a lost answer offers only the two manual ways out; a charged one is voided on the agent', async ({ cardTill, page, request }) => {
  const till = { ...cardTill, page, request };
  await cardTill.agent.armFault({ name: 'sin respuesta', drop: true, times: 1 });
  await openCharge(till, '0046');
  await cobrar(page).click();
  await expect(page.getByText(TIMEOUT_TEXT)).toBeVisible();
  await openCharge(till, '0047');
  await cobrar(page).click();
  await expect(page.getByText(/^Cobro aprobado\. Nº \d+/)).toBeVisible();
  const [lost] = await charges(till, '0046');
  const [charged] = await charges(till, '0047');

  await openChargesWithoutSale(till);
  const lostRow = page.getByRole('group', { name: `Cobro ${lost!.id as string}` });
  await expect(lostRow.getByText('Sin respuesta')).toBeVisible();
  await expect(lostRow.getByRole('button')).toHaveText(['Ya está registrado', 'No se cobró']);
  const chargedRow = page.getByRole('group', { name: `Cobro ${charged!.reference as string}` });
  await expect(chargedRow.getByText('Cobrado sin venta')).toBeVisible();

  await chargedRow.getByRole('button', { name: 'Devolver la plata (anular)' }).click();
  await expect(page.getByText('Cobro anulado: la plata vuelve al cliente.')).toBeVisible();
  await expect(chargedRow).toHaveCount(0);
  expect((await cardTill.agent.ledger()).find((l) => l.invoiceNumber === '0047')).toMatchObject({ voided: true });
  expect((await charges(till, '0047'))[0]).toMatchObject({ status: 'voided', awaiting_return: 0 });

  // The agent's ledger says the lost one was charged: "Ya está registrado" settles it.
  await lostRow.getByRole('button', { name: 'Ya está registrado' }).click();
  await expect(page.getByText('No hay cobros pendientes. Todo lo cobrado con tarjeta tiene su venta.')).toBeVisible();
  expect((await charges(till, '0046'))[0]).toMatchObject({ status: 'settled' });
});

test('the host killed while the agent holds a charge: after the restart the row is there and nothing is sent again', async ({ cardTill, page, request }) => {
  const till = { ...cardTill, page, request };
  await cardTill.agent.armFault({ name: 'respuesta retenida', lateMs: 600_000, times: 1 });
  await openCharge(till, '0048');
  await cobrar(page).click();
  await expect.poll(async () => (await cardTill.agent.requests()).filter((r) => r.answer === 'retenida')).toHaveLength(1);
  await cardTill.host.crashAndRestart();
  await cardTill.agent.release();

  expect(await charges(till, '0048')).toEqual([expect.objectContaining({ status: 'in_flight', reference: null })]);
  await openChargesWithoutSale(till);
  const [row] = await charges(till, '0048');
  await expect(page.getByRole('group', { name: `Cobro ${row!.id as string}` }).getByText('Sin respuesta')).toBeVisible();
  expect((await cardTill.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion')).toHaveLength(1);
  expect(await cardTill.agent.ledger()).toEqual([expect.objectContaining({ invoiceNumber: '0048', amountBs: 150 })]);
});

test('an answer later than the agent\'s limit: in flight with no payment, the late answer not taken, resolved by hand', async ({ cardTill, page, request }) => {
  const till = { ...cardTill, page, request };
  // The agent charges and holds its answer; the test host's page gives up after 2 s instead of 90 s.
  await cardTill.agent.armFault({ name: 'tarde', lateMs: 600_000, times: 1 });
  await openCharge(till, '0049', { agente_espera: '2000' });
  await cobrar(page).click();
  await expect(page.getByText('Esperando al punto de venta…')).toBeVisible();
  await expect(page.getByRole('alert').filter({ hasText: TIMEOUT_TEXT })).toBeVisible();
  await expect(cobrar(page)).toBeEnabled();
  await expect(page.getByTestId('ultimo-cobro')).not.toContainText('approved');
  expect(await charges(till, '0049')).toEqual([expect.objectContaining({ status: 'in_flight', outcome: 'unknown', reference: null })]);

  // The agent answers now, approved: the till gave up on that request, so nothing changes.
  await cardTill.agent.release();
  await expect.poll(async () => (await cardTill.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion').map((r) => r.answer)).toEqual(['tarde']);
  expect(await cardTill.agent.ledger()).toEqual([expect.objectContaining({ invoiceNumber: '0049', amountBs: 150 })]);
  expect(await charges(till, '0049')).toEqual([expect.objectContaining({ status: 'in_flight', outcome: 'unknown', reference: null })]);

  await openChargesWithoutSale(till);
  const [row] = await charges(till, '0049');
  const lateRow = page.getByRole('group', { name: `Cobro ${row!.id as string}` });
  await expect(lateRow.getByText('Sin respuesta')).toBeVisible();
  await expect(lateRow.getByRole('button')).toHaveText(['Ya está registrado', 'No se cobró']);
  // The pin pad's voucher shows it went through: "Ya está registrado" settles it with its note.
  await lateRow.getByRole('button', { name: 'Ya está registrado' }).click();
  await expect(page.getByText('No hay cobros pendientes. Todo lo cobrado con tarjeta tiene su venta.')).toBeVisible();
  expect((await charges(till, '0049'))[0]).toMatchObject({ status: 'settled', message: 'Resuelto a mano: el cobro está registrado por fuera del POS.' });
  expect((await cardTill.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion')).toHaveLength(1);
});

test('a sale whose charge got no answer is not charged again: an agent that charges a repeated number twice gets one request', async ({ cardTill, page, request }) => {
  const till = { ...cardTill, page, request };
  // The answer is lost after the agent charged; this agent would charge the same number again.
  await cardTill.agent.armFault({ name: 'sin respuesta', drop: true, times: 1 });
  await cardTill.agent.armFault({ name: 'repite', duplicate: true, times: 1 });
  await openCharge(till, '0050');
  await cobrar(page).click();
  await expect(page.getByRole('alert').filter({ hasText: TIMEOUT_TEXT })).toBeVisible();
  await cobrar(page).click();
  await expect(page.getByRole('alert').filter({ hasText: 'Esta venta tiene un cobro con tarjeta que quedó sin respuesta' })).toBeVisible();

  expect((await cardTill.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion')).toHaveLength(1);
  expect(await cardTill.agent.ledger()).toEqual([expect.objectContaining({ invoiceNumber: '0050', duplicate: false })]);
  expect(await charges(till, '0050')).toEqual([expect.objectContaining({ status: 'in_flight', outcome: 'unknown' })]);
});
