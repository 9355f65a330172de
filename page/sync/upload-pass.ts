// The upload pass: every queue walked in a fixed order, each row posted with the body that
// was stored and its key as "Idempotency-Key" (the back end creates once per key). A lost
// network or a slow server ends the pass; a refused row keeps the server's message.
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus } from '../backend/errors';
import { isJsonObject, parseObject, type JsonObject } from '../model/stored-json';
import {
  listPendingCustomers,
  listPendingCustomerUpdates,
  markCustomerFailed,
  markCustomerSynced,
  markCustomerUpdateFailed,
  markCustomerUpdateSynced,
  remapLocalCustomerId,
} from '../local-db/customers';
import {
  listPendingFiscalZ,
  listPendingNoteRegistrations,
  markFiscalZFailed,
  markFiscalZSynced,
  markNoteRegistrationFailed,
  markNoteRegistrationSynced,
  markNoteRegistrationSyncing,
} from '../local-db/fiscal-journal';
import { listPendingPrescriptions, markPrescriptionFailed, markPrescriptionSynced } from '../local-db/prescriptions';
import { listPendingQuotes, markQuoteFailed, markQuoteSynced } from '../local-db/quotes';
import { listPendingTickets } from '../local-db/sale-queue';
import { listPendingCashOps } from '../local-db/shifts';
import { recordConnectionFailure, setConnectivityOnline, setServerResponsive } from './connectivity';
import { failureMessage, reportErrorLog, reportFirstRejection } from './error-log';
import { subirLoPendienteDeLaCaja } from './journal-upload';
import { cashOpRowSchema, serverSessionId, uploadPendingCashOp, uploadPendingTicket } from './queued-uploads';

export interface PassCounts {
  synced: number;
  failed: number;
}

const idText = z.union([z.string().min(1), z.number()]).transform(String);
const createdAnswer = z.object({ id: idText.optional(), quoteNumber: idText.optional() });
const queueRowSchema = z.object({
  id: z.string(),
  payload_json: z.string().nullable(),
  last_error: z.string().nullable().optional(),
});
const noteRowSchema = z.object({
  client_uuid: z.string(),
  kind: z.string(),
  note_id: z.string().nullable().optional(),
  document_number: z.string().nullable().optional(),
  payload_json: z.string().nullable(),
  last_error: z.string().nullable().optional(),
});
type QueueRow = z.infer<typeof queueRowSchema>;
type NoteRow = z.infer<typeof noteRowSchema>;

const idempotent = (key: string) => ({ headers: { 'Idempotency-Key': key } });
const payloadOf = (row: { payload_json: string | null }): JsonObject => parseObject(row.payload_json) ?? {};
const answerOf = (data: unknown) => {
  const parsed = createdAnswer.safeParse(data);
  return parsed.success ? parsed.data : null;
};

/** Marks of a refusal must not stop the pass: the row is simply tried again next time. */
async function quietly(mark: () => Promise<unknown>): Promise<void> {
  try {
    await mark();
  } catch (error) {
    console.warn('[sync] no se pudo anotar el rechazo de una fila:', error instanceof Error ? error.message : error);
  }
}

interface RowUpload<R> {
  send(row: R): Promise<void>;
  reject(row: R, failure: unknown): Promise<void>;
}

/** Posts each row; false when the connection failed and the pass must end here. */
async function uploadRows<R>(counts: PassCounts, rows: readonly R[], upload: RowUpload<R>): Promise<boolean> {
  for (const row of rows) {
    try {
      await upload.send(row);
      counts.synced += 1;
      setConnectivityOnline();
    } catch (failure) {
      counts.failed += 1;
      if (recordConnectionFailure(failure)) return false;
      await upload.reject(row, failure);
      setConnectivityOnline();
    }
  }
  return true;
}

const parseRows = <T>(schema: z.ZodType<T>, rows: readonly unknown[]): T[] => rows.map((row) => schema.parse(row));

/** The server's own message in the refusal's body, when it sent one. */
function bodyMessage(failure: unknown): string | null {
  const data = (failure as { response?: { data?: unknown } } | null)?.response?.data;
  return isJsonObject(data) && typeof data.message === 'string' && data.message ? data.message : null;
}

/** Steps of a plain queue: post, mark, and on refusal mark and report the first one. */
function plainQueue(
  what: string,
  post: (row: QueueRow, payload: JsonObject) => Promise<void>,
  markSent: (id: string) => Promise<unknown>,
  markRefused: (id: string, message: string) => Promise<unknown>,
): RowUpload<QueueRow> {
  return {
    send: async (row) => {
      await post(row, payloadOf(row));
      await markSent(row.id);
    },
    reject: async (row, failure) => {
      await quietly(() => markRefused(row.id, failureMessage(failure, 'Error al sincronizar')));
      await reportFirstRejection({ earlierError: row.last_error, failure, what, context: { id: row.id } });
    },
  };
}

const customers: RowUpload<QueueRow> = {
  send: async (row) => {
    const payload = payloadOf(row);
    let serverId = row.id;
    if (payload.reactivar) {
      try {
        await apiClient.patch(API_ENDPOINTS.customers.restore(row.id), {});
      } catch (failure) {
        if (getHttpStatus(failure) !== 404) throw failure;
      }
    } else {
      const { data } = await apiClient.post<unknown>(API_ENDPOINTS.customers.root, payload, idempotent(row.id));
      serverId = answerOf(data)?.id ?? row.id;
    }
    await markCustomerSynced(row.id);
    if (serverId !== row.id) await remapLocalCustomerId(row.id, serverId);
  },
  reject: async (row, failure) => {
    const message = bodyMessage(failure) ?? failureMessage(failure, 'Error al sincronizar');
    await quietly(() => markCustomerFailed(row.id, message));
    console.warn('[sync] cliente no sincronizado:', message, payloadOf(row).documentNumber);
    await reportFirstRejection({ earlierError: row.last_error, failure, what: 'un cliente nuevo', context: { id: row.id } });
  },
};

const zReports: RowUpload<QueueRow> = {
  send: async (row) => {
    await apiClient.post(API_ENDPOINTS.fiscalZReports.root, payloadOf(row), idempotent(row.id));
    await markFiscalZSynced(row.id);
  },
  // Every refusal of a Z is reported: the office must hear of each one.
  reject: async (row, failure) => {
    const message = failureMessage(failure, 'Error al sincronizar');
    await quietly(() => markFiscalZFailed(row.id, message));
    await reportErrorLog({ source: 'fiscal', message: `Falló sync de reporte Z fiscal: ${message}`, context: { localId: row.id } });
  },
};

const prescriptions = plainQueue(
  'un récipe',
  (row, payload) => apiClient.post(API_ENDPOINTS.prescriptions.root, payload, idempotent(row.id)),
  markPrescriptionSynced,
  markPrescriptionFailed,
);

const clinicalEdits = plainQueue(
  'una ficha clínica',
  // A PUT sets the whole patch: sending it twice leaves the same record, so no key.
  (row, payload) => apiClient.put(API_ENDPOINTS.customers.byId(row.id), payload),
  markCustomerUpdateSynced,
  markCustomerUpdateFailed,
);

const num = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : Number(value) || 0);
const present = (body: Record<string, unknown>): JsonObject =>
  Object.fromEntries(Object.entries(body).filter(([, v]) => v !== undefined && v !== null));

function quoteBody(row: JsonObject, payload: JsonObject): JsonObject {
  const items = Array.isArray(payload.lines) ? payload.lines : Array.isArray(payload.items) ? payload.items : [];
  const lines = items.filter(isJsonObject).map((item) =>
    present({
      description: item.description ?? item.productName,
      discountPercent: num(item.discountPercent),
      productId: item.productId,
      quantity: num(item.quantity),
      sku: item.sku ?? item.productSku,
      unitPriceUsd: num(item.unitPriceUsd),
      vatRate: num(item.vatRate),
    }),
  );
  return present({
    branchId: payload.branchId ?? row.branch_id,
    cashierUserId: payload.cashierUserId,
    customerId: payload.customerId ?? row.customer_id,
    discountAuthorizedByUserId: payload.discountAuthorizedByUserId,
    discountReason: payload.discountReason,
    exchangeRateUsdBs: num(payload.exchangeRateUsdBs),
    lines,
    notes: payload.notes,
    provisionalNumber: payload.provisionalNumber ?? row.provisional_number,
    recipientDoc: payload.recipientDoc ?? row.recipient_doc,
    recipientName: payload.recipientName ?? row.recipient_name,
    recipientNotes: payload.recipientNotes,
    validUntil: payload.validUntil ?? row.valid_until,
  });
}

const quotes: RowUpload<JsonObject> = {
  send: async (row) => {
    const id = String(row.id);
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.quotes.root, quoteBody(row, parseObject(row.payload_json as string) ?? {}), idempotent(id));
    const answer = answerOf(data);
    await markQuoteSynced(id, answer?.quoteNumber ?? null, answer?.id ?? null);
  },
  reject: async (row, failure) => {
    await quietly(() => markQuoteFailed(String(row.id), failureMessage(failure, 'Error al sincronizar')));
    await reportFirstRejection({ earlierError: row.last_error, failure, what: 'una cotización', context: { id: row.id } });
  },
};

function noteUpload(what: (row: NoteRow) => string, post: (row: NoteRow, payload: JsonObject) => Promise<unknown>): RowUpload<NoteRow> {
  return {
    send: async (row) => {
      await markNoteRegistrationSyncing(row.client_uuid);
      await post(row, payloadOf(row));
      await markNoteRegistrationSynced(row.client_uuid);
    },
    reject: async (row, failure) => {
      await quietly(() => markNoteRegistrationFailed(row.client_uuid, failureMessage(failure, 'Error al sincronizar')));
      await reportFirstRejection({
        earlierError: row.last_error, failure, what: what(row),
        context: { clientUuid: row.client_uuid, numero: row.document_number ?? null },
      });
    },
  };
}

const saleInvoices = noteUpload(
  () => 'la factura de una venta facturada después',
  (row, payload) => apiClient.post(API_ENDPOINTS.sales.attachDocument(row.note_id ?? ''), payload, idempotent(row.client_uuid)),
);

const otherNotes = noteUpload(
  (row) => (row.kind === 'debit_pos' ? 'una nota de débito ya impresa' : 'una nota fiscal ya impresa'),
  async (row, payload) => {
    const { tipoDeNota: _kind, ...body } = payload;
    if (body.cashSessionId !== undefined) body.cashSessionId = await serverSessionId(body.cashSessionId);
    const path = row.kind === 'debit_pos' ? API_ENDPOINTS.fiscalNotes.debitPos : API_ENDPOINTS.fiscalNotes.markEmitted(row.note_id ?? '');
    return apiClient.post(path, body, idempotent(row.client_uuid));
  },
);

/** Sales, returns and shift operations share one order: their creation time. */
async function cashOpsAndTickets(counts: PassCounts): Promise<boolean> {
  const ops = parseRows(cashOpRowSchema, await listPendingCashOps()).map((row) => ({ at: row.created_at ?? '', op: row }));
  const tickets = (await listPendingTickets()).map((row) => ({ at: row.created_at, ticket: row }));
  const merged = [...ops, ...tickets].sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : 0));
  for (const entry of merged) {
    try {
      if ('op' in entry) await uploadPendingCashOp(entry.op);
      else await uploadPendingTicket(entry.ticket);
      counts.synced += 1;
      setConnectivityOnline();
      setServerResponsive('cola');
    } catch (failure) {
      counts.failed += 1;
      if (recordConnectionFailure(failure)) return false;
      setConnectivityOnline();
    }
  }
  return true;
}

async function runPass(): Promise<PassCounts> {
  const counts: PassCounts = { synced: 0, failed: 0 };
  const done = () => counts;
  if (!(await uploadRows(counts, parseRows(queueRowSchema, await listPendingCustomers()), customers))) return done();
  if (!(await uploadRows(counts, parseRows(queueRowSchema, await listPendingFiscalZ()), zReports))) return done();
  if (!(await uploadRows(counts, parseRows(queueRowSchema, await listPendingPrescriptions()), prescriptions))) return done();
  if (!(await uploadRows(counts, await listPendingQuotes(), quotes))) return done();
  const notes = parseRows(noteRowSchema, await listPendingNoteRegistrations());
  if (!(await uploadRows(counts, notes.filter((n) => n.kind === 'sale_document'), saleInvoices))) return done();
  if (!(await cashOpsAndTickets(counts))) return done();
  const journals = await subirLoPendienteDeLaCaja();
  counts.synced += journals.subidas;
  counts.failed += journals.rechazadas;
  if (!(await uploadRows(counts, parseRows(queueRowSchema, await listPendingCustomerUpdates()), clinicalEdits))) return done();
  // Listed again: the invoices above left the table's other kinds where they were.
  const rest = parseRows(noteRowSchema, await listPendingNoteRegistrations()).filter((n) => n.kind !== 'sale_document');
  if (!(await uploadRows(counts, rest, otherNotes))) return done();
  setServerResponsive('cola');
  return done();
}

let passInFlight: Promise<PassCounts> | null = null;

/**
 * One upload pass; a call while one runs gets that one. The branch is for the stock
 * refresh that follows a pass.
 */
export function syncPendingTickets(_branchId?: string): Promise<PassCounts> {
  if (!passInFlight) {
    const pass = runPass().finally(() => {
      if (passInFlight === pass) passInFlight = null;
    });
    passInFlight = pass;
  }
  return passInFlight;
}

