// The card provider through the real host's HTTP client and the simulated card agent
// and pin pad: the charge's bytes in the agent's order, a connection cut after the charge
// left, and the pin pad's port found and repaired so the next charge goes through.
import { readFileSync, readdirSync } from 'node:fs';
import { expect, test, type CardTillFixture } from './fixtures/card-agent';
import { sql } from './fixtures/paired-till';

function agentScreen({ host, sim, agent }: CardTillFixture, params: Record<string, string> = {}): string {
  const query = new URLSearchParams({ token: host.token, backend: sim.url, agente: agent.url, ...params });
  return `${host.origin}/__prueba/agente?${query.toString()}`;
}

test('a charge leaves with its fields in the agent\'s order and comes back approved', async ({ page, cardTill }) => {
  await page.goto(agentScreen(cardTill, { factura: '700123' }));
  await page.getByRole('button', { name: 'Cobrar Bs. 10,00' }).click();
  await expect(page.getByRole('status')).toHaveText('Cobro aprobado.');
  const [charge] = (await cardTill.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion');
  expect(charge?.body).toMatch(
    /^\{"continuityFlag":0,"transferBuffer":"","sitefFunction":0,"value":10,"saleInvoice":"700123","invoiceDate":"\d{6}","invoiceTime":"\d{6}","tarjeta":"2","cedula":"12345678","tipo":"1"\}$/,
  );
  expect((await cardTill.agent.ledger()).map((c) => [c.invoiceNumber, c.amountBs])).toEqual([['700123', 10]]);
});

test('a connection cut after the charge arrived reads as unknown, never as failed', async ({ page, cardTill }) => {
  await cardTill.agent.armFault({ drop: true });
  await page.goto(agentScreen(cardTill));
  await page.getByRole('button', { name: 'Cobrar Bs. 10,00' }).click();
  await expect(page.getByRole('status')).toHaveText(
    'El punto de venta no respondió a tiempo (cobro). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.',
  );
});

test('the agent looking on another port: detected, repaired, and the next charge goes through', async ({ page, request, cardTill }) => {
  const { agent } = cardTill;
  // The till remembers its own agent's path, as it does once it has seen it run: other tests'
  // agents run on this machine at the same time, and a till with no path on record takes the first.
  await sql(cardTill, request, "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('pos_sitef_agente', ?, datetime('now'))", [agent.exe]);
  const pinpadPort = agent.pinpad.port;
  // Where the pin pad used to be: nothing answers there now. (Not a freed pseudo-terminal:
  // another test may open it again meanwhile.)
  const stalePort = '/dev/ttyVELTO0';
  await agent.restartWithIni(stalePort);

  await page.goto(agentScreen(cardTill));
  await page.getByRole('button', { name: 'Cobrar Bs. 10,00' }).click();
  await expect(page.getByRole('status')).toHaveText(/^El pinpad no responde\./);

  await page.getByRole('button', { name: 'Detectar el puerto del pinpad' }).click();
  await expect(page.getByRole('status')).toHaveText(
    `El pinpad está en ${pinpadPort}, pero SiTef lo busca en ${stalePort}. Use «Corregir el puerto del pinpad».`,
  );
  await expect(page.getByLabel('Detalle')).toContainText(`${pinpadPort} — Gertec PPC930 PinPad  ← pinpad`);

  await page.getByRole('button', { name: 'Corregir el puerto del pinpad' }).click();
  await expect(page.getByRole('status')).toHaveText(
    `Listo: SiTef ahora busca el pinpad en ${pinpadPort}. Se reinició el programa de SiTef; espere unos segundos y use «Pruebas de comunicación».`,
  );
  expect(readFileSync(agent.ini, 'latin1')).toBe(`[Geral]\r\nTerminal=12345678\r\n[PinPad]\r\nPorta=${pinpadPort}\r\nVelocidad=115200\r\n`);
  const backups = readdirSync(agent.folder).filter((f) => f.startsWith('CliSitef.ini.antes-'));
  expect(backups).toHaveLength(1);
  expect(readFileSync(`${agent.folder}/${backups[0]}`, 'latin1')).toContain(`Porta=${stalePort}\r\n`);

  // The restarted agent takes a moment to listen: ask until it answers (a refused
  // connection sends nothing), then charge once.
  await expect(async () => {
    await page.getByRole('button', { name: 'Pruebas de comunicación' }).click();
    await expect(page.getByRole('status')).toHaveText('SiTef activo: el servicio responde.', { timeout: 2_000 });
  }).toPass({ timeout: 30_000 });
  await page.getByRole('button', { name: 'Cobrar Bs. 10,00' }).click();
  await expect(page.getByRole('status')).toHaveText('Cobro aprobado.');
  expect((await agent.ledger()).filter((c) => !c.voided)).toHaveLength(1);
});
