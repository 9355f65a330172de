// How each plain queue of the upload pass posts its row and marks it: new customers,
// Z reports, prescriptions, quotes, clinical edits and the note registrations. Each
// creating post carries the row's key as "Idempotency-Key": a crash after an accepted
// post must never create a second record.
import { z } from 'zod';
import { apiClient, idempotent } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { getHttpStatus } from '../backend/errors';
import { isJsonObject, parseObject, type JsonObject } from '../model/stored-json';
import { markCustomerFailed, markCustomerSynced, markCustomerUpdateFailed, markCustomerUpdateSynced, remapLocalCustomerId } from '../local-db/customers';
import { markFiscalZFailed, markFiscalZSynced, markNoteRegistrationFailed, markNoteRegistrationSynced, markNoteRegistrationSyncing } from '../local-db/fiscal-journal';
import { markPrescriptionFailed, markPrescriptionSynced } from '../local-db/prescriptions';
import { markQuoteFailed, markQuoteSynced } from '../local-db/quotes';
import { failureMessage, reportErrorLog, reportFirstRejection } from './error-log';
import { answerOf, serverSessionId } from './queued-uploads';

const idText = z.union([z.string().min(1), z.number()]).transform(String);
const createdAnswer = z.object({ id: idText.optional(), quoteNumber: idText.optional() });
export const queueRowSchema = z.object({
  id: z.string(),
  payload_json: z.string().nullable(),
  last_error: z.string().nullable().optional(),
});
export const noteRowSchema = z.object({
  client_uuid: z.string(),
  kind: z.string(),
  note_id: z.string().nullable().optional(),
  document_number: z.string().nullable().optional(),
  payload_json: z.string().nullable(),
  last_error: z.string().nullable().optional(),
});
type QueueRow = z.infer<typeof queueRowSchema>;
type NoteRow = z.infer<typeof noteRowSchema>;

const payloadOf = (row: { payload_json: string | null }): JsonObject => parseObject(row.payload_json) ?? {};

/** Marks of a refusal must not stop the pass: the row is simply tried again next time. */
async function quietly(mark: () => Promise<unknown>): Promise<void> {
  try {
    await mark();
  } catch (error) {
    console.warn('[sync] no se pudo anotar el rechazo de una fila:', error instanceof Error ? error.message : error);
  }
}

export interface RowUpload<R> {
  send(row: R): Promise<void>;
  reject(row: R, failure: unknown): Promise<void>;
}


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

export const customers: RowUpload<QueueRow> = {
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
      serverId = answerOf(createdAnswer, data)?.id ?? row.id;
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

export const zReports: RowUpload<QueueRow> = {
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

export const prescriptions = plainQueue(
  'un récipe',
  (row, payload) => apiClient.post(API_ENDPOINTS.prescriptions.root, payload, idempotent(row.id)),
  markPrescriptionSynced,
  markPrescriptionFailed,
);

export const clinicalEdits = plainQueue(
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

export const quotes: RowUpload<JsonObject> = {
  send: async (row) => {
    const id = String(row.id);
    const { data } = await apiClient.post<unknown>(API_ENDPOINTS.quotes.root, quoteBody(row, parseObject(row.payload_json as string) ?? {}), idempotent(id));
    const answer = answerOf(createdAnswer, data);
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

export const saleInvoices = noteUpload(
  () => 'la factura de una venta facturada después',
  (row, payload) => apiClient.post(API_ENDPOINTS.sales.attachDocument(row.note_id ?? ''), payload, idempotent(row.client_uuid)),
);

export const otherNotes = noteUpload(
  (row) => (row.kind === 'debit_pos' ? 'una nota de débito ya impresa' : 'una nota fiscal ya impresa'),
  async (row, payload) => {
    const { tipoDeNota: _kind, ...body } = payload;
    if (body.cashSessionId !== undefined) body.cashSessionId = await serverSessionId(body.cashSessionId);
    const path = row.kind === 'debit_pos' ? API_ENDPOINTS.fiscalNotes.debitPos : API_ENDPOINTS.fiscalNotes.markEmitted(row.note_id ?? '');
    return apiClient.post(path, body, idempotent(row.client_uuid));
  },
);

