// The small reference steps of the bootstrap, one by one, against the demo data of
// the back-end simulator on loopback and a real, migrated pos.db.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { select } from '../local-db/db';
import { getLocalSetting } from '../local-db/settings';
import { enqueuePendingCashOp, upsertLocalCashSession } from '../local-db/shifts';
import { upsertLocalQuote } from '../local-db/quotes';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { useClientFixture } from '../backend/testing/client-fixture';
import { DEMO_SECOND_BRANCH } from '../../simulators/backend/demo-branches';
import { demoData } from '../../simulators/backend/demo-data';
import type { SeedRate } from '../../simulators/backend/state';
import { getTaxRates, resetTaxRatesForTests } from '../payments/tax-rates';
import {
  PAYMENT_SERVICES_KEY,
  pullBranches,
  pullConfig,
  pullExchangeRates,
  pullOpenShift,
  pullPaymentMethods,
  pullPaymentServices,
  pullPrescribers,
  pullPromotions,
  pullQuotes,
  pullSupervisors,
  pullTerminals,
  REPLACEMENT_RATES_KEY,
} from './bootstrap-steps';

const demo = demoData();
const BRANCH = demo.branches[0]!.id;
const TERMINAL = demo.terminals[0]!.id;
const OTHER_TERMINAL = demo.terminals[1]!.id;

const fx = useClientFixture(() => demo);
useLocalDb();

beforeEach(() => {
  for (const level of ['info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

const seedRates = (rates: SeedRate[]) => fx.sim.control('POST', '/seed', { rates });
const localRates = () =>
  select<{ id: string; currency_from: string; source: string; rate: number; effective_date: string }>(
    'SELECT id, currency_from, source, rate, effective_date FROM exchange_rates ORDER BY currency_from, effective_date, source');

describe('exchange rates', () => {
  test('two rates with one source and date store one, the first; every rate received counts', async () => {
    await seedRates([
      { id: 'r-1', rate: 100, effectiveDate: '2026-12-16', source: 'BCV' },
      { id: 'r-2', rate: 101, effectiveDate: '2026-12-16', source: 'BCV' },
      { id: 'r-3', rate: 99, effectiveDate: '2026-12-16', source: 'manual' },
    ]);
    expect(await pullExchangeRates()).toBe(3);
    expect((await localRates()).map((r) => [r.id, r.rate])).toEqual([['r-1', 100], ['r-3', 99]]);
  });

  test('dollar and euro rates to charge at are stored, the replacement rate only as its own list', async () => {
    expect(await pullExchangeRates()).toBe(6); // 4 dollar (2 of them replacement) and 2 euro
    const rates = await localRates();
    expect(rates.map((r) => `${r.currency_from} ${r.source}`)).toEqual(['EUR BCV', 'EUR BCV', 'USD BCV', 'USD BCV']);
    const replacement = JSON.parse((await getLocalSetting(REPLACEMENT_RATES_KEY)) ?? 'null') as unknown[];
    expect(replacement).toHaveLength(2);
    for (const entry of replacement) {
      expect(entry).toEqual({ rate: expect.any(Number), effectiveDate: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/) });
    }
    expect(await select('SELECT date FROM bank_holidays ORDER BY date')).toHaveLength(4);
  });

  test('an answer without a rate to charge at leaves the pair\'s rates as they were', async () => {
    await pullExchangeRates();
    const before = await localRates();
    await seedRates([{ rate: 140, effectiveDate: '2026-12-17', source: 'REPOSICION' }]);
    expect(await pullExchangeRates()).toBe(1);
    expect(await localRates()).toEqual(before);
  });

  test('a failing holiday answer keeps the calendar there was and does not fail the step', async () => {
    await pullExchangeRates();
    await fx.sim.arm({ route: 'GET /v1/exchange-rates/feriados-bancarios', status: 500 });
    expect(await pullExchangeRates()).toBe(6);
    expect(await select('SELECT date FROM bank_holidays')).toHaveLength(4);
    expect(console.warn).toHaveBeenCalledWith('[bootstrap] feriados bancarios: se queda el calendario que había.', expect.any(String));
  });
});

describe('open shift', () => {
  const openOnServer = () =>
    fx.sim.control('POST', '/records/cashSessions', {
      id: 'turno-servidor', terminalId: TERMINAL, branchId: BRANCH, status: 'open', openedAt: '2026-12-17T12:00:00.000Z', openingAmountUsd: '20.5',
    });
  const localShift = async () => (await select<{ id: string }>('SELECT id FROM local_cash_sessions WHERE terminal_id = ?', [TERMINAL]))[0]?.id ?? null;

  test('none on the server counts 0 and stores nothing', async () => {
    expect(await pullOpenShift(TERMINAL)).toBe(0);
    expect(await localShift()).toBeNull();
  });

  test('the server\'s shift is stored as synced with its amounts as numbers', async () => {
    await openOnServer();
    expect(await pullOpenShift(TERMINAL)).toBe(1);
    expect(await select('SELECT id, status, opening_amount_usd, opening_amount_bs, sync_status FROM local_cash_sessions')).toEqual([
      { id: 'turno-servidor', status: 'open', opening_amount_usd: 20.5, opening_amount_bs: 0, sync_status: 'synced' },
    ]);
  });

  test.each([
    { queued: 'open', of: TERMINAL, kept: 'turno-local' },
    { queued: 'close', of: TERMINAL, kept: 'turno-local' },
    { queued: 'open', of: OTHER_TERMINAL, kept: 'turno-servidor' },
  ])('with an $queued of this till waiting in the queue ($of): the local shift is $kept', async ({ queued, of, kept }) => {
    await upsertLocalCashSession({
      id: 'turno-local', terminalId: TERMINAL, branchId: BRANCH, status: 'open', openedAt: '2026-12-17T11:00:00.000Z', closedAt: null,
      openingAmountUsd: 10, openingAmountBs: 0, closingDeclaredUsd: null, closingDeclaredBs: null, payload: {}, syncStatus: 'pending',
    });
    await enqueuePendingCashOp({ clientUuid: `op-${queued}`, opType: queued, terminalId: of, branchId: BRANCH, payload: {}, localSessionId: 'turno-local' });
    await openOnServer();
    await pullOpenShift(TERMINAL);
    expect(await localShift()).toBe(kept);
  });
});

describe('organisation', () => {
  test('the till\'s branch keeps its letterhead; another branch is stored without images', async () => {
    await fx.sim.control('POST', '/seed', {
      branches: [...demo.branches, { id: 'b-otra', code: 'SUC-02', name: 'Otra sucursal', rif: 'J-1', address: '—', isWithholdingAgent: false, isActive: true }],
      reference: { ...demo.reference, branchDetails: { ...demo.reference?.branchDetails, 'b-otra': { logoBase64: 'AAAA' } } },
    });
    expect(await pullBranches(BRANCH)).toBe(3);
    expect(await select('SELECT id, legal_name, logo_base64 IS NOT NULL AS has_logo FROM local_branches ORDER BY id')).toEqual([
      { id: BRANCH, legal_name: 'Farmacia Quorvane Centro, C.A.', has_logo: 1 },
      { id: DEMO_SECOND_BRANCH.id, legal_name: null, has_logo: 0 },
      { id: 'b-otra', legal_name: null, has_logo: 0 },
    ]);
  });

  test('a failing branch detail keeps the list entry', async () => {
    await fx.sim.arm({ route: 'GET /v1/branches/:id', status: 500 });
    expect(await pullBranches(BRANCH)).toBe(2);
    expect(await select('SELECT id, logo_base64 FROM local_branches ORDER BY id')).toEqual([
      { id: BRANCH, logo_base64: null }, { id: DEMO_SECOND_BRANCH.id, logo_base64: null }]);
  });

  test('the tills are stored, and this till\'s series with them', async () => {
    expect(await pullTerminals(TERMINAL)).toBe(2);
    expect(await select('SELECT code FROM local_terminals ORDER BY code')).toEqual([{ code: 'CAJA-01' }, { code: 'CAJA-02' }]);
    expect(await select('SELECT terminal_id, series, invoice_series FROM terminal_local_counter')).toEqual([
      { terminal_id: TERMINAL, series: 1, invoice_series: 'FA' },
    ]);
  });
});

describe('counter documents and people', () => {
  test('quotes of the last 90 days are stored as synced, except one waiting in the local queue', async () => {
    const waiting = { id: 'cot-demo-2', quoteNumber: null, provisionalNumber: 'P-7', branchId: BRANCH, customerId: null, recipientName: 'Local',
      recipientDoc: null, issueDate: '2026-12-01', validUntil: null, totalUsd: 1, payload: {}, syncStatus: 'pending' };
    await upsertLocalQuote(waiting);
    expect(await pullQuotes(BRANCH)).toBe(2);
    expect(await select('SELECT id, recipient_name, sync_status FROM local_quotes ORDER BY id')).toEqual([
      { id: 'cot-demo-1', recipient_name: 'Clínica Santa Inés', sync_status: 'synced' },
      { id: 'cot-demo-2', recipient_name: 'Local', sync_status: 'pending' },
      { id: 'cot-demo-3', recipient_name: 'Ambulatorio El Valle', sync_status: 'synced' },
    ]);
    const [first] = await select<{ payload_json: string }>("SELECT payload_json FROM local_quotes WHERE id = 'cot-demo-1'");
    expect(JSON.parse(first!.payload_json).items).toHaveLength(2);
  });

  test('prescribers are read page by page up to pagination.totalPages', async () => {
    const many = Array.from({ length: 1001 }, (_, i) => ({ id: `m-${i}`, fullName: `Médico ${i}`, isActive: true }));
    await fx.sim.control('POST', '/seed', { reference: { ...demo.reference, prescribers: many } });
    expect(await pullPrescribers()).toBe(1001);
    const pages = (await fx.sim.requests()).filter((r) => r.path === '/v1/prescribers').map((r) => new URLSearchParams(r.query).get('page'));
    expect(pages).toEqual(['1', '2']);
  });

  test('active promotions, payment methods and supervisors are stored', async () => {
    expect(await pullPromotions()).toBe(2);
    expect(await pullPaymentMethods()).toBe(12);
    expect(await pullSupervisors()).toBe(2);
    expect(await select('SELECT id FROM promotions ORDER BY id')).toEqual([{ id: 'promo-2x1-curitas' }, { id: 'promo-vitaminas' }]);
    expect(await select('SELECT full_name FROM local_supervisors ORDER BY full_name')).toEqual([
      { full_name: 'Pedro José Arismendi' }, { full_name: 'Rosa Virginia Mendoza' },
    ]);
  });
});

describe('settings', () => {
  test('every value that is not null is stored as text, and the tax rates are read again', async () => {
    resetTaxRatesForTests();
    await fx.sim.control('POST', '/seed', { reference: { ...demo.reference, config: { igtf_pct: 2, pos_sell_by_weight: false, pos_sitef_agente: null } } });
    expect(await pullConfig()).toBe(2);
    expect(await getLocalSetting('igtf_pct')).toBe('2');
    expect(await getLocalSetting('pos_sell_by_weight')).toBe('false');
    expect(await getLocalSetting('pos_sitef_agente')).toBeNull();
    expect(getTaxRates().igtf).toBe(0.02);
  });

  test('a failing configuration counts 0 and keeps the settings there were', async () => {
    await pullConfig();
    await fx.sim.arm({ route: 'GET /v1/config', status: 503 });
    expect(await pullConfig()).toBe(0);
    expect(await getLocalSetting('iva_general_pct')).toBe('16');
    expect(console.warn).toHaveBeenCalledWith('[bootstrap] config no disponible; se usa el último snapshot', expect.anything());
  });

  test('the payment services answer is kept as JSON', async () => {
    expect(await pullPaymentServices()).toBe(1);
    expect(JSON.parse((await getLocalSetting(PAYMENT_SERVICES_KEY)) ?? 'null')).toEqual(expect.any(Object));
  });
});
