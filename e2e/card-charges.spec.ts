// Card charges through the real test host and its HTTP client with no card agent
// listening: the journal row written before the request and left "failed" with what to
// check, and «Cobros con tarjeta sin respaldo» over the till's own pos.db. The walk with
// the simulated agent (approved, declined, late and dropped answers) comes with it.
import { createServer } from 'node:net';
import type { APIRequestContext, Page } from '@playwright/test';
import { sql } from './fixtures/paired-till';
import { expect, startTestHost, tempHostFolders, test, type TestHost } from './fixtures/test-host';

/** A loopback port nothing listens on: taken, then let go. */
async function closedPort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as { port: number };
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return port;
}

interface Till {
  host: TestHost;
  agentUrl: string;
}

const tillTest = test.extend<{ till: Till }>({
  till: async ({}, use) => {
    const agentUrl = `http://127.0.0.1:${await closedPort()}`;
    const folders = tempHostFolders();
    const host = await startTestHost(folders, { env: { VELTO_CARD_AGENT_URL: agentUrl } });
    try {
      await use({ host, agentUrl });
    } finally {
      await host.stop();
      folders.dispose();
    }
  },
});

function screenUrl({ host, agentUrl }: Till, path: string, params: Record<string, string> = {}): string {
  return `${host.origin}${path}?${new URLSearchParams({ token: host.token, agente: agentUrl, ...params }).toString()}`;
}

const charges = (till: Till, request: APIRequestContext) =>
  sql(till, request, 'SELECT * FROM terminal_charges ORDER BY created_at, rowid');

const cobrar = (page: Page) => page.getByRole('dialog', { name: 'Cobrar con punto de venta' }).getByRole('button', { name: 'Cobrar', exact: true });

tillTest('the agent down: the row written first is left failed, and the cashier reads what to check', async ({ till, page, request }) => {
  await page.goto(screenUrl(till, '/__prueba/cobro', { monto: '150', tarjeta: 'TDC', doc: 'V-12.345.678', factura: '0042' }));
  await expect(page.getByText('Tarjeta de crédito · la naturaleza real la define la tarjeta que pase el cliente')).toBeVisible();
  await cobrar(page).click();
  await expect(page.getByRole('alert').filter({ hasText: 'No se pudo contactar el punto de venta (cobro). Revise que la API Merchant esté corriendo.' })).toBeVisible();
  await expect(cobrar(page)).toBeEnabled();
  expect(await charges(till, request)).toEqual([expect.objectContaining({
    status: 'failed', outcome: 'terminal_error', provisional_number: '0042', method_code: 'TDC', card_type: 'credito', amount_bs: 150, reference: null,
  })]);
});

tillTest('«Cobros con tarjeta sin respaldo»: a charge without an answer offers only the two manual ways out', async ({ till, page, request }) => {
  await sql(till, request, `INSERT INTO terminal_charges (id, provisional_number, provider, method_code, card_type, amount_bs, status, outcome, message)
    VALUES ('perdido', '0043', 'sitef', 'TDD', 'debito', 80.5, 'in_flight', 'unknown', 'El punto de venta no respondió a tiempo (cobro).')`);
  await sql(till, request, `INSERT INTO terminal_charges (id, provisional_number, provider, method_code, card_type, amount_bs, status, outcome, reference, batch)
    VALUES ('cobrado', '0044', 'sitef', 'TDD', 'debito', 120, 'approved', 'approved', '100001', '12')`);
  await page.goto(screenUrl(till, '/__prueba/cobros-sin-respaldo'));
  await expect(page.getByRole('dialog', { name: 'Cobros con tarjeta sin respaldo' })).toBeVisible();

  const lost = page.getByRole('group', { name: 'Cobro perdido' });
  await expect(lost.getByText('Sin respuesta')).toBeVisible();
  await expect(lost.getByText('Bs. 80,50')).toBeVisible();
  await expect(lost.getByRole('button')).toHaveText(['Ya está registrado', 'No se cobró']);
  const charged = page.getByRole('group', { name: 'Cobro 100001' });
  await expect(charged.getByText('Cobrado sin venta')).toBeVisible();
  await expect(charged.getByRole('button')).toHaveText(['Devolver la plata (anular)', 'Ya está registrado', 'No se cobró']);

  await lost.getByRole('button', { name: 'No se cobró' }).click();
  await expect(lost).toHaveCount(0);
  expect((await charges(till, request)).find((r) => r.id === 'perdido')).toMatchObject({
    status: 'failed', message: 'Resuelto a mano: se verificó en el equipo que no se cobró.',
  });
});
