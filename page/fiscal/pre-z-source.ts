// Where the pre-Z comes from: the back end, which sees every till's documents of the
// machine, or, when it cannot be reached, the till's own copies (`localPreZ`).
import { z } from 'zod';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isRetryableBackendError } from '../backend/errors';
import { findLastLocalFiscalZ, notasDeDebitoDeLaCaja, recordarUltimoZDelServidor } from '../local-db/fiscal-journal';
import { deLaMaquina, listOfflineTickets, type OfflineTicket } from '../local-db/offline-tickets';
import { roundCents } from '../model/money';
import { parseObject } from '../model/stored-json';
import { getTerminalPairing } from '../session/pairing-store';
import { preZFromDocuments, preZSchema, type PreZData, type PreZDocument, type PreZLastZ } from './pre-z';
import { loadFiscalPrinterSettings } from './settings';

export const PRE_Z_TIMEOUT_MS = 10_000;

const figure = z.preprocess((v) => (typeof v === 'string' && v.trim() !== '' ? Number(v) : v), z.number().finite()).nullish().catch(null)
  .transform((v) => v ?? null);
const text = z.string().nullish().catch(null).transform((v) => (v ? v : null));

/** A debit note as the till registered it after printing it (`pending_note_registrations`). */
const debitNoteSchema = z.object({
  tipoDeNota: text,
  terminalId: text,
  emittedAt: text,
  exchangeRateUsdBs: figure,
  documentNumber: z.union([z.string(), z.number()]).nullish().catch(null),
  exemptBs: figure,
  taxableBaseBs: figure,
  vatBs: figure,
  taxableBaseByRateBs: z.unknown(),
  igtfBaseBs: figure,
  igtfBs: figure,
  igtfRate: figure,
});

function ticketDocument(t: OfflineTicket): PreZDocument {
  return {
    createdAt: t.fiscalDocumentDate ?? t.createdAt,
    exchangeRateUsdBs: t.exchangeRateUsdBs,
    fiscalDocumentNumber: t.fiscalDocumentNumber,
    igtfAmountUsd: t.igtfAmountUsd,
    igtfBaseBs: t.igtfBaseBs,
    igtfRate: t.igtfRate,
    subtotalExemptBs: t.subtotalExemptBs,
    subtotalTaxableBs: t.subtotalTaxableBs,
    taxableBaseByRateBs: t.taxableBaseByRateBs,
    totalBs: t.totalBs,
    type: t.type === 'return' ? 'return' : 'sale',
    vatAmountBs: t.vatAmountBs,
  };
}

/** The debit notes this till printed: a counter note, or a server note marked printed as a debit. */
export function debitNoteDocuments(rows: readonly { kind: string; payload_json: string }[], terminalId: string | null): PreZDocument[] {
  const docs: PreZDocument[] = [];
  for (const row of rows) {
    const parsed = debitNoteSchema.safeParse(parseObject(row.payload_json));
    if (!parsed.success) continue;
    const n = parsed.data;
    if (row.kind !== 'debit_pos' && !(row.kind === 'mark_emitted' && n.tipoDeNota === 'debit')) continue;
    if (!n.emittedAt || (terminalId && n.terminalId && n.terminalId !== terminalId)) continue;
    const igtf = n.igtfBs ?? 0;
    const number = n.documentNumber === null || n.documentNumber === undefined ? NaN : Number(n.documentNumber);
    docs.push({
      createdAt: n.emittedAt,
      exchangeRateUsdBs: n.exchangeRateUsdBs ?? 0,
      fiscalDocumentNumber: Number.isFinite(number) ? number : null,
      igtfAmountUsd: 0,
      igtfBaseBs: igtf > 0 ? n.igtfBaseBs : null,
      igtfRate: n.igtfRate,
      subtotalExemptBs: n.exemptBs ?? 0,
      subtotalTaxableBs: n.taxableBaseBs ?? 0,
      taxableBaseByRateBs: n.taxableBaseByRateBs ?? null,
      totalBs: roundCents((n.exemptBs ?? 0) + (n.taxableBaseBs ?? 0) + (n.vatBs ?? 0) + igtf),
      type: 'debit',
      vatAmountBs: n.vatBs ?? 0,
    });
  }
  return docs;
}

/** The pre-Z from what this till keeps: its invoices of the machine, its returns and the debit notes it printed. */
export async function localPreZ(machineSerial: string | null): Promise<PreZData> {
  const last = machineSerial ? await findLastLocalFiscalZ(machineSerial) : null;
  const lastZ: PreZLastZ | null = last
    ? {
        closedAt: typeof last.closedAt === 'string' ? last.closedAt : null,
        lastInvoiceNumber: last.lastInvoiceNumber === null || last.lastInvoiceNumber === undefined ? null : String(last.lastInvoiceNumber),
        zNumber: Number.isFinite(Number(last.zNumber)) ? Number(last.zNumber) : null,
      }
    : null;
  const terminalId = (await getTerminalPairing())?.terminalId ?? null;
  const tickets = deLaMaquina(await listOfflineTickets({ documentedAfterIso: lastZ?.closedAt ?? null }), machineSerial, terminalId);
  const debits = debitNoteDocuments(await notasDeDebitoDeLaCaja(), terminalId);
  return preZFromDocuments([...tickets.map(ticketDocument), ...debits], lastZ, machineSerial);
}

/**
 * The back end's pre-Z of the machine; its last Z is remembered here. No answer or a
 * 500 or more falls back to `localPreZ`; a refusal (4xx) is thrown for the dialog to show.
 */
export async function fetchPreZ(machineSerial: string | null): Promise<PreZData> {
  const medium = (await loadFiscalPrinterSettings()).igtfFiscalMedium;
  let data: PreZData;
  try {
    const params = { machineSerial, ...(medium ? { igtfMedium: medium } : {}) };
    const answer = await apiClient.get<unknown>(API_ENDPOINTS.fiscalZReports.preZ, { params, timeout: PRE_Z_TIMEOUT_MS });
    data = preZSchema.parse({ ...(answer.data as object), offline: false });
  } catch (e) {
    if (!isRetryableBackendError(e)) throw e;
    console.warn('[fiscal] pre-Z del servidor no disponible; se arma con lo local:', e instanceof Error ? e.message : e);
    return localPreZ(machineSerial);
  }
  await recordarUltimoZDelServidor(machineSerial, data.lastZ).catch((e: unknown) =>
    console.warn('[fiscal] no se pudo guardar el último Z del servidor:', e instanceof Error ? e.message : e));
  return data;
}
