// The batch close through the real test host, its HTTP client and the simulated card
// agent: reading batch 12 while the till still holds batches 10 and 11 open, a close the
// terminal refuses, then the forced close. The cashier's side is the test host's batch screen.
import type { APIRequestContext, Page } from '@playwright/test';
import { expect, test, type CardTillFixture } from './fixtures/card-agent';
import { sql } from './fixtures/paired-till';

interface Till extends CardTillFixture {
  page: Page;
  request: APIRequestContext;
}

/** What the bootstrap would have written: the pin pad's service and its payment method. */
async function configure(till: Till): Promise<void> {
  await sql(till, till.request, "INSERT INTO app_settings (key, value) VALUES ('pos_servicios_de_pago', ?)", [
    JSON.stringify({ proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['pinpad'] }),
  ]);
  await sql(till, till.request, "INSERT INTO payment_methods (id, code, label, kind, pos_driver) VALUES ('m-tdd', 'TDD', 'Punto integrado', 'punto_venta', 'sitef')");
}

async function journalCharge(till: Till, id: string, batch: string, amountBs: number): Promise<void> {
  await sql(till, till.request,
    "INSERT INTO terminal_charges (id, provider, method_code, card_type, amount_bs, status, batch) VALUES (?, 'sitef', 'TDD', 'debito', ?, 'settled', ?)",
    [id, amountBs, batch]);
}

/** A charge the agent makes in its current batch, as the till would have sent it. */
async function agentCharge(till: Till, invoice: string, amountBs: number): Promise<void> {
  const response = await fetch(`${till.agent.url}/api/ventaTransaccion`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ continuityFlag: 0, transferBuffer: '', sitefFunction: 0, value: amountBs, saleInvoice: invoice, invoiceDate: '261217', invoiceTime: '120000', tarjeta: '2', cedula: '12345678', tipo: '1' }),
  });
  expect(await response.json()).toMatchObject({ codigo: '0' });
}

const batchRows = (till: Till) =>
  sql(till, till.request, 'SELECT kind, ok, outcome, batch, system_total_bs FROM terminal_batches ORDER BY created_at, rowid');

test('batch 12 read with 10 and 11 open, a refused close, then "Forzar el cierre del lote" sends "FORZADO"', async ({ cardTill, page, request }) => {
  const till = { ...cardTill, page, request };
  await configure(till);
  await journalCharge(till, 'c10', '10', 100);
  await journalCharge(till, 'c11', '11', 20);
  await journalCharge(till, 'c12', '12', 1000);
  await cardTill.agent.setTerminal({ lote: 12 });
  await agentCharge(till, '0042', 999.99);

  const query = new URLSearchParams({ token: cardTill.host.token, agente: cardTill.agent.url });
  await page.goto(`${cardTill.host.origin}/__prueba/lote?${query.toString()}`);
  const dialog = page.getByRole('dialog', { name: 'Cierre de lote del punto de venta' });
  const card = dialog.getByTestId('lote-sitef');
  await expect(card.getByText('lote 10 · Bs. 100,00')).toBeVisible();
  await expect(card.getByText('Primero se leen los totales: cerrar sin haberlos leído deja el cuadre sin evidencia.')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Cerrar lote' })).toBeDisabled();

  await card.getByRole('button', { name: 'Leer totales del equipo' }).click();
  await expect(card.getByText('El monto cuadra con el equipo.')).toBeVisible();
  await expect(card.getByText(/^El equipo va por el lote 12, así que los lotes 10 \(Bs\. 100,00\), 11 \(Bs\. 20,00\) ya se cerraron/)).toBeVisible();
  expect(await batchRows(till)).toEqual([
    { kind: 'report', ok: 1, outcome: 'approved', batch: '12', system_total_bs: 1000 },
    { kind: 'close', ok: 1, outcome: 'closed_elsewhere', batch: '10', system_total_bs: 100 },
    { kind: 'close', ok: 1, outcome: 'closed_elsewhere', batch: '11', system_total_bs: 20 },
  ]);

  await cardTill.agent.armFault({ on: '5', name: 'cierre negado', declined: 'ERROR CIERRE DE LOTE', times: 1 });
  await card.getByRole('button', { name: 'Cerrar lote' }).click();
  await page.getByRole('dialog', { name: '¿Cerrar el lote?' }).getByRole('button', { name: 'Cerrar lote' }).click();
  await expect(card.getByText('El cierre normal no salió')).toBeVisible();
  await card.getByRole('button', { name: 'Forzar el cierre del lote' }).click();
  await expect(page.getByText('Lote cerrado a la fuerza. Revise con el banco las transacciones que quedaron sin confirmar.')).toBeVisible();

  const closes = (await cardTill.agent.requests()).filter((r) => r.opmenu === '5').map((r) => r.body);
  expect(closes).toEqual(['{"opmenu":"5","doc":""}', '{"opmenu":"5","doc":"FORZADO"}']);
  expect((await batchRows(till)).slice(3)).toEqual([
    expect.objectContaining({ kind: 'close', ok: 0, batch: null, system_total_bs: null }),
    { kind: 'close', ok: 1, outcome: 'approved', batch: '12', system_total_bs: 1000 },
  ]);
  // The dialog reloaded: no batch is left open.
  await expect(card.getByText(/^lote 12/)).toHaveCount(0);
});
