// A sale's invoice interrupted at every step, the page started again on the same pos.db
// and the sale asked again: exactly one invoice, recorded, its number in the journal. A
// killed page is one whose call never returns; the new page is a fresh load of the modules.
import { beforeEach, expect, test, vi } from 'vitest';
import { TEST_TERMINAL } from '../../../simulators/backend/testing';
import { useClientFixture } from '../../backend/testing/client-fixture';
import type { Database } from '../../platform/sql';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import { installBridgeStandIn } from '../../platform/testing/bridge-stand-in';
import { FISCAL_SETTINGS_FILE } from '../settings';
import { MODEL_SERIAL, ModelPrinter, modelSale, type NextPrint } from './testing/model-printer';

const database = useLocalDb();
const fixture = useClientFixture();
let printer: ModelPrinter;

beforeEach(async () => {
  fixture.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  await fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: MODEL_SERIAL } });
  printer = new ModelPrinter();
  installBridgeStandIn(printer.answer);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

type SqlLoader = (url: string) => Promise<Database>;
let diedSettling = false;

/** The page's database, dying at the first statement that settles the row as printed. */
function dyingWhenSettling(load: SqlLoader): SqlLoader {
  return async (url) => {
    const db = await load(url);
    return new Proxy(db, {
      get(target, key: keyof Database) {
        if (key !== 'execute') return target[key];
        return (query: string, values?: Parameters<Database['execute']>[1]) =>
          /SET status = 'orphan'/.test(query) ? ((diedSettling = true), new Promise(() => {})) : target.execute(query, values);
      },
    });
  };
}

/**
 * A page started on the till's files: every module loaded afresh (a dead page's queue and
 * caches die with it), pointed at the same database, stores and back end.
 */
async function startPage(sql: SqlLoader = database().service().load) {
  vi.resetModules();
  (await import('../../platform/store')).setStoreBackend(fixture.stores.load);
  (await import('../../local-db/db')).setSqlBackend(sql);
  (await import('../../backend/api-client')).configureClientForTests({ apiUrl: fixture.sim.apiUrl, timeoutMs: 12_000 });
  await (await import('../../session/pairing-store')).hydrateApiKeyCache();
  return { ...(await import('./journal')), ...(await import('../../local-db/emission-journal')) };
}

test.each<{ name: string; next: NextPrint; killWhenSettling?: boolean }>([
  { name: 'killed before the print (companion hung before printing)', next: { kind: 'hangs', printsFirst: false } },
  { name: 'killed while printing (companion hung after printing)', next: { kind: 'hangs', printsFirst: true } },
  { name: 'killed after the answer, before the row is settled', next: { kind: 'prints' }, killWhenSettling: true },
  { name: 'printer cut mid-document', next: { kind: 'fails', lastInvoice: 100 } },
  { name: 'a printer error after printing', next: { kind: 'fails', lastInvoice: 101 } },
])('$name: after a restart the sale has exactly one invoice', async ({ next, killWhenSettling }) => {
  diedSettling = false;
  printer.next = next;
  const first = (await startPage(killWhenSettling ? dyingWhenSettling(database().service().load) : undefined))
    .emitWithMethod('hka_fiscal', modelSale('v1', TEST_TERMINAL));
  // A dead page's answer never comes; one that lived through the fault is waited for.
  if (next.kind === 'hangs') await vi.waitFor(() => expect(printer.next).toEqual({ kind: 'prints' }), { timeout: 10_000 });
  else if (killWhenSettling) await vi.waitFor(() => expect(diedSettling).toBe(true), { timeout: 10_000 });
  else await first;

  const page = await startPage();
  const outcome = await page.emitWithMethod('hka_fiscal', modelSale('v1', TEST_TERMINAL));
  expect(outcome).toMatchObject({ primaryDocumentNumber: '101', failures: [] });
  expect(printer.lastInvoice).toBe(101);
  expect(await page.emissionOfSale('v1')).toMatchObject({ status: 'orphan', document_number: '101' });
});

test('a hundred and fifty sales through random faults and restarts: one invoice each, the counter grows by the sales', async () => {
  let seed = 21;
  const random = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2 ** 31;
    return seed % n;
  };
  const SALES = 150;
  for (let s = 0; s < SALES; s += 1) {
    const sale = modelSale(`v${s}`, TEST_TERMINAL);
    let numbered: string | null = null;
    for (let attempt = 0; numbered === null; attempt += 1) {
      expect(attempt, `sale v${s}`).toBeLessThan(30);
      const fault = random(7);
      diedSettling = false;
      printer.answersStatus = fault !== 6;
      printer.next = ([
        { kind: 'prints' }, { kind: 'hangs', printsFirst: false }, { kind: 'hangs', printsFirst: true },
        { kind: 'fails', lastInvoice: printer.lastInvoice }, { kind: 'fails', lastInvoice: printer.lastInvoice + 1 },
        { kind: 'prints' }, { kind: 'prints' },
      ] satisfies NextPrint[])[fault] ?? { kind: 'prints' };
      const page = await startPage(fault === 5 ? dyingWhenSettling(database().service().load) : undefined);
      let answered = false;
      const run = page.emitWithMethod('hka_fiscal', sale).then((outcome) => {
        answered = true;
        numbered = outcome.primaryDocumentNumber;
      });
      // A page armed to die may still answer, when an earlier attempt already decided the sale.
      const died = () => (fault === 5 ? diedSettling : printer.next.kind === 'prints');
      if (fault === 1 || fault === 2 || fault === 5) await vi.waitFor(() => expect(answered || died()).toBe(true), { timeout: 10_000 });
      else await run;
    }
    expect(numbered, `sale v${s}`).toBe(String(101 + s));
  }
  expect(printer.lastInvoice).toBe(100 + SALES);
  const rows = await (await startPage()).listInFlightEmissions();
  expect(rows.map((r) => [r.status, r.document_number])).toEqual(
    Array.from({ length: SALES }, (_, s) => ['orphan', String(101 + s)]),
  );
}, 240_000);
