// The shift's X report built without the network: the server's last snapshot of the
// drawer's movements, plus the tickets and ledger entries it does not cover yet, each
// counted once; and the sales summary with its printed lines.
import { formatBsNumber } from '../model/formats';
import { roundCents, roundUsd4 } from '../model/money';
import { listOfflineTickets, type OfflineTicket } from '../local-db/offline-tickets';
import {
  findShiftOpening,
  listLedgerEntries,
  listPaymentMethodFamilies,
  listSnapshotMovements,
  type LedgerRow,
  type SnapshotRow,
} from '../local-db/shift-report-rows';
import { sessionIdsAlike } from '../local-db/shifts';

export interface Movement {
  type: string;
  paymentMethod: string;
  amountUsd: number;
  amountBs: number;
  posTerminalCode?: string | null;
  cardType?: string | null;
}

export interface MethodTotal {
  count: number;
  totalUsd: number;
  totalBs: number;
}

export interface SalesSummary {
  ventas: {
    cantidad: number; facturadas: number; primeraFactura: string | null; ultimaFactura: string | null;
    exentoBs: number; baseBs: number; ivaBs: number; igtfBs: number; totalBs: number; totalUsd: number; redondeoBs: number;
  };
  devoluciones: { cantidad: number; totalBs: number; totalUsd: number };
  netoBs: number;
  netoUsd: number;
}

export interface LocalXReport {
  byMethod: Record<string, MethodTotal>;
  loVendido: SalesSummary;
  totals: {
    openingUsd: number; openingBs: number; salesUsd: number; returnsUsd: number; depositsUsd: number; payoutsUsd: number;
    receivablePaymentsUsd: number; adjustmentsUsd: number; movementCount: number; expectedUsd: number; expectedBs: number;
  };
  generatedAt: string;
  offline: true;
}

export interface MethodFamilies {
  foreign: Set<string>;
  cash: Set<string>;
}

const FALLBACK_FAMILIES = (): MethodFamilies => ({
  foreign: new Set(['EFECTIVO_USD', 'EFECTIVO_EUR', 'ZELLE']),
  cash: new Set(['EFECTIVO_USD', 'EFECTIVO_EUR', 'EFECTIVO_BS']),
});

export async function readMethodFamilies(): Promise<MethodFamilies> {
  try {
    const rows = await listPaymentMethodFamilies();
    if (rows.length === 0) return FALLBACK_FAMILIES();
    return {
      foreign: new Set(rows.filter((r) => r.applies_igtf === 1).map((r) => r.code)),
      cash: new Set(rows.filter((r) => r.kind === 'efectivo').map((r) => r.code)),
    };
  } catch (error) {
    console.warn('[cash]', 'métodos de pago ilegibles; se usan las familias fijas:', error instanceof Error ? error.message : error);
    return FALLBACK_FAMILIES();
  }
}

const plain = (text: string) => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

/** A method code, or for a card terminal payment "{terminal}|debito" / "{terminal}|credito". */
export function methodKey(m: { paymentMethod: string; posTerminalCode?: string | null; cardType?: string | null }): string {
  if (!m.posTerminalCode) return m.paymentMethod;
  const card = plain(m.cardType ?? '');
  const tipo = card === 'debito' || card === 'credito' ? card : m.paymentMethod === 'TDC' ? 'credito' : 'debito';
  return `${m.posTerminalCode}|${tipo}`;
}

const NO_MONEY = new Set(['CREDITO_FAVOR', 'CREDITO']);

/** The drawer movements one ticket makes: payments, change handed back, rounding. */
export function ticketMovements(t: OfflineTicket, fam: MethodFamilies): Movement[] {
  const rate = t.exchangeRateUsdBs;
  const isForeign = (code: string) => fam.foreign.has(code);
  const isCash = (code: string) => fam.cash.has(code) || code.startsWith('EFECTIVO_');
  const bsOf = (p: OfflineTicket['payments'][number]) => {
    const bs = roundCents(Math.abs(p.amountBs ?? 0));
    if (bs > 0) return bs;
    return isForeign(p.paymentMethod) ? 0 : roundCents(Math.abs(p.amountUsd) * rate);
  };
  const card = (p: OfflineTicket['payments'][number]) => ({ posTerminalCode: p.posTerminalCode, cardType: p.cardType });
  const moving = t.payments.filter((p) => !NO_MONEY.has(p.paymentMethod));
  const out: Movement[] = [];
  if (t.type === 'return') {
    for (const p of moving) out.push({ type: 'return', paymentMethod: p.paymentMethod, amountUsd: -Math.abs(p.amountUsd), amountBs: -bsOf(p), ...card(p) });
  } else {
    for (const p of moving) out.push({ type: 'sale', paymentMethod: p.paymentMethod, amountUsd: p.amountUsd, amountBs: bsOf(p), ...card(p) });
    const paid = roundUsd4(t.payments.reduce((s, p) => s + p.amountUsd, 0));
    const excess = roundUsd4(paid - t.totalUsd);
    const anyCash = t.payments.some((p) => isCash(p.paymentMethod));
    const changeBs: number | null = anyCash ? (t.changeBs === null ? null : Math.max(0, roundCents(t.changeBs))) : 0;
    const changeUsd = changeBs !== null && rate > 0 ? roundUsd4(changeBs / rate) : changeBs === 0 ? 0 : excess >= 0.005 ? excess : 0;
    if (changeUsd > 0.0001) {
      if (t.changeUsdGiven === null) {
        const method = t.changeRestMethod
          ?? t.payments.find((p) => isForeign(p.paymentMethod) && isCash(p.paymentMethod))?.paymentMethod
          ?? 'EFECTIVO_BS';
        const bs = isForeign(method) ? 0 : changeBs !== null ? -changeBs : -roundCents(changeUsd * rate);
        out.push({ type: 'sale', paymentMethod: method, amountUsd: -roundCents(changeUsd), amountBs: bs });
      } else {
        const handed = Math.min(Math.max(roundCents(t.changeUsdGiven), 0), changeUsd);
        if (handed > 0.0001) out.push({ type: 'sale', paymentMethod: 'EFECTIVO_USD', amountUsd: -handed, amountBs: 0 });
        const rest = roundCents(changeUsd - handed);
        const restMethod = t.changeRestMethod ?? 'EFECTIVO_BS';
        if (rest > 0.0001 && isCash(restMethod)) {
          const bs = changeBs !== null ? Math.max(0, roundCents(changeBs - roundCents(handed * rate))) : roundCents(rest * rate);
          out.push({ type: 'sale', paymentMethod: restMethod, amountUsd: -rest, amountBs: -bs });
        }
      }
    }
  }
  if (t.changeRoundingBs !== null && Math.abs(t.changeRoundingBs) > 0.001) {
    out.push({ type: 'adjustment', paymentMethod: 'EFECTIVO_BS', amountUsd: 0, amountBs: roundCents(t.changeRoundingBs) });
  }
  return out;
}

const TICKET_REFERENCES = new Set(['sale_ticket', 'sale_ticket_return', 'sale_ticket_void']);

/** Snapshot first; tickets and ledger entries only where the snapshot does not already hold them. */
export function mergeMovements(snapshot: readonly SnapshotRow[], tickets: readonly OfflineTicket[], ledger: readonly LedgerRow[], fam: MethodFamilies): Movement[] {
  const coveredTickets = new Set<string>();
  const coveredLedger = new Set<string>();
  for (const row of snapshot) {
    if (row.reference_type && TICKET_REFERENCES.has(row.reference_type)) {
      if (row.reference_id) coveredTickets.add(row.reference_id);
      if (row.client_uuid) coveredTickets.add(row.client_uuid);
    }
    if (row.client_uuid) coveredLedger.add(row.client_uuid);
  }
  const movements: Movement[] = snapshot
    .filter((r) => r.type !== 'opening')
    .map((r) => ({ type: r.type, paymentMethod: r.payment_method, amountUsd: r.amount_usd, amountBs: r.amount_bs, posTerminalCode: r.pos_terminal_code, cardType: r.card_type }));
  for (const t of tickets) if (!coveredTickets.has(t.id)) movements.push(...ticketMovements(t, fam));
  for (const e of ledger) {
    if (coveredLedger.has(e.id)) continue;
    movements.push({ type: e.kind === 'debit_note' ? 'sale' : e.kind, paymentMethod: e.payment_method, amountUsd: e.amount_usd, amountBs: e.amount_bs, posTerminalCode: e.pos_terminal_code, cardType: e.card_type });
  }
  return movements;
}

export function expectedCashInDrawer(byMethod: Record<string, MethodTotal>, openingUsd: number, openingBs: number): { expectedUsd: number; expectedBs: number } {
  return {
    expectedUsd: roundCents(openingUsd + (byMethod.EFECTIVO_USD?.totalUsd ?? 0)),
    expectedBs: roundCents(openingBs + (byMethod.EFECTIVO_BS?.totalBs ?? 0)),
  };
}

async function shiftSources(ids: readonly string[]) {
  const [tickets, snapshot, ledger, fam] = await Promise.all([
    listOfflineTickets(),
    listSnapshotMovements(ids),
    listLedgerEntries(ids),
    readMethodFamilies(),
  ]);
  const own = new Set(ids);
  return { tickets: tickets.filter((t) => t.cashSessionId !== null && own.has(t.cashSessionId)), snapshot, ledger, fam };
}

const TYPE_TOTAL: Record<string, keyof LocalXReport['totals']> = {
  sale: 'salesUsd', return: 'returnsUsd', deposit: 'depositsUsd', payout: 'payoutsUsd',
  receivable_payment: 'receivablePaymentsUsd', adjustment: 'adjustmentsUsd',
};

/** The X report from what the till holds; null when the shift is not the till's. */
export async function getLocalXReport(shiftId: string): Promise<LocalXReport | null> {
  const shift = await findShiftOpening(shiftId);
  if (!shift) return null;
  const { tickets, snapshot, ledger, fam } = await shiftSources(await sessionIdsAlike(shiftId));
  const movements = mergeMovements(snapshot, tickets, ledger, fam);
  const byMethod: Record<string, MethodTotal> = {};
  const byType: Record<string, number> = {};
  for (const m of movements) {
    const key = methodKey(m);
    const entry = (byMethod[key] ??= { count: 0, totalUsd: 0, totalBs: 0 });
    entry.count += 1;
    entry.totalUsd = roundUsd4(entry.totalUsd + roundUsd4(m.amountUsd));
    entry.totalBs = roundCents(entry.totalBs + roundCents(m.amountBs));
    const total = TYPE_TOTAL[m.type];
    if (total) byType[total] = (byType[total] ?? 0) + m.amountUsd;
  }
  const t = (k: keyof LocalXReport['totals']) => roundCents(byType[k] ?? 0);
  return {
    byMethod,
    loVendido: salesSummary(tickets),
    totals: {
      openingUsd: shift.opening_amount_usd,
      openingBs: shift.opening_amount_bs,
      salesUsd: t('salesUsd'), returnsUsd: t('returnsUsd'), depositsUsd: t('depositsUsd'), payoutsUsd: t('payoutsUsd'),
      receivablePaymentsUsd: t('receivablePaymentsUsd'), adjustmentsUsd: t('adjustmentsUsd'),
      movementCount: movements.length,
      ...expectedCashInDrawer(byMethod, shift.opening_amount_usd, shift.opening_amount_bs),
    },
    generatedAt: new Date().toISOString(),
    offline: true,
  };
}

/** Every card-terminal payment of the shift (terminal and time), from tickets and then the ledger. */
export async function cobrosConPuntoDelTurno(shiftId: string): Promise<{ punto: string; at: string }[]> {
  const { tickets, ledger } = await shiftSources(await sessionIdsAlike(shiftId));
  const out: { punto: string; at: string }[] = [];
  for (const t of tickets) {
    for (const p of t.payments) if (p.posTerminalCode && p.amountUsd !== 0) out.push({ punto: p.posTerminalCode, at: t.createdAt });
  }
  for (const e of ledger) if (e.pos_terminal_code) out.push({ punto: e.pos_terminal_code, at: e.created_at });
  return out;
}

/** IGTF rates arrive as a percentage (3) or a fraction (0.03); both mean 3 %. */
export function igtfFraction(rate: number): number {
  return rate > 1 ? rate / 100 : rate;
}

export function salesSummary(tickets: readonly OfflineTicket[]): SalesSummary {
  const sales = tickets.filter((t) => t.type === 'sale');
  const returns = tickets.filter((t) => t.type === 'return');
  const invoiced = sales.filter((t) => t.fiscalDocumentNumber !== null)
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
  const sum = (list: readonly OfflineTicket[], f: (t: OfflineTicket) => number) => roundCents(list.reduce((s, t) => s + f(t), 0));
  const igtfOf = (t: OfflineTicket) =>
    t.igtfBaseBs !== null && t.igtfRate !== null
      ? roundCents(t.igtfBaseBs * igtfFraction(t.igtfRate))
      : roundCents(t.igtfAmountUsd * t.exchangeRateUsdBs);
  const ventas = {
    cantidad: sales.length,
    facturadas: invoiced.length,
    primeraFactura: invoiced.length ? String(invoiced[0]!.fiscalDocumentNumber) : null,
    ultimaFactura: invoiced.length ? String(invoiced[invoiced.length - 1]!.fiscalDocumentNumber) : null,
    exentoBs: sum(sales, (t) => t.subtotalExemptBs ?? 0),
    baseBs: sum(sales, (t) => t.subtotalTaxableBs ?? 0),
    ivaBs: sum(sales, (t) => t.vatAmountBs ?? 0),
    igtfBs: sum(sales, igtfOf),
    totalBs: sum(sales, (t) => t.totalBs),
    totalUsd: sum(sales, (t) => t.totalUsd),
    redondeoBs: 0,
  };
  const devoluciones = {
    cantidad: returns.length,
    totalBs: sum(returns, (t) => Math.abs(t.totalBs)),
    totalUsd: sum(returns, (t) => Math.abs(t.totalUsd)),
  };
  return {
    ventas,
    devoluciones,
    netoBs: roundCents(ventas.totalBs - devoluciones.totalBs),
    netoUsd: roundCents(ventas.totalUsd - devoluciones.totalUsd),
  };
}

const bs = (n: number) => `Bs. ${formatBsNumber(n)}`;
const usd = (n: number) => `$${formatBsNumber(n)}`;

export function cashReportSalesLines(s: SalesSummary): { label: string; value: string }[] {
  const v = s.ventas;
  const lines = [
    { label: 'Ventas', value: String(v.cantidad) },
    { label: 'Facturas', value: String(v.facturadas) },
  ];
  if (v.facturadas > 0) {
    lines.push({ label: v.primeraFactura === v.ultimaFactura ? `  N° ${v.primeraFactura}` : `  N° ${v.primeraFactura} al ${v.ultimaFactura}`, value: '' });
  }
  lines.push({ label: 'Exento', value: bs(v.exentoBs) }, { label: 'Base imponible', value: bs(v.baseBs) }, { label: 'IVA', value: bs(v.ivaBs) });
  if (v.igtfBs > 0) lines.push({ label: 'IGTF', value: bs(v.igtfBs) });
  lines.push({ label: 'Total vendido', value: bs(v.totalBs) }, { label: '  en dolares', value: usd(v.totalUsd) });
  if (s.devoluciones.cantidad > 0) lines.push({ label: `Devoluciones (${s.devoluciones.cantidad})`, value: `-${bs(s.devoluciones.totalBs)}` });
  lines.push({ label: 'NETO VENDIDO', value: bs(s.netoBs) }, { label: '  en dolares', value: usd(s.netoUsd) });
  if (v.redondeoBs > 0) lines.push({ label: 'Redondeo a favor', value: bs(v.redondeoBs) });
  return lines;
}

const KNOWN_LABELS: Record<string, string> = {
  EFECTIVO_EUR: 'Efectivo (€)', EFECTIVO_USD: 'Efectivo ($)', EFECTIVO_BS: 'Efectivo (Bs)', PAGO_MOVIL: 'Pago Móvil',
  TDD: 'Tarjeta de débito', TDC: 'Tarjeta de crédito', TRANSFERENCIA: 'Transferencia', ZELLE: 'Zelle',
  CREDITO: 'Crédito', CREDITO_FAVOR: 'Crédito a favor', OTRO: 'Otro',
};

export function paymentMethodLabel(code: string | null | undefined, label?: string | null): string {
  if (label && label.trim()) return label.trim();
  if (!code) return '—';
  return KNOWN_LABELS[code] ?? code.toLowerCase().split('_').filter(Boolean).map((w) => w[0]!.toUpperCase() + w.slice(1)).join(' ');
}

export function parseCardMethodKey(key: string): { metodo: string; punto: string | null; tipo: 'debito' | 'credito' | null } {
  const [code = '', tipo] = key.split('|');
  if (tipo === 'debito' || tipo === 'credito') return { metodo: code, punto: code, tipo };
  return { metodo: key, punto: null, tipo: null };
}

export interface MethodForCount {
  code: string;
  label?: string | null;
  kind: string;
  sortOrder: number;
}

export function cardMethodLabel(key: string, methods: readonly MethodForCount[]): string {
  const { metodo, tipo } = parseCardMethodKey(key);
  const base = paymentMethodLabel(metodo, methods.find((m) => m.code === metodo)?.label);
  return tipo === 'credito' ? `${base} · Crédito` : tipo === 'debito' ? `${base} · Débito` : base;
}

const holdsAmount = (t: MethodTotal | undefined) => !!t && (Math.abs(t.totalBs) > 0.004 || Math.abs(t.totalUsd) > 0.00004);

export function expectedLinesByMethod(methods: readonly MethodForCount[], byMethod: Record<string, MethodTotal>): string[] {
  const sorted = [...methods].sort((a, b) => a.sortOrder - b.sortOrder);
  const anyTerminal = sorted.some((m) => m.kind === 'punto_venta');
  const keys: string[] = [];
  for (const m of sorted) {
    if (m.kind === 'punto_venta') {
      keys.push(`${m.code}|debito`, `${m.code}|credito`);
      if (holdsAmount(byMethod[m.code])) keys.push(m.code);
    } else if (m.kind === 'tarjeta' && (!anyTerminal || holdsAmount(byMethod[m.code]))) {
      keys.push(m.code);
    }
  }
  return keys;
}
