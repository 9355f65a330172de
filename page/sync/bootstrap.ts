// The bootstrap run: every reference set the counter needs to sell offline, in a fixed
// order, each step through the gate (the periodic mode skips what it pulled recently)
// and the wrapper (a failing step fails the run, naming itself). The steps are in
// bootstrap-steps.ts and the pulls; the run ends by writing `sync_metadata`.
import { getHttpStatus, isNetworkError } from '../backend/errors';
import { guardarMarca, leerMarca, setLocalSetting } from '../local-db/settings';
import { recordPulledSets, type PulledSet } from '../local-db/sync-metadata';
import { isAxiosError } from 'axios';
import { pullCashiers } from './cashier-refresh';
import type { Latido } from './heartbeat';
import { pullCustomers } from './pull-customers';
import { pullPrescriptions } from './pull-prescriptions';
import { lastProductsAsOf, pullProducts } from './pull-products';
import { readStockLotsAhead, refreshStockLots } from './pull-lots';
import { pullShelfLocations } from './pull-shelf-locations';
import { pullTickets } from './pull-tickets';
import {
  pullBankAccounts,
  pullBranches,
  pullClinicalConditions,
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
} from './bootstrap-steps';

/** The dialog's stages, in the order of the run; progress reports their ordinals. */
export const BOOTSTRAP_STAGES = [
  'org',
  'products',
  'customers',
  'prescriptions',
  'prescribers',
  'clinical_conditions',
  'promotions',
  'exchange_rates',
  'payment_methods',
  'lots',
  'tickets',
  'supervisors',
  'cashiers',
  'cash_session',
  'done',
] as const;

export type BootstrapStage = (typeof BOOTSTRAP_STAGES)[number];

/** `step` alone when a stage starts; with `rows` once its count is known. */
export interface BootstrapProgress {
  step: BootstrapStage;
  rows?: number;
}

export interface BootstrapOptions {
  branchId: string;
  terminalId?: string | null;
  /** Every step runs and every pull is full (no delta cursor). */
  force?: boolean;
  /** "lo-que-toca": the heartbeat's periodic mode, which skips steps pulled recently. */
  alcance?: string;
  onProgress?: (p: BootstrapProgress) => void;
}

/** A count is absent when its step did not run. Instants are ISO. */
export interface BootstrapCounts {
  branches?: number;
  terminals?: number;
  products?: number;
  customers?: number;
  prescriptions?: number;
  prescribers?: number;
  promotions?: number;
  exchangeRates?: number;
  lots?: number;
  tickets?: number;
  supervisors?: number;
  cashiers?: number;
  cashSessions?: number;
  startedAt: string;
  finishedAt: string;
}

const MINUTE = 60_000;

/** Minimum age of each gated step in the periodic mode; products, lots and the shift run every time. */
export const BOOTSTRAP_MIN_INTERVAL_MS = {
  bank_accounts: 15 * MINUTE,
  branches: 15 * MINUTE,
  cashiers: 5 * MINUTE,
  clinical_conditions: 30 * MINUTE,
  config: 5 * MINUTE,
  customers: 2 * MINUTE,
  exchange_rates: 5 * MINUTE,
  locations: 2 * MINUTE,
  payment_methods: 15 * MINUTE,
  payment_services: 15 * MINUTE,
  prescribers: 30 * MINUTE,
  prescriptions: 2 * MINUTE,
  promotions: 5 * MINUTE,
  quotes: 10 * MINUTE,
  supervisors: 5 * MINUTE,
  terminals: 15 * MINUTE,
  tickets: 5 * MINUTE,
} as const;

type GatedStep = keyof typeof BOOTSTRAP_MIN_INTERVAL_MS;

export const PAIRED_TERMINAL_KEY = 'pos_caja_emparejada';
const DELTA_MARGIN_MS = 10 * MINUTE;
const BODY_IN_LOG = 200;

/** The answer's body as JSON, cut for a log line or a message; null when there was none. */
function bodyText(failure: unknown): string | null {
  const data = isAxiosError(failure) ? failure.response?.data : undefined;
  if (data === undefined || data === null || data === '') return null;
  const json = typeof data === 'string' ? data : JSON.stringify(data);
  return json.slice(0, BODY_IN_LOG);
}

/**
 * Runs one step; a failure is logged and becomes the run's failure, whose message
 * names the step: "promotions: 500 · {…}" or "branches: <the failure's message>".
 */
export async function bootstrapStepOrFail<T>(step: string, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (failure) {
    const status = getHttpStatus(failure);
    const body = bodyText(failure);
    const message = failure instanceof Error ? failure.message : String(failure);
    if (isNetworkError(failure)) {
      console.info(`[bootstrap] "${step}" queda para cuando vuelva la conexión.`);
    } else {
      const address = isAxiosError(failure) ? `${(failure.config?.method ?? '?').toUpperCase()} ${failure.config?.url ?? '?'}` : null;
      console.error(`[bootstrap] FAIL en "${step}":`, { status, address, body, message });
    }
    const detail = status !== undefined && body !== null ? `${status} · ${body}` : message;
    throw new Error(`${step}: ${detail}`, { cause: failure });
  }
}

/** The heartbeat's mode: not forced, scope "lo-que-toca". Any other run is complete. */
const isPeriodic = (options: BootstrapOptions): boolean => options.force !== true && options.alcance === 'lo-que-toca';

const markOf = (step: GatedStep) => `bootstrap:${step}`;

async function isFresh(step: GatedStep, now: number): Promise<boolean> {
  try {
    const last = Date.parse((await leerMarca(markOf(step))) ?? '');
    return Number.isFinite(last) && now - last < BOOTSTRAP_MIN_INTERVAL_MS[step];
  } catch {
    return false;
  }
}

interface Run {
  periodic: boolean;
  counts: Omit<BootstrapCounts, 'startedAt' | 'finishedAt'>;
  report(p: BootstrapProgress): void;
}

/** A gated step: skipped (undefined) in a periodic run while younger than its minimum age. */
async function gated<T>(run: Run, step: GatedStep, work: () => Promise<T>): Promise<T | undefined> {
  if (run.periodic && (await isFresh(step, Date.now()))) return undefined;
  const result = await bootstrapStepOrFail(step, work);
  await guardarMarca(markOf(step), new Date().toISOString()).catch(() => undefined);
  return result;
}

/** A stage of one step: announced, run, and its count reported at once. */
async function stage(run: Run, name: BootstrapStage, work: () => Promise<number | undefined>): Promise<number | undefined> {
  run.report({ step: name });
  const rows = await work();
  if (rows !== undefined) run.report({ step: name, rows });
  return rows;
}

const always = <T>(step: string, work: () => Promise<T>) => bootstrapStepOrFail(step, work);

const sumOf = (...counts: (number | undefined)[]): number | undefined =>
  counts.every((c) => c === undefined) ? undefined : counts.reduce<number>((s, c) => s + (c ?? 0), 0);

// Each count names the `sync_metadata` row it freshens.
const METADATA_ROWS: [keyof Run['counts'], string][] = [
  ['branches', 'local_branches'],
  ['terminals', 'local_terminals'],
  ['products', 'products'],
  ['customers', 'customers'],
  ['prescriptions', 'prescriptions'],
  ['prescribers', 'prescribers'],
  ['promotions', 'promotions'],
  ['exchangeRates', 'exchange_rates'],
  ['lots', 'inventory_lots'],
  ['tickets', 'local_sale_tickets'],
  ['supervisors', 'local_supervisors'],
  ['cashiers', 'local_cashiers'],
  ['cashSessions', 'local_cash_sessions'],
];

/** The products' delta cursor: the back end's `asOf` (else the run's start) minus the overlap. */
function productsDelta(startedAt: string): string {
  const asOf = Date.parse(lastProductsAsOf() ?? '');
  const base = Number.isFinite(asOf) ? asOf : Date.parse(startedAt);
  return new Date(base - DELTA_MARGIN_MS).toISOString();
}

async function execute(options: BootstrapOptions, report: (p: BootstrapProgress) => void): Promise<BootstrapCounts> {
  const startedAt = new Date().toISOString();
  const { branchId } = options;
  const terminalId = options.terminalId ?? null;
  const forced = options.force === true;
  const run: Run = { periodic: isPeriodic(options), counts: {}, report };
  const c = run.counts;
  if (terminalId) await setLocalSetting(PAIRED_TERMINAL_KEY, terminalId).catch(() => undefined);

  await stage(run, 'org', async () => {
    c.branches = await gated(run, 'branches', () => pullBranches(branchId));
    c.terminals = await gated(run, 'terminals', () => pullTerminals(terminalId));
    return sumOf(c.branches, c.terminals);
  });
  // The lots are read (and made ready) while the products are written; they are stored at their own stage.
  const lotsAhead = readStockLotsAhead(branchId, { force: forced, quien: 'bootstrap' });
  c.products = await stage(run, 'products', () => always('products', () => pullProducts(branchId, forced)));
  c.customers = await stage(run, 'customers', () => gated(run, 'customers', () => pullCustomers(branchId, forced)));
  c.prescriptions = await stage(run, 'prescriptions', () => gated(run, 'prescriptions', () => pullPrescriptions(branchId, forced)));
  await gated(run, 'quotes', () => pullQuotes(branchId));
  c.prescribers = await stage(run, 'prescribers', () => gated(run, 'prescribers', pullPrescribers));
  await stage(run, 'clinical_conditions', () => gated(run, 'clinical_conditions', pullClinicalConditions));
  c.promotions = await stage(run, 'promotions', () => gated(run, 'promotions', pullPromotions));
  await gated(run, 'config', pullConfig);
  c.exchangeRates = await stage(run, 'exchange_rates', () => gated(run, 'exchange_rates', pullExchangeRates));
  await stage(run, 'payment_methods', () => gated(run, 'payment_methods', pullPaymentMethods));
  await gated(run, 'bank_accounts', pullBankAccounts);
  await gated(run, 'payment_services', pullPaymentServices);
  c.lots = await stage(run, 'lots', () => always('lots', () => refreshStockLots(branchId, { force: forced, quien: 'bootstrap', ahead: lotsAhead })));
  await gated(run, 'locations', () => pullShelfLocations(branchId, forced));
  c.tickets = await stage(run, 'tickets', () => gated(run, 'tickets', () => pullTickets(branchId, forced)));
  c.supervisors = await stage(run, 'supervisors', () => gated(run, 'supervisors', pullSupervisors));
  c.cashiers = await stage(run, 'cashiers', () => gated(run, 'cashiers', pullCashiers));
  if (terminalId) c.cashSessions = await stage(run, 'cash_session', () => always('cash_session', () => pullOpenShift(terminalId)));

  const finishedAt = new Date().toISOString();
  const pulled: PulledSet[] = METADATA_ROWS.flatMap(([count, tableName]) => {
    const rowCount = c[count];
    return rowCount === undefined ? [] : [{ tableName, lastPulledAt: finishedAt, rowCount }];
  });
  if (c.products !== undefined) pulled.push({ tableName: 'products_delta', lastPulledAt: productsDelta(startedAt), rowCount: c.products });
  await recordPulledSets(pulled);
  run.report({ step: 'done' });
  // A skipped step leaves its count out altogether, not as an undefined member.
  const done = Object.fromEntries(Object.entries(c).filter(([, n]) => n !== undefined));
  return { ...done, startedAt, finishedAt };
}

type ProgressListener = (p: BootstrapProgress) => void;

interface InFlight {
  promise: Promise<BootstrapCounts>;
  periodic: boolean;
  /** Everyone asking for this run hears its progress, whoever started it. */
  listeners: Set<ProgressListener>;
  /** What was reported so far, replayed to a caller that joins late. */
  seen: BootstrapProgress[];
}

let inFlight: InFlight | null = null;
let forcedAfterPeriodic: Promise<BootstrapCounts> | null = null;
const forcedListeners = new Set<ProgressListener>();

function tell(listener: ProgressListener, p: BootstrapProgress): void {
  try {
    listener(p);
  } catch (error) {
    console.warn('[bootstrap] el aviso de progreso falló:', error instanceof Error ? error.message : error);
  }
}

function join(flight: InFlight, listeners: Iterable<ProgressListener>): Promise<BootstrapCounts> {
  for (const listener of listeners) {
    for (const p of flight.seen) tell(listener, p);
    flight.listeners.add(listener);
  }
  return flight.promise;
}

function start(options: BootstrapOptions, listeners: Iterable<ProgressListener>): Promise<BootstrapCounts> {
  const heard = new Set(listeners);
  const seen: BootstrapProgress[] = [];
  const report = (p: BootstrapProgress) => {
    seen.push(p);
    for (const listener of heard) tell(listener, p);
  };
  const promise: Promise<BootstrapCounts> = execute(options, report).finally(() => {
    if (inFlight?.promise === promise) inFlight = null;
  });
  inFlight = { promise, periodic: isPeriodic(options), listeners: heard, seen };
  return promise;
}

/**
 * One run at a time: a call while one is in flight gets that run, whatever its
 * options, except a forced call during a periodic run, which runs after it (shared
 * by every forced call made meanwhile): a forced run must not answer with a run
 * that skipped steps. Every caller's `onProgress` hears the run it gets, from its start
 * (the bootstrap dialog opened while the start-up run is going shows that run).
 */
export function runBootstrap(options: BootstrapOptions): Promise<BootstrapCounts> {
  const own = options.onProgress ? [options.onProgress] : [];
  if (!inFlight) return start(options, own);
  if (!(options.force === true && inFlight.periodic)) return join(inFlight, own);
  for (const listener of own) forcedListeners.add(listener);
  forcedAfterPeriodic ??= inFlight.promise
    .catch(() => undefined)
    .then(() => {
      forcedAfterPeriodic = null;
      const waiting = [...forcedListeners];
      forcedListeners.clear();
      return inFlight && !inFlight.periodic ? join(inFlight, waiting) : start(options, waiting);
    });
  return forcedAfterPeriodic;
}

/** Tests only: forget a run in flight. */
export function resetBootstrapForTests(): void {
  inFlight = null;
  forcedAfterPeriodic = null;
  forcedListeners.clear();
}

/** The heartbeat's beat: the periodic run for the selected branch and till. */
export const latidoDelBootstrap: Latido = async (branchId, terminalId) => {
  await runBootstrap({ branchId, terminalId, alcance: 'lo-que-toca', force: false });
};
