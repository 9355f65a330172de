// One invoice per sale whatever kills the till: the test host is killed (SIGKILL) at the
// moments around a fiscal print — the companion program hung before sending anything,
// the printer's power cut in the middle of the document, the companion gone silent
// after the printer closed the invoice — and started again on the same folders; the
// same sale is then asked again from the emission harness. Each sale ends with one
// invoice, its number in the emission journal, and the printer's counter grows by
// exactly the number of sales.
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { APIRequestContext, Page } from '@playwright/test';
import { TEST_TERMINAL } from '../simulators/backend/testing';
import { expect, type FiscalTillFixture, test } from './fixtures/fiscal-printer';
import { pairTill, sql } from './fixtures/paired-till';

const SERIAL = 'ZPA2000343'; // the simulated printer's own
const FIRST_INVOICE = 500;

/** Where the host is killed, what arms it, and the state that says the moment has come. */
interface KillPoint {
  name: string;
  /** The companion stand-in's fault, for the run that is killed. */
  companion?: 'hang-silent' | 'print-no-answer';
  /** A control line for the printer before the sale is asked. */
  printer?: string;
  reached(till: Till, sale: string, before: number): Promise<boolean>;
}

const companionStarted = (till: Till) => existsSync(till.companionLog);
const inFlight = async (till: Till, sale: string) => (await journalRow(till, sale))?.status === 'in_flight';

const killPoints = {
  beforePrint: {
    name: 'the companion started but hung before sending anything',
    companion: 'hang-silent',
    reached: async (till, sale) => companionStarted(till) && (await inFlight(till, sale)),
  },
  midDocument: {
    name: "the printer's power cut in the middle of the document",
    printer: 'fault poweroff 4',
    reached: async (till, sale) => (await till.printer.state()).powered_off && (await inFlight(till, sale)),
  },
  afterPrint: {
    name: 'the printer closed the invoice and the companion never answered',
    companion: 'print-no-answer',
    reached: async (till, sale, before) => {
      const state = await till.printer.state();
      return state.last_invoice === before + 1 && !state.document_open && companionStarted(till) && (await inFlight(till, sale));
    },
  },
} satisfies Record<string, KillPoint>;

/** Each sale with the kills it goes through, in order, before it is asked the last time. */
const rounds: { sale: string; kills: KillPoint[] }[] = [
  { sale: '5c0e7a7e-0001-4d7a-9a51-3f1e0c2b6a01', kills: [killPoints.beforePrint] },
  { sale: '5c0e7a7e-0002-4d7a-9a51-3f1e0c2b6a02', kills: [killPoints.midDocument] },
  { sale: '5c0e7a7e-0003-4d7a-9a51-3f1e0c2b6a03', kills: [killPoints.afterPrint] },
  { sale: '5c0e7a7e-0004-4d7a-9a51-3f1e0c2b6a04', kills: [killPoints.midDocument, killPoints.afterPrint] },
  { sale: '5c0e7a7e-0005-4d7a-9a51-3f1e0c2b6a05', kills: [killPoints.beforePrint, killPoints.midDocument] },
];

interface Till extends FiscalTillFixture {
  request: APIRequestContext;
  page: Page;
  /** Written by the companion stand-in when it starts: its arguments and its process id. */
  companionLog: string;
  baseEnv: Record<string, string>;
}

async function journalRow(till: Till, sale: string): Promise<Record<string, unknown> | undefined> {
  const rows = await sql(till, till.request, 'SELECT status, document_number FROM pending_emissions WHERE client_uuid = ?', [sale]);
  return rows[0];
}

/** Opens the harness for `sale` and asks for its invoice; the outcome is left to the caller. */
async function askForInvoice(till: Till, sale: string): Promise<void> {
  const { host, sim, page } = till;
  const query = new URLSearchParams({ token: host.token, backend: sim.url, venta: sale });
  await page.goto(`${host.origin}/__prueba/emitir?${query.toString()}`);
  await page.getByRole('button', { name: 'Emitir factura' }).click();
}

const outcome = (page: Page) => page.getByTestId('emision-resultado');

/**
 * The companion a killed host left behind is ended too, so that a run still talking to
 * the printer cannot cross the next one on the port.
 */
async function endLeftoverCompanion(till: Till): Promise<void> {
  if (!existsSync(till.companionLog)) return;
  const { pid } = JSON.parse(readFileSync(till.companionLog, 'utf8')) as { pid: number };
  rmSync(till.companionLog);
  // Its parent is gone, so it may linger as a zombie nobody reaps: that counts as ended.
  const alive = () => {
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  if (alive()) process.kill(pid, 'SIGKILL');
  await expect.poll(alive).toBe(false);
}

async function killAt(till: Till, sale: string, point: KillPoint, before: number): Promise<void> {
  await till.host.restart({ ...till.baseEnv, ...(point.companion ? { HKA_SIDECAR_FAULT: point.companion } : {}) });
  if (point.printer) till.printer.control(point.printer);
  await askForInvoice(till, sale);
  await expect.poll(() => point.reached(till, sale, before), { message: point.name, timeout: 30_000 }).toBe(true);
  await till.host.crashAndRestart(till.baseEnv);
  await endLeftoverCompanion(till);
  if (point.printer) till.printer.control('fault none'); // power back: an open document is dropped
}

test('killed before, during and after the print, each sale ends with one invoice in the journal', async ({ fiscalTill, page, request }) => {
  test.setTimeout(300_000);
  const { sim, printer, host } = fiscalTill;
  const till: Till = {
    ...fiscalTill,
    request,
    page,
    companionLog: join(host.folders.root, 'companion.json'),
    baseEnv: { VELTO_BACKEND_URL: sim.url, ...printer.hostEnv },
  };
  till.baseEnv.HKA_SIDECAR_ARGV_LOG = till.companionLog;
  printer.control(`set last_invoice ${FIRST_INVOICE}`);

  // The till paired, its printer bound on the back end, and its port in the settings.
  await pairTill(fiscalTill, request);
  await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: SERIAL } });
  for (const [key, value] of Object.entries({ enabled: true, port: printer.port, igtfEnabled: false })) {
    await host.ipc(request, 'store|set', { path: '.fiscal.dat', key, value });
  }
  await host.ipc(request, 'store|save', { path: '.fiscal.dat' });

  for (const [index, { sale, kills }] of rounds.entries()) {
    const before = FIRST_INVOICE + index;
    for (const point of kills) await killAt(till, sale, point, before);

    const number = String(before + 1);
    await askForInvoice(till, sale);
    await expect(outcome(page), `sale ${index + 1}`).toHaveText(`Factura N° ${number}`, { timeout: 60_000 });
    expect((await printer.state()).last_invoice, `sale ${index + 1}`).toBe(before + 1);
    expect(await journalRow(till, sale)).toEqual({ status: 'orphan', document_number: number });

    // Asked once more, the sale answers its invoice and prints nothing.
    await askForInvoice(till, sale);
    await expect(outcome(page)).toHaveText(`Factura N° ${number}`);
    expect((await printer.state()).last_invoice).toBe(before + 1);
  }

  const journal = await sql(till, request, 'SELECT client_uuid, status, document_number FROM pending_emissions ORDER BY document_number');
  expect(journal).toEqual(rounds.map(({ sale }, i) => ({ client_uuid: sale, status: 'orphan', document_number: String(FIRST_INVOICE + i + 1) })));
  expect((await printer.state()).last_invoice).toBe(FIRST_INVOICE + rounds.length);
});
