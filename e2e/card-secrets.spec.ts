// Card numbers and track data that an agent puts in its answers never reach the till's
// disk or logs: after charges whose answers carry them (in the answer's fields and on the
// voucher), a byte scan of every file under the host's folders (pos.db and its WAL, the
// store files, any log) and of the host's stderr and the page's console finds neither;
// the last four digits are kept, which shows the scan reads what the till wrote.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test, type CardAgentFault, type CardTillFixture } from './fixtures/card-agent';
import { sql } from './fixtures/paired-till';

// Cards the simulated pin pad reads, each with the track 2 it builds: number, "=", expiry, service code, discretionary data.
const CARDS = [
  { pan: '4539148803436467', type: 'debito', tarjeta: 'TDD', fault: { fullCard: true } },
  { pan: '5412750123456789', type: 'credito', tarjeta: 'TDC', fault: { fullCardInVoucher: true } },
  { pan: '6010459876543210', type: 'debito', tarjeta: 'TDD', fault: { fullCard: true, fullCardInVoucher: true } },
] as const satisfies readonly { pan: string; type: string; tarjeta: string; fault: CardAgentFault }[];
const TRACK_TAIL = '=28121010000012300000';

function filesUnder(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name));
}

/** Where each secret shows up: file paths (relative to `root`) and the names of the texts given. */
function findSecrets(root: string, texts: Record<string, string>, secrets: readonly string[]): string[] {
  const found: string[] = [];
  const files = filesUnder(root).map((path) => ({ name: relative(root, path), bytes: readFileSync(path) }));
  const all = [...files, ...Object.entries(texts).map(([name, text]) => ({ name, bytes: Buffer.from(text, 'utf8') }))];
  for (const { name, bytes } of all) {
    for (const secret of secrets) {
      if (bytes.includes(Buffer.from(secret, 'utf8')) || bytes.includes(Buffer.from(secret, 'utf16le'))) found.push(`${secret} en ${name}`);
    }
  }
  return found;
}

async function charge(till: CardTillFixture, page: Page, factura: string, tarjeta: string): Promise<void> {
  const query = new URLSearchParams({ token: till.host.token, agente: till.agent.url, monto: '87.5', tarjeta, doc: 'V-12.345.678', factura });
  await page.goto(`${till.host.origin}/__prueba/cobro?${query.toString()}`);
  const dialog = page.getByRole('dialog', { name: 'Cobrar con punto de venta' });
  await dialog.getByRole('button', { name: 'Cobrar', exact: true }).click();
  await expect(page.getByText(/^Cobro aprobado\. Nº \d+/)).toBeVisible();
}

test('answers carrying full card numbers and track data leave only the last four digits on disk and in the logs', async ({ cardTill, page, request }) => {
  const pageConsole: string[] = [];
  page.on('console', (message) => pageConsole.push(message.text()));
  // What the host's HTTP client handed the page: the agent's answers, as they came.
  const bridged: Promise<string>[] = [];
  page.on('response', (response) => {
    if (new URL(response.url()).pathname === '/ipc') bridged.push(response.text().catch(() => ''));
  });
  const secrets = CARDS.flatMap((c) => [c.pan, `${c.pan}${TRACK_TAIL}`, TRACK_TAIL.slice(1)]);

  for (const [i, card] of CARDS.entries()) {
    cardTill.agent.pinpad.control(`card ${card.pan} ${card.type}`);
    await cardTill.agent.clearFaults();
    await cardTill.agent.armFault({ name: 'tarjeta completa', ...card.fault, times: 1 });
    await charge(cardTill, page, `09${i}`, card.tarjeta);
  }
  // The answers did carry them to the page: otherwise the scan below proves nothing.
  const answers = (await Promise.all(bridged)).join('\n');
  for (const card of CARDS) expect(answers).toContain(card.pan);
  expect(answers).toContain(TRACK_TAIL);

  const rows = await sql(cardTill, request, 'SELECT card_last4, raw_json, voucher FROM terminal_charges ORDER BY provisional_number');
  expect(rows.map((r) => r.card_last4)).toEqual(CARDS.map((c) => c.pan.slice(-4)));
  const root = cardTill.host.folders.root;
  const names = filesUnder(root).map((path) => relative(root, path));
  // While the host runs, the journal's last writes sit in the WAL. Store files (.dat) and
  // any log file the host keeps are scanned too, wherever they are under its folders.
  expect(names).toEqual(expect.arrayContaining([expect.stringMatching(/pos\.db$/), expect.stringMatching(/pos\.db-wal$/)]));
  expect(findSecrets(root, { 'la salida de error del host': cardTill.host.log, 'la consola de la página': pageConsole.join('\n') }, secrets)).toEqual([]);
  // The scan reads the journal: the last four digits are there.
  const posDb = Buffer.concat(filesUnder(root).filter((p) => /pos\.db(-wal)?$/.test(p)).map((p) => readFileSync(p)));
  for (const card of CARDS) expect(posDb.includes(Buffer.from(card.pan.slice(-4)))).toBe(true);

  // And once the host has stopped and folded its WAL into pos.db.
  await cardTill.host.stop();
  expect(findSecrets(root, { 'la salida de error del host': cardTill.host.log }, secrets)).toEqual([]);
});
