// The small reference sets the bootstrap run pulls whole: branches, tills, quotes,
// physicians, clinical conditions, promotions, settings, rates and holidays, payment
// methods, bank accounts, payment services, supervisors and the open shift. Each
// answers its count; the large sets are the pulls' (pull-*.ts).
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus } from '../backend/errors';
import { upsertLocalBranches, upsertLocalTerminals, type IncomingBranch } from '../local-db/till-store';
import { guardarSerieDeLaCaja } from '../local-db/counters';
import { guardarSerieDeFacturacion } from '../local-db/thermal-numbers';
import { listPendingQuotes, upsertLocalQuote } from '../local-db/quotes';
import { replaceLocalPrescribers } from '../local-db/prescribers';
import { replaceLocalClinicalConditions } from '../local-db/clinical-conditions';
import { upsertLocalPromotions, type IncomingPromotion } from '../local-db/promotions';
import { replaceLocalSettings, setLocalSetting } from '../local-db/settings';
import { replaceLocalBankHolidays, replaceLocalRatesOfPair, type IncomingRate } from '../local-db/rates';
import { replaceLocalBankAccounts, replaceLocalPaymentMethods, type IncomingBankAccount, type IncomingPaymentMethod } from '../local-db/payment-methods';
import { upsertLocalSupervisors } from '../local-db/staff';
import { listPendingCashOps, upsertLocalCashSession } from '../local-db/shifts';
import { soloTasasDeCobro } from '../payments/governing-rate';
import { loadCounterSettings } from '../shell/counter-settings';
import { isJsonObject } from '../model/stored-json';
import { fetchNumberedPages, wireNumber, wireRows, wireText, type WireRow } from './pull-pages';

export const REPLACEMENT_RATES_KEY = 'caja.tasas_de_reposicion';
export const PAYMENT_SERVICES_KEY = 'pos_servicios_de_pago';

const QUOTE_PAGE = 100;
const QUOTE_DAYS = 90;
const PRESCRIBER_PAGE = 1000;
const PROMOTION_PAGE = 500;
const RATE_PAIRS = ['USD', 'EUR'] as const;

const bool = (value: unknown): boolean | null => (typeof value === 'boolean' ? value : null);
const hasId = (row: WireRow): row is WireRow & { id: string } => typeof row.id === 'string' && row.id !== '';

/** The rows of a list answer: a bare list or an object whose `data` is one. */
function rowsOf(body: unknown, path: string): WireRow[] {
  const list: unknown = Array.isArray(body) ? body : isJsonObject(body) ? body.data : null;
  if (!Array.isArray(list)) throw new Error(`${path}: la respuesta no trae una lista legible.`);
  return wireRows(list);
}

async function getRows(path: string, params?: Record<string, unknown>): Promise<WireRow[]> {
  const { data } = await apiClient.get<unknown>(path, { params });
  return rowsOf(data, path);
}

async function getAllPages(path: string, params: Record<string, unknown>, limit: number): Promise<WireRow[]> {
  const rows: WireRow[] = [];
  await fetchNumberedPages(path, params, limit, async (page) => void rows.push(...page));
  return rows;
}

function branchFromWire(b: WireRow & { id: string }): IncomingBranch {
  return {
    id: b.id,
    name: wireText(b.name) ?? '',
    rif: wireText(b.rif),
    address: wireText(b.address),
    phone: wireText(b.phone),
    email: wireText(b.email),
    legalName: wireText(b.legalName),
    cityState: wireText(b.cityState),
    logoBase64: wireText(b.logoBase64),
    stampBase64: wireText(b.stampBase64),
    isActive: bool(b.isActive),
    isWithholdingAgent: bool(b.isWithholdingAgent),
  };
}

/** Every branch; the till's own with its detail (letterhead images), the others without images. */
export async function pullBranches(branchId: string): Promise<number> {
  const listed = (await getRows(API_ENDPOINTS.branches.root)).filter(hasId);
  const branches = await Promise.all(
    listed.map(async (entry) => {
      if (entry.id !== branchId) return { ...branchFromWire(entry), logoBase64: null, stampBase64: null };
      try {
        const { data } = await apiClient.get<unknown>(API_ENDPOINTS.branches.byId(branchId));
        return branchFromWire({ ...entry, ...(isJsonObject(data) ? data : {}), id: entry.id });
      } catch (error) {
        console.warn('[bootstrap] sin detalle de la sucursal; se guarda la de la lista:', error instanceof Error ? error.message : error);
        return branchFromWire(entry);
      }
    }),
  );
  await upsertLocalBranches(branches);
  return branches.length;
}

/** Every till; for this one, its document series and invoice series too. */
export async function pullTerminals(terminalId: string | null): Promise<number> {
  const listed = (await getRows(API_ENDPOINTS.terminals.root)).filter(hasId);
  await upsertLocalTerminals(
    listed.map((t) => ({ id: t.id, branchId: wireText(t.branchId) ?? '', code: wireText(t.code) ?? '', name: wireText(t.name), isActive: bool(t.isActive) })),
  );
  const own = listed.find((t) => t.id === terminalId);
  if (own) {
    const series = wireNumber(own.series);
    if (series !== null) await guardarSerieDeLaCaja(own.id, series);
    await guardarSerieDeFacturacion(own.id, wireText(own.invoiceSeries));
  }
  return listed.length;
}

/** The branch's quotes of the last 90 days; one waiting in the local queue keeps the local copy. */
export async function pullQuotes(branchId: string): Promise<number> {
  const quotes = await getAllPages(API_ENDPOINTS.quotes.root, { branchId, sinceDays: QUOTE_DAYS, withItems: true }, QUOTE_PAGE);
  const waiting = new Set((await listPendingQuotes()).map((q) => q.id));
  let stored = 0;
  for (const q of quotes.filter(hasId)) {
    if (waiting.has(q.id)) continue;
    await upsertLocalQuote({
      id: q.id,
      quoteNumber: wireText(q.quoteNumber),
      provisionalNumber: null,
      branchId: wireText(q.branchId) ?? branchId,
      customerId: wireText(q.customerId),
      recipientName: wireText(q.recipientName) ?? '',
      recipientDoc: wireText(q.recipientDoc),
      issueDate: wireText(q.issueDate) ?? '',
      validUntil: wireText(q.validUntil),
      totalUsd: wireNumber(q.totalUsd) ?? 0,
      payload: q,
      syncStatus: 'synced',
    });
    stored += 1;
  }
  return stored;
}

/** Active physicians in pages of 1000, as many pages as `pagination.totalPages` says (1 when absent). */
export async function pullPrescribers(): Promise<number> {
  const all: WireRow[] = [];
  for (let page = 1; ; page += 1) {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.prescribers.root, { params: { isActive: true, page, limit: PRESCRIBER_PAGE } });
    const rows = rowsOf(data, API_ENDPOINTS.prescribers.root);
    all.push(...rows);
    const pagination = isJsonObject(data) && isJsonObject(data.pagination) ? data.pagination : {};
    if (rows.length === 0 || page >= (wireNumber(pagination.totalPages) ?? 1)) break;
  }
  const prescribers = all.filter(hasId).map((p) => ({
    id: p.id, fullName: wireText(p.fullName) ?? '', mppsNumber: wireText(p.mppsNumber), nationalId: wireText(p.nationalId), specialty: wireText(p.specialty),
  }));
  await replaceLocalPrescribers(prescribers);
  return prescribers.length;
}

export async function pullClinicalConditions(): Promise<number> {
  const conditions = (await getRows(API_ENDPOINTS.clinicalConditions.root)).filter(hasId).map((c) => ({
    id: c.id, type: wireText(c.type) ?? '', name: wireText(c.name) ?? '', isSeed: bool(c.isSeed), isActive: bool(c.isActive),
  }));
  await replaceLocalClinicalConditions(conditions);
  return conditions.length;
}

export async function pullPromotions(): Promise<number> {
  const promotions = (await getAllPages(API_ENDPOINTS.promotions.root, { isActive: true }, PROMOTION_PAGE)).filter(hasId);
  // The engine's store reads the back end's own promotion record, checking its instants itself.
  await upsertLocalPromotions(promotions as unknown as IncomingPromotion[]);
  return promotions.length;
}

/** Every setting the back end holds, as text; a failure keeps the settings there were. */
export async function pullConfig(): Promise<number> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.config.root);
    const settings: Record<string, string> = {};
    for (const [key, value] of Object.entries(isJsonObject(data) ? data : {})) {
      if (value === null || value === undefined) continue;
      settings[key] = typeof value === 'string' ? value : JSON.stringify(value);
    }
    await replaceLocalSettings(settings);
    await loadCounterSettings();
    return Object.keys(settings).length;
  } catch (error) {
    console.warn('[bootstrap] config no disponible; se usa el último snapshot', error instanceof Error ? error.message : error);
    return 0;
  }
}

const dayOf = (effectiveDate: string): string => effectiveDate.slice(0, 10);

/**
 * One rate per source and day, the first of each kept. An answer without a rate to
 * charge at leaves the pair's local rates alone: the till must keep one to sell with.
 */
async function pullRatesOfPair(from: string): Promise<number> {
  const received = await getRows(API_ENDPOINTS.exchangeRates.root, { currencyFrom: from, currencyTo: 'VES', limit: 20 });
  const seen = new Set<string>();
  const keep: IncomingRate[] = [];
  for (const r of soloTasasDeCobro(received.filter(hasId).map((r): WireRow & { id: string; source: string } => ({ ...r, source: wireText(r.source) ?? '' })))) {
    const effectiveDate = wireText(r.effectiveDate) ?? '';
    const key = `${r.source}|${dayOf(effectiveDate)}`;
    if (seen.has(key)) continue;
    seen.add(key);
    keep.push({ id: r.id, source: r.source, rate: wireNumber(r.rate) ?? 0, effectiveDate, isOverridden: r.isOverridden === true || r.isOverridden === 1 });
  }
  if (keep.length === 0) console.warn(`[bootstrap] la respuesta de tasas ${from}/VES no trae tasa de cobro; se quedan las que había.`);
  else await replaceLocalRatesOfPair(from, 'VES', keep);
  return received.length;
}

/** The replacement rates, `[{rate, effectiveDate: "YYYY-MM-DD"}]`; a failure keeps the last list. */
async function pullReplacementRates(): Promise<void> {
  try {
    const rows = await getRows(API_ENDPOINTS.exchangeRates.root, { currencyFrom: 'USD', currencyTo: 'VES', source: 'REPOSICION', limit: 10 });
    const list = rows
      .filter((r) => r.source === 'REPOSICION')
      .map((r) => ({ rate: wireNumber(r.rate) ?? 0, effectiveDate: dayOf(wireText(r.effectiveDate) ?? '') }));
    await setLocalSetting(REPLACEMENT_RATES_KEY, JSON.stringify(list));
  } catch (error) {
    console.warn('[bootstrap] tasas de reposición no disponibles; queda la última', error instanceof Error ? error.message : error);
  }
}

async function pullBankHolidays(): Promise<void> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.exchangeRates.feriadosBancarios);
    const rows = rowsOf(data, API_ENDPOINTS.exchangeRates.feriadosBancarios);
    await replaceLocalBankHolidays(rows.map((h) => ({ date: wireText(h.date) ?? '', name: wireText(h.name) ?? '' })));
  } catch (error) {
    console.warn('[bootstrap] feriados bancarios: se queda el calendario que había.', error instanceof Error ? error.message : error);
  }
}

/** Dollar and euro rates (a failure here fails the step), then the replacement rates and holidays (never). */
export async function pullExchangeRates(): Promise<number> {
  let received = 0;
  for (const from of RATE_PAIRS) received += await pullRatesOfPair(from);
  await pullReplacementRates();
  await pullBankHolidays();
  return received;
}

export async function pullPaymentMethods(): Promise<number> {
  const methods = (await getRows(API_ENDPOINTS.paymentMethods.root, { activeOnly: true })).filter(hasId);
  // Field names on the wire are the store's own; the store reads each with its default.
  await replaceLocalPaymentMethods(methods as unknown as IncomingPaymentMethod[]);
  return methods.length;
}

export async function pullBankAccounts(): Promise<number> {
  const accounts = (await getRows(API_ENDPOINTS.bankAccounts.root, { activeOnly: true })).filter(hasId);
  await replaceLocalBankAccounts(accounts as unknown as IncomingBankAccount[]);
  return accounts.length;
}

/** The till's payment services as the back end describes them; a failure keeps the last answer. */
export async function pullPaymentServices(): Promise<number> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.paymentProviders.miCaja);
    await setLocalSetting(PAYMENT_SERVICES_KEY, JSON.stringify(data ?? {}));
    return 1;
  } catch (error) {
    console.warn('[bootstrap] servicios de pago no disponibles; se usa el último snapshot', error instanceof Error ? error.message : error);
    return 0;
  }
}

export async function pullSupervisors(): Promise<number> {
  const rows = (await getRows(API_ENDPOINTS.authPin.supervisors)).filter(hasId);
  const supervisors = rows.flatMap((s) => {
    const pinHash = wireText(s.pinHash);
    const permissions = Array.isArray(s.permissions) ? s.permissions.filter((p): p is string => typeof p === 'string') : [];
    return pinHash ? [{ id: s.id, fullName: wireText(s.fullName) ?? '', pinHash, permissions }] : [];
  });
  await upsertLocalSupervisors(supervisors);
  return rows.length;
}

/**
 * The server's open shift of this till, stored as synced: 1, or 0 when there is none.
 * Not stored while an opening or a close of this till waits in the queue: the one
 * local shift row would be replaced, losing what the till did offline.
 */
export async function pullOpenShift(terminalId: string): Promise<number> {
  let shift: unknown;
  try {
    ({ data: shift } = await apiClient.get<unknown>(API_ENDPOINTS.cashSessions.current, { params: { terminalId } }));
  } catch (error) {
    if (getHttpStatus(error) === 404) return 0;
    throw error;
  }
  if (!isJsonObject(shift) || !hasId(shift)) return 0;
  const waiting = (await listPendingCashOps()).some(
    (op) => op.terminal_id === terminalId && (op.op_type === 'open' || op.op_type === 'close'),
  );
  if (waiting) {
    console.info('[bootstrap] hay una apertura o un cierre de esta caja por subir: no se toma el turno del servidor.');
    return 0;
  }
  await upsertLocalCashSession({
    id: shift.id,
    terminalId: wireText(shift.terminalId) ?? terminalId,
    branchId: wireText(shift.branchId) ?? '',
    status: wireText(shift.status) ?? 'open',
    openedAt: wireText(shift.openedAt) ?? '',
    closedAt: wireText(shift.closedAt),
    openingAmountUsd: wireNumber(shift.openingAmountUsd) ?? 0,
    openingAmountBs: wireNumber(shift.openingAmountBs) ?? 0,
    closingDeclaredUsd: wireNumber(shift.closingDeclaredUsd),
    closingDeclaredBs: wireNumber(shift.closingDeclaredBs),
    payload: shift,
    syncStatus: 'synced',
  });
  return 1;
}
