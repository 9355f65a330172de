// Card-charge reliability: charges through the test host's charge screen, the host's HTTP
// client and the simulated card agent, each under a fault drawn from a seeded generator
// (a late answer, no answer, a refusal, the agent down, the host killed while the agent
// holds the charge, a double press, a retry after no answer). The agent is told to charge a
// repeated invoice again, so any charge the till sends twice shows in its ledger. At the end the agent's ledger is
// compared with the till's `terminal_charges`: every charge the agent made must have a row
// with its invoice number and amount, none twice, and no row approved that it did not make.
import type { Page } from '@playwright/test';
import { expect, test, type CardAgentFault, type CardTillFixture, type LedgerCharge } from '../../e2e/fixtures/card-agent';
import { sql } from '../../e2e/fixtures/paired-till';
import { prng } from '../../tools/prng';

const CHARGES = Number(process.env.BENCH_CHARGES ?? 200);
const SEED = Number(process.env.BENCH_SEED ?? 24_1217);

type Kind = 'plain' | 'double press' | 'late' | 'no answer' | 'retry after no answer' | 'decline' | 'agent down' | 'host kill';
// Weights out of 100.
const KINDS: readonly [Kind, number][] = [
  ['plain', 28], ['double press', 10], ['late', 12], ['no answer', 10], ['retry after no answer', 6], ['decline', 12],
  ['agent down', 11], ['host kill', 11],
];

function pick(random: () => number): Kind {
  let r = random() * 100;
  for (const [kind, weight] of KINDS) {
    if (r < weight) return kind;
    r -= weight;
  }
  return 'plain';
}

const FAULTS: Partial<Record<Kind, CardAgentFault>> = {
  late: { name: 'tarde', lateMs: 800 },
  'no answer': { name: 'sin respuesta', drop: true },
  'retry after no answer': { name: 'sin respuesta', drop: true },
  decline: { name: 'negada', declined: 'NEGADA 116', codigo: '116' },
  'host kill': { name: 'retenida', lateMs: 600_000 },
};

const chargeDialog = (page: Page) => page.getByRole('dialog', { name: 'Cobrar con punto de venta' });

async function openCharge(till: CardTillFixture, page: Page, factura: string, amountBs: number, tarjeta: string): Promise<void> {
  const query = new URLSearchParams({ token: till.host.token, agente: till.agent.url, monto: amountBs.toFixed(2), tarjeta, doc: 'V-12.345.678', factura });
  await page.goto(`${till.host.origin}/__prueba/cobro?${query.toString()}`);
  await expect(chargeDialog(page)).toBeVisible();
}

/** The outcome the screen shows once the charge has an answer. */
async function outcomeShown(page: Page): Promise<string> {
  const last = page.getByTestId('ultimo-cobro');
  await expect(last).not.toHaveText('Sin cobros', { timeout: 120_000 });
  return ((await last.textContent()) ?? '').split(' · ')[0] ?? '';
}

/** Charge requests the agent has had since it last started (its request list does not outlive it). */
async function chargeRequests(till: CardTillFixture): Promise<number> {
  return (await till.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion').length;
}

async function heldCount(till: CardTillFixture): Promise<number> {
  return (await till.agent.requests()).filter((r) => r.answer === 'retenida').length;
}

test(`${CHARGES} card charges with seeded faults: none charged twice, none without its row`, async ({ cardTill, page, request }) => {
  const random = prng(SEED);
  const drawn = new Map<Kind, number>();
  const shown = new Map<string, number>();
  let presses = 0;
  /** Presses refused before a row or a request: a retry while the sale's charge has no answer. */
  let refused = 0;
  let sentBeforeRestarts = 0;

  for (let i = 0; i < CHARGES; i++) {
    const kind = pick(random);
    drawn.set(kind, (drawn.get(kind) ?? 0) + 1);
    const invoice = `8${String(i).padStart(5, '0')}`;
    const amountBs = Math.round(100 + random() * 49_900) / 100;
    const tarjeta = random() < 0.5 ? 'TDD' : 'TDC';

    await cardTill.agent.clearFaults();
    await cardTill.agent.armFault({ ...FAULTS[kind], duplicate: true });
    await openCharge(cardTill, page, invoice, amountBs, tarjeta);
    if (kind === 'agent down') {
      sentBeforeRestarts += await chargeRequests(cardTill);
      await cardTill.agent.stopAgent();
    }

    const cobrar = chargeDialog(page).getByRole('button', { name: 'Cobrar', exact: true });
    presses++;
    if (kind === 'double press') await cobrar.dblclick();
    else await cobrar.click();

    if (kind === 'host kill') {
      await expect.poll(() => heldCount(cardTill), { timeout: 30_000 }).toBe(1);
      await cardTill.host.crashAndRestart();
      await cardTill.agent.release();
      shown.set('(host killed)', (shown.get('(host killed)') ?? 0) + 1);
      continue;
    }
    let outcome = await outcomeShown(page);
    if (kind === 'retry after no answer') {
      // The cashier presses "Cobrar" again on the same invoice, as the form allows, and the
      // agent would charge the repeated invoice again (`duplicate` stays armed): the till
      // must refuse it while the first charge has no answer, sending nothing.
      presses++;
      refused++;
      await cobrar.click();
      await expect(page.getByTestId('ultimo-cobro')).not.toHaveText(new RegExp(`^${outcome} `), { timeout: 120_000 });
      const retried = ((await page.getByTestId('ultimo-cobro').textContent()) ?? '').split(' · ')[0];
      expect(retried).toBe('bad_request');
      outcome = `${outcome}, then ${retried}`;
    }
    shown.set(outcome, (shown.get(outcome) ?? 0) + 1);
    if (kind === 'agent down') await cardTill.agent.startAgent();
  }
  await cardTill.agent.clearFaults();
  await cardTill.agent.release();

  const ledger = await cardTill.agent.ledger();
  const sends = sentBeforeRestarts + (await chargeRequests(cardTill));
  const rows = await sql(cardTill, request, 'SELECT provisional_number, amount_bs, status, outcome, reference FROM terminal_charges');
  const cents = (bs: unknown) => Math.round(Number(bs) * 100);
  const rowFor = (c: LedgerCharge) => rows.find((r) => r.provisional_number === c.invoiceNumber && cents(r.amount_bs) === c.amountCents);
  const byInvoice = new Map<string, number>();
  for (const c of ledger) byInvoice.set(c.invoiceNumber, (byInvoice.get(c.invoiceNumber) ?? 0) + 1);
  const statusCount = (status: string) => rows.filter((r) => r.status === status).length;

  const report = {
    charges: CHARGES,
    seed: SEED,
    faults: Object.fromEntries(drawn),
    outcomesShown: Object.fromEntries(shown),
    presses,
    refusedRetries: refused,
    sentToAgent: sends,
    chargedByAgent: ledger.length,
    answeredAgainByAgent: ledger.reduce((n, c) => n + c.repeats, 0),
    rows: rows.length,
    approved: statusCount('approved'),
    failed: statusCount('failed'),
    inFlight: statusCount('in_flight'),
    inFlightCharged: rows.filter((r) => r.status === 'in_flight' && ledger.some((c) => c.invoiceNumber === r.provisional_number)).length,
    // Charges past the first of an invoice (the agent marks them too, as it charges them again).
    double: ledger.length - byInvoice.size,
    unjournalled: ledger.filter((c) => !rowFor(c)).length,
    approvedWithoutCharge: rows.filter((r) => r.status === 'approved' && !ledger.some((c) => c.reference === r.reference)).length,
  };
  console.log(JSON.stringify(report, null, 2));

  expect(rows).toHaveLength(presses - refused);
  expect(report.double).toBe(0);
  expect(report.unjournalled).toBe(0);
  expect(report.approvedWithoutCharge).toBe(0);
  // One request per press, none while the agent was down nor for a refused retry.
  expect(sends).toBe(presses - (drawn.get('agent down') ?? 0) - refused);
});
