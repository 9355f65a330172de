// What the pending drawer lists: the nine local lists of rows waiting for upload, each
// with its query key, and every row turned into one card (kind, state, detail). No React
// here; a row that does not read is left out of the view, never shown as zero.
import { z } from 'zod';
import { listPendingCustomers, listPendingCustomerUpdates } from '../local-db/customers';
import { listPendingFiscalZ, listPendingNoteRegistrations } from '../local-db/fiscal-journal';
import { listarLoDeLaCajaSinSubir } from '../local-db/journal-uploads';
import { listPendingPrescriptions } from '../local-db/prescriptions';
import { listPendingQuotes } from '../local-db/quotes';
import { listPendingTickets } from '../local-db/sale-queue';
import { listPendingCashOps } from '../local-db/shifts';
import { parseSqliteUtc } from '../local-db/sqlite-time';
import { formatBsNumber, formatUsd } from '../model/formats';
import { objectOrNothing, parseObject, type JsonObject } from '../model/stored-json';

export type PendingState = 'pending' | 'syncing' | 'failed';
export type ChipColor = 'default' | 'info' | 'success' | 'warning' | 'error';

export interface PendingItem {
  key: string;
  chip: { label: string; color: ChipColor; icon?: string };
  state: PendingState;
  attempts: number;
  createdAt: string;
  error: string | null;
  detail: string;
}

export const YA_COBRADO = ' Es plata ya recibida: no se descarta. La oficina lo resuelve con este detalle.';

const text = z.string().nullish().transform((s) => s ?? null).catch(null);
const count = z.coerce.number().int().nonnegative().catch(0);
const state = z
  .string()
  .nullish()
  .transform((s): PendingState => (s === 'syncing' || s === 'failed' ? s : 'pending'))
  .catch('pending');
const base = {
  created_at: z.string().catch(''),
  last_error: text,
  payload_json: text,
  sync_status: state,
};

const ticketRow = z.object({ ...base, client_uuid: z.string(), type: text, sync_attempts: count });
const cashOpRow = z.object({ ...base, client_uuid: z.string(), op_type: z.string(), sync_attempts: count });
const zRow = z.object({ ...base, id: z.string(), attempts: count });
const noteRow = z.object({ ...base, client_uuid: z.string(), kind: text, document_number: text, sync_attempts: count });
const simpleRow = z.object({ ...base, id: z.string(), attempts: count });
const quoteRow = z.object({ ...base, id: z.string(), quote_number: text, provisional_number: text, sync_attempts: count });
const journalRow = z.object({ tabla: z.string(), id: z.string(), created_at: z.string().catch(''), sync_error: text, detalle: text });

/** Each row read through its schema; one that does not read is logged and left out. */
function rowsOf<T>(schema: z.ZodType<T>, list: string, rows: readonly unknown[]): T[] {
  return rows.flatMap((row) => {
    const parsed = schema.safeParse(row);
    if (parsed.success) return [parsed.data];
    console.warn('[pendientes]', `una fila de ${list} no se pudo leer; no se muestra:`, parsed.error.issues[0]?.message);
    return [];
  });
}

const num = (value: unknown): number | null => {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : null;
};
const nonBlank = (value: unknown): string | null =>
  typeof value === 'number' ? String(value) : typeof value === 'string' && value.trim() !== '' ? value.trim() : null;
const dollars = (value: unknown): string | null => {
  const n = num(value);
  return n === null ? null : formatUsd(Math.abs(n));
};
const bolivars = (value: unknown): string | null => {
  const n = num(value);
  return n === null ? null : `Bs ${formatBsNumber(Math.abs(n))}`;
};
const joined = (parts: readonly (string | null)[]): string => parts.filter((p): p is string => !!p).join(' · ');
const payloadOf = (row: { payload_json?: string | null }): JsonObject => parseObject(row.payload_json) ?? {};

function lines(n: number): string {
  return n === 0 ? 'Sin líneas' : `${n} línea${n === 1 ? '' : 's'}`;
}

function ticketItems(rows: readonly unknown[]): PendingItem[] {
  return rowsOf(ticketRow, 'ventas', rows).map((row) => {
    const payload = payloadOf(row);
    const items = Array.isArray(payload.items) ? payload.items.length : 0;
    const refunds = Array.isArray(payload.refunds) ? (payload.refunds as unknown[]) : [];
    // A queued sale keeps its total in the local detail; a return only in its refunds.
    const total =
      num(payload.totalUsd) ??
      num(objectOrNothing(payload.localDetail)?.totalUsd) ??
      refunds.reduce<number>((sum, r) => sum + (num((r as JsonObject | null)?.amountUsd) ?? 0), 0);
    const isReturn = row.type === 'return';
    return {
      key: `ticket:${row.client_uuid}`,
      chip: isReturn ? { label: 'Devolución', color: 'info' } : { label: 'Venta', color: 'default' },
      state: row.sync_status,
      attempts: row.sync_attempts,
      createdAt: row.created_at,
      error: row.last_error,
      detail: joined([lines(items), formatUsd(total)]),
    };
  });
}

const CASH_OP_CHIPS: Record<string, { label: string; color: ChipColor }> = {
  close: { label: 'Cierre de caja', color: 'warning' },
  movement: { label: 'Movimiento de efectivo', color: 'info' },
  open: { label: 'Apertura de caja', color: 'success' },
  receivable_payment: { label: 'Abono a deuda', color: 'warning' },
};

function cashOpDetail(type: string, p: JsonObject): string {
  if (type === 'close') {
    const usd = dollars(p.closingDeclaredUsd);
    return joined([usd && `Declarado ${usd}`, bolivars(p.closingDeclaredBs)]);
  }
  if (type === 'open') {
    const usd = dollars(p.openingAmountUsd);
    return joined([usd && `Fondo ${usd}`, bolivars(p.openingAmountBs)]);
  }
  const reference = nonBlank(p.referenceNumber) ?? nonBlank(p.reference);
  return joined([dollars(p.amountUsd), bolivars(p.amountBs), nonBlank(p.paymentMethod), reference && `ref. ${reference}`, nonBlank(p.notes)]);
}

function cashOpItems(rows: readonly unknown[]): PendingItem[] {
  return rowsOf(cashOpRow, 'operaciones de caja', rows).map((row) => ({
    key: `cash-op:${row.client_uuid}`,
    chip: CASH_OP_CHIPS[row.op_type] ?? { label: row.op_type, color: 'warning' },
    state: row.sync_status,
    attempts: row.sync_attempts,
    createdAt: row.created_at,
    // A debt payment was money taken: its refusal must not read as something to throw away.
    error: row.last_error && row.op_type === 'receivable_payment' ? row.last_error + YA_COBRADO : row.last_error,
    detail: cashOpDetail(row.op_type, payloadOf(row)),
  }));
}

function zItems(rows: readonly unknown[]): PendingItem[] {
  return rowsOf(zRow, 'cierres Z', rows).map((row) => {
    const payload = payloadOf(row);
    const serial = nonBlank(payload.machineSerial);
    return {
      key: `z:${row.id}`,
      chip: { label: `Cierre Z N° ${nonBlank(payload.zNumber) ?? row.id}`, color: 'error', icon: 'solar:printer-minimalistic-bold' },
      state: 'pending',
      attempts: row.attempts,
      createdAt: row.created_at,
      error: row.last_error,
      detail: `Ya está impreso y grabado en la memoria fiscal${serial ? ` de la ${serial}` : ''}. Falta que llegue al Libro de Ventas.`,
    };
  });
}

function noteItems(rows: readonly unknown[]): PendingItem[] {
  return rowsOf(noteRow, 'notas fiscales', rows).map((row) => {
    const number = nonBlank(row.document_number);
    return {
      key: `note:${row.client_uuid}`,
      chip: { label: `${row.kind === 'debit_pos' ? 'Nota de débito' : 'Nota fiscal'}${number ? ` N° ${number}` : ''}`, color: 'error' },
      state: row.sync_status,
      attempts: row.sync_attempts,
      createdAt: row.created_at,
      error: row.last_error,
      detail: 'Ya está impresa y cobrada. Falta que quede registrada en el Libro de Ventas.',
    };
  });
}

/** The simple queues: a label and the payload fields whose first non-blank text is the detail. */
function simpleItems(kind: string, label: string, fields: readonly string[]) {
  return (rows: readonly unknown[]): PendingItem[] =>
    rowsOf(simpleRow, label, rows).map((row) => {
      const payload = payloadOf(row);
      return {
        key: `${kind}:${row.id}`,
        chip: { label, color: 'default' },
        state: row.sync_status,
        attempts: row.attempts,
        createdAt: row.created_at,
        error: row.last_error,
        detail: fields.map((f) => nonBlank(payload[f])).find((v) => v !== null) ?? '',
      };
    });
}

function quoteItems(rows: readonly unknown[]): PendingItem[] {
  return rowsOf(quoteRow, 'cotizaciones', rows).map((row) => ({
    key: `quote:${row.id}`,
    chip: { label: 'Cotización', color: 'default' },
    state: row.sync_status,
    attempts: row.sync_attempts,
    createdAt: row.created_at,
    error: row.last_error,
    detail: nonBlank(row.quote_number) ?? nonBlank(row.provisional_number) ?? '',
  }));
}

const JOURNAL_LABELS: Record<string, string> = {
  cash_bills: 'Billete de divisa',
  terminal_charges: 'Cobro con tarjeta',
  terminal_batches: 'Cierre de lote',
  local_authorizations: 'Autorización con PIN',
};

function journalItems(rows: readonly unknown[]): PendingItem[] {
  return rowsOf(journalRow, 'control de caja', rows).map((row) => ({
    key: `${row.tabla}:${row.id}`,
    chip: { label: JOURNAL_LABELS[row.tabla] ?? 'Control de caja', color: 'default' },
    state: row.sync_error ? 'failed' : 'pending',
    attempts: 0,
    createdAt: row.created_at,
    error: row.sync_error,
    detail: row.detalle ?? '',
  }));
}

export interface PendingList {
  queryKey: readonly [string];
  read: () => Promise<readonly unknown[]>;
  items: (rows: readonly unknown[]) => PendingItem[];
}

/** The drawer's nine lists, each read by its own query under its own key. */
export const PENDING_LISTS: readonly PendingList[] = [
  { queryKey: ['pending-tickets-list'], read: listPendingTickets, items: ticketItems },
  { queryKey: ['pending-cash-ops-list'], read: listPendingCashOps, items: cashOpItems },
  { queryKey: ['pending-fiscal-z-list'], read: listPendingFiscalZ, items: zItems },
  { queryKey: ['pending-note-regs-list'], read: listPendingNoteRegistrations, items: noteItems },
  { queryKey: ['pending-new-customers-list'], read: listPendingCustomers, items: simpleItems('customer', 'Cliente nuevo', ['fullName', 'documentNumber']) },
  { queryKey: ['pending-customer-updates-list'], read: listPendingCustomerUpdates, items: simpleItems('clinical', 'Ficha clínica', ['email', 'address']) },
  { queryKey: ['pending-prescriptions-list'], read: listPendingPrescriptions, items: simpleItems('prescription', 'Récipe', ['doctorName', 'prescriptionNumber']) },
  { queryKey: ['pending-de-la-caja-list'], read: listarLoDeLaCajaSinSubir, items: journalItems },
  { queryKey: ['pending-quotes-list'], read: listPendingQuotes, items: quoteItems },
];

const instant = (at: string): number => parseSqliteUtc(at)?.getTime() ?? 0;

/** Every list's cards in one list, oldest first; a list not (yet) read adds nothing. */
export function mergePendingItems(lists: readonly (readonly unknown[] | undefined)[]): PendingItem[] {
  const items = PENDING_LISTS.flatMap((list, i) => list.items(lists[i] ?? []));
  return items
    .map((item, order) => ({ item, at: instant(item.createdAt), order }))
    .sort((a, b) => a.at - b.at || a.order - b.order)
    .map(({ item }) => item);
}

/** "En cola", "Enviando…" or "Falló (n)"; a refusal without a count of attempts says just "Falló". */
export function stateChip(item: Pick<PendingItem, 'state' | 'attempts'>): { label: string; color: ChipColor } {
  if (item.state === 'syncing') return { label: 'Enviando…', color: 'info' };
  if (item.state === 'failed') return { label: item.attempts > 0 ? `Falló (${item.attempts})` : 'Falló', color: 'error' };
  return { label: 'En cola', color: 'warning' };
}
