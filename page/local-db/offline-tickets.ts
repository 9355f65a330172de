// `OfflineTicket`: one normalised view of the cached and queued tickets, for the offline
// till report and the fiscal checks; and the look-ups of machine-numbered documents.
import { roundCents } from '../model/money';
import { objectOrNothing, type JsonObject } from '../model/stored-json';
import { select } from './db';
import { readCachedPayload, readQueuedPayload } from './stored-payloads';

export interface OfflinePayment {
  amountBs: number | null;
  amountUsd: number;
  cardType: string | null;
  paymentMethod: string;
  posTerminalCode: string | null;
}

export interface OfflineTicket {
  id: string;
  type: string;
  createdAt: string;
  cashSessionId: string | null;
  terminalId: string | null;
  exchangeRateUsdBs: number;
  payments: OfflinePayment[];
  subtotalExemptBs: number | null;
  subtotalTaxableBs: number | null;
  vatAmountBs: number | null;
  taxableBaseByRateBs: unknown;
  igtfAmountUsd: number;
  igtfBaseBs: number | null;
  igtfRate: number | null;
  totalBs: number;
  totalUsd: number;
  changeBs: number | null;
  changeUsdGiven: number | null;
  changeRestMethod: string | null;
  changeRoundingBs: number | null;
  fiscalDocumentNumber: number | null;
  fiscalMachineSerial: string | null;
  fiscalDocumentDate: string | null;
}

interface TicketSource {
  /** Where the row was read: a queued row is parsed through its payload schema. */
  queued: boolean;
  id: string;
  type: string;
  created_at: string;
  terminal_id: string | null;
  exchange_rate_usd_bs: number | null;
  payload_json: string;
}

type Obj = JsonObject;
const N = (x: unknown): number => (Number.isFinite(Number(x)) && x !== null && x !== '' ? Number(x) : 0);
const M = (x: unknown): number | null =>
  x === null || x === undefined || x === '' || typeof x === 'boolean' ? null : Number.isFinite(Number(x)) ? Number(x) : null;
const S = (x: unknown): string | null => (typeof x === 'string' && x !== '' ? x : null);
const firstEmitted = (p: Obj): Obj | null => (Array.isArray(p.emittedDocuments) ? objectOrNothing(p.emittedDocuments[0]) : null);

/** The payload of a ticket row as an object, or null (reported) when it does not read as its record. */
function payloadOf(row: { queued: boolean; id: string; type: string; payload_json: string | null }): Obj | null {
  return row.queued ? (readQueuedPayload(row)?.raw ?? null) : readCachedPayload(row);
}

export function normalizeOfflineTicket(row: TicketSource): OfflineTicket | null {
  const p = payloadOf(row);
  if (!p) return null;
  const type = S(p.type) ?? row.type;
  const note = type === 'return' ? objectOrNothing(p.emittedNote) : null;
  const taxes = note
    ? { ex: note.exemptBs, tax: note.taxableBaseBs, vat: note.vatBs, byRate: note.taxableBaseByRateBs, igtfBase: note.igtfBaseBs }
    : { ex: p.subtotalExemptBs, tax: p.subtotalTaxableBs, vat: p.vatAmountBs, byRate: p.taxableBaseByRateBs, igtfBase: p.igtfBaseBs };
  const rawPayments = Array.isArray(p.payments) ? p.payments : Array.isArray(p.refunds) ? p.refunds : [];
  const payments: OfflinePayment[] = rawPayments.map((raw) => {
    const pay = objectOrNothing(raw) ?? {};
    return {
      amountBs: M(pay.amountBs),
      amountUsd: N(pay.amountUsd),
      cardType: S(pay.cardType),
      paymentMethod: S(pay.paymentMethod) ?? 'OTRO',
      posTerminalCode: S(pay.posTerminalCode),
    };
  });
  const local = objectOrNothing(p.localDetail) ?? {};
  const rate = N(p.exchangeRateUsdBs ?? row.exchange_rate_usd_bs);
  const igtfAmountUsd = M(p.igtfAmountUsd) !== null ? N(p.igtfAmountUsd) : N(local.igtfAmountUsd);
  const ex = M(taxes.ex);
  const tax = M(taxes.tax);
  const vat = M(taxes.vat);
  const taxSum = N(ex) + N(tax) + N(vat);
  const totalBs = M(p.totalBs) !== null
    ? N(p.totalBs)
    : taxSum > 0
      ? roundCents(taxSum + igtfAmountUsd * rate)
      : roundCents(payments.reduce((s, x) => s + Math.abs(x.amountBs ?? 0), 0));
  const totalUsd = M(p.totalUsd) !== null
    ? N(p.totalUsd)
    : M(local.totalUsd) !== null
      ? N(local.totalUsd)
      : roundCents(payments.reduce((s, x) => s + Math.abs(x.amountUsd), 0));
  const emitted = firstEmitted(p);
  return {
    id: row.id,
    type,
    createdAt: S(p.clientCreatedAt) ?? S(p.createdAt) ?? row.created_at,
    cashSessionId: S(p.cashSessionId),
    terminalId: row.terminal_id ?? S(p.terminalId),
    exchangeRateUsdBs: rate,
    payments,
    subtotalExemptBs: ex,
    subtotalTaxableBs: tax,
    vatAmountBs: vat,
    taxableBaseByRateBs: taxes.byRate ?? null,
    igtfAmountUsd,
    igtfBaseBs: M(taxes.igtfBase),
    igtfRate: M(p.igtfRate),
    totalBs,
    totalUsd,
    changeBs: M(p.changeBs),
    changeUsdGiven: M(p.changeUsdGiven),
    changeRestMethod: S(p.changeRestMethod),
    changeRoundingBs: M(p.changeRoundingBs),
    fiscalDocumentNumber: M(p.fiscalDocumentNumber) ?? M(note?.documentNumber) ?? M(emitted?.documentNumber),
    fiscalMachineSerial: S(p.fiscalMachineSerial) ?? S(emitted?.machineSerial),
    fiscalDocumentDate: S(p.fiscalDocumentDate),
  };
}

const hasTaxes = (t: OfflineTicket) => t.subtotalExemptBs !== null || t.subtotalTaxableBs !== null || t.vatAmountBs !== null;
const CHANGE_FIELDS = ['changeBs', 'changeRestMethod', 'changeRoundingBs', 'changeUsdGiven'] as const;

/**
 * The instant a ticket counts for, as SQLite reads it: its fiscal document date, else the
 * till's creation time, else the row's. NULL when unreadable (such a row is always kept).
 */
const DOCUMENT_JULIANDAY = `julianday(COALESCE(NULLIF(json_extract(payload_json, '$.fiscalDocumentDate'), ''),
  NULLIF(json_extract(payload_json, '$.clientCreatedAt'), ''), NULLIF(json_extract(payload_json, '$.createdAt'), ''), created_at))`;

/**
 * The rows of both tables; with `documentedAfter`, only those whose document time is
 * later or unreadable (a superset of what the caller keeps: the exact check is its own),
 * so that a month of cached tickets is not parsed to find one day's.
 */
async function readTicketSources(documentedAfter: string | null): Promise<{ cached: TicketSource[]; queued: TicketSource[] }> {
  const after = documentedAfter ? ` AND (${DOCUMENT_JULIANDAY} IS NULL OR ${DOCUMENT_JULIANDAY} > julianday(?))` : '';
  const args = documentedAfter ? [documentedAfter] : [];
  const cached = await select<TicketSource>(
    `SELECT 0 AS queued, id, type, created_at, terminal_id, exchange_rate_usd_bs, payload_json
       FROM local_sale_tickets WHERE status = 'finalized'${after}`,
    args,
  );
  const queued = await select<TicketSource>(
    `SELECT 1 AS queued, client_uuid AS id, type, created_at, terminal_id, exchange_rate_usd_bs, payload_json
       FROM pending_tickets WHERE sync_status IN ('pending','syncing','failed')${after}`,
    args,
  );
  return { cached, queued };
}

/**
 * Cached and queued tickets, each once, of a shift and created after a time when given;
 * `documentedAfterIso` leaves out, before parsing, the rows whose document time
 * (fiscal date, else creation) is readable and not later: the caller still checks.
 */
export async function listOfflineTickets(
  filter: { cashSessionId?: string | null; sinceIso?: string | null; documentedAfterIso?: string | null } = {},
): Promise<OfflineTicket[]> {
  const { cached, queued } = await readTicketSources(filter.documentedAfterIso ?? null);
  const byId = new Map<string, OfflineTicket>();
  for (const t of cached.map(normalizeOfflineTicket)) if (t) byId.set(t.id, t);
  for (const q of queued.map(normalizeOfflineTicket)) {
    if (!q) continue;
    const c = byId.get(q.id);
    if (!c) {
      byId.set(q.id, q);
      continue;
    }
    const [keep, other] = hasTaxes(c) || !hasTaxes(q) ? [c, q] : [q, c];
    const merged: OfflineTicket = { ...keep };
    for (const f of CHANGE_FIELDS) if (merged[f] === null) (merged as unknown as Obj)[f] = other[f];
    byId.set(q.id, merged);
  }
  const since = filter.sinceIso ? Date.parse(filter.sinceIso) : NaN;
  return [...byId.values()]
    .filter((t) => !filter.cashSessionId || t.cashSessionId === filter.cashSessionId)
    .filter((t) => {
      if (Number.isNaN(since)) return true;
      const at = Date.parse(t.createdAt);
      return Number.isNaN(at) || at > since;
    })
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
}

/** The tickets of one fiscal machine: its sales by serial (or, without serial, by till) and the till's returns. */
export function deLaMaquina(tickets: readonly OfflineTicket[], serial: string | null, terminalId?: string | null): OfflineTicket[] {
  const wanted = (serial ?? '').trim().toUpperCase();
  return tickets.filter((t) => {
    const sameTill = !terminalId || !t.terminalId || t.terminalId === terminalId;
    if (t.type === 'return') return sameTill;
    if (t.fiscalDocumentNumber === null) return false;
    const own = (t.fiscalMachineSerial ?? '').trim().toUpperCase();
    if (own && wanted) return own === wanted;
    return sameTill;
  });
}

function documentOf(p: Obj): { serial: string; numero: string | null; iso: string | null } {
  const emitted = firstEmitted(p);
  const serial = (S(p.fiscalMachineSerial) ?? S(emitted?.machineSerial) ?? '').trim().toUpperCase();
  const raw = p.fiscalDocumentNumber ?? objectOrNothing(p.emittedNote)?.documentNumber ?? emitted?.documentNumber;
  const numero = raw === null || raw === undefined ? null : String(raw).trim();
  return { serial, numero, iso: S(p.fiscalDocumentDate) ?? S(p.clientCreatedAt) ?? S(p.createdAt) };
}

/** The last document numbered by the machine; thermal ("007-00000012") and contingency numbers never count. */
export async function findUltimoDocumentoFiscal(serial: string, terminalId?: string | null): Promise<{ iso: string; numero: string } | null> {
  const wanted = serial.trim().toUpperCase();
  const rows = await select<{ queued: number; id: string; type: string; terminal_id: string; created_at: string; payload_json: string }>(
    `SELECT 0 AS queued, id, type, terminal_id, created_at, payload_json FROM local_sale_tickets WHERE status = 'finalized'
     UNION ALL SELECT 1, client_uuid, type, terminal_id, created_at, payload_json FROM pending_tickets`,
  );
  let best: { iso: string; numero: string; at: number } | null = null;
  for (const row of rows) {
    const p = payloadOf({ ...row, queued: row.queued === 1 });
    if (!p) continue;
    const doc = documentOf(p);
    const mine = (wanted !== '' && doc.serial === wanted) || (!!terminalId && row.terminal_id === terminalId && (wanted === '' || doc.serial === ''));
    if (!mine || !doc.numero || !/^\d+$/.test(doc.numero)) continue;
    const iso = doc.iso ?? row.created_at;
    const at = Date.parse(iso.includes('T') || iso.includes('Z') ? iso : `${iso.replace(' ', 'T')}Z`);
    if (!best || (Number.isFinite(at) && at > best.at)) best = { iso, numero: doc.numero, at: Number.isFinite(at) ? at : -Infinity };
  }
  return best ? { iso: best.iso, numero: best.numero } : null;
}

/** True when another sale (another client UUID) already carries this invoice number on this machine. */
export async function facturaDeOtraVenta(numero: string | number, clientUuid: string, serial?: string | null): Promise<boolean> {
  const wanted = String(numero).trim().replace(/^0+/, '');
  const wantedSerial = (serial ?? '').trim().toUpperCase();
  const rows = await select<{ queued: number; key: string; type: string; payload_json: string }>(
    `SELECT 0 AS queued, id AS key, type, payload_json FROM local_sale_tickets WHERE type = 'sale' AND id <> ?
     UNION ALL SELECT 1, client_uuid, type, payload_json FROM pending_tickets WHERE type = 'sale' AND client_uuid <> ?`,
    [clientUuid, clientUuid],
  );
  return rows.some((row) => {
    const p = payloadOf({ ...row, id: row.key, queued: row.queued === 1 });
    if (!p) return false;
    if ((S(p.clientUuid) ?? row.key) === clientUuid) return false;
    const emitted = firstEmitted(p);
    const raw = p.fiscalDocumentNumber ?? emitted?.documentNumber;
    if (raw === null || raw === undefined || String(raw).trim().replace(/^0+/, '') !== wanted) return false;
    const own = (S(p.fiscalMachineSerial) ?? S(emitted?.machineSerial) ?? '').trim().toUpperCase();
    return !wantedSerial || !own || own === wantedSerial;
  });
}
