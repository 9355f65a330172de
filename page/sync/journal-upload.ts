// The till's journals sent to the office in batches: the drawer's foreign bills, then the
// cash-control journals (card charges, card batches, PIN authorisations, fiscal emissions)
// with a snapshot of the parked sales and a summary of the queues when they changed.
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { isNetworkError, isServerTardando } from '../backend/errors';
import { billetesSinSubir, marcarBilletesSubidos } from '../local-db/drawer';
import {
  autorizacionesPorSubir,
  cobrosPorSubir,
  lotesPorSubir,
  marcarAutorizacionesSubidas,
  marcarCobrosSubidos,
  marcarLotesSubidos,
  type TerminalChargeRow,
} from '../local-db/card-journal';
import { emisionesParaLaOficina, marcarEmisionesSubidas, type EmissionRow } from '../local-db/emission-journal';
import { anotarRechazo, type TillControlTable } from '../local-db/journal-uploads';
import { listSuspendedTickets } from '../local-db/parked-sales';
import { CLAVE_CAJA_EMPAREJADA, resumenDeLaCola } from '../local-db/sale-queue';
import { getLocalSetting, guardarMarca, leerMarca } from '../local-db/settings';
import { parseSqliteUtc } from '../local-db/sqlite-time';
import { isJsonObject, parseObject, type JsonObject } from '../model/stored-json';
import { recordCallOutcome, setConnectivityOnline } from './connectivity';
import { reportErrorLog } from './error-log';
import { uploadJournalPhases, type BatchCounts } from './batches';
import { serverSessionId } from './queued-uploads';

const MARCA_PARQUEADAS = 'parqueadas';
const MARCA_COLA = 'cola';
const MESSAGE_LIMIT = 2000;
const NONE: BatchCounts = { subidas: 0, rechazadas: 0 };

/** SQLite UTC text as ISO; an unreadable time goes as now. */
export function isoOf(text: unknown): string {
  return (parseSqliteUtc(typeof text === 'string' ? text : null) ?? new Date()).toISOString();
}
const str = (value: unknown): string | null => (typeof value === 'string' ? value : value == null ? null : String(value));
const num = (value: unknown): number => Number(value) || 0;
const cutMessage = (value: unknown): string | null => (typeof value === 'string' ? value.slice(0, MESSAGE_LIMIT) : null);
const withoutBlanks = (body: JsonObject): JsonObject =>
  Object.fromEntries(Object.entries(body).filter(([, v]) => v !== undefined && v !== null && v !== ''));

/** A network failure or a slow server ends the journal quietly; anything else goes to the caller. */
async function quietOnConnection(upload: () => Promise<BatchCounts>): Promise<BatchCounts> {
  try {
    return await upload();
  } catch (failure) {
    if (!isNetworkError(failure) && !isServerTardando(failure)) throw failure;
    recordCallOutcome(failure, 'cola');
    return NONE;
  }
}

async function setAsideAndReport(table: TillControlTable, row: JsonObject, what: string, message: string): Promise<void> {
  await anotarRechazo(table, String(row.id), message);
  if (row.sync_error) return;
  await reportErrorLog({ source: 'sync', message: `El servidor no aceptó ${what}: ${message}`, context: { id: row.id, tabla: table } });
}

async function billBody(rows: readonly JsonObject[]): Promise<JsonObject[]> {
  const sessions = new Map<string, string | undefined>();
  for (const row of rows) {
    const id = str(row.cash_session_id);
    if (id && !sessions.has(id)) sessions.set(id, await serverSessionId(id));
  }
  return rows.map((row) =>
    withoutBlanks({
      cashSessionId: sessions.get(str(row.cash_session_id) ?? ''),
      clientUuid: row.client_uuid,
      currency: row.currency,
      customerDoc: row.customer_doc,
      customerName: row.customer_name,
      denomination: num(row.denomination),
      direction: row.direction,
      chosenBy: row.chosen_by,
      destination: row.destination,
      fromBillId: row.from_bill_id,
      id: row.id,
      notes: row.notes,
      occurredAt: isoOf(row.created_at),
      provisionalNumber: row.provisional_number,
      reason: row.reason,
      serial: row.serial,
    }),
  );
}

export function subirBilletesPendientes(): Promise<BatchCounts> {
  return quietOnConnection(() =>
    uploadJournalPhases<JsonObject>({
      fetch: (limit, setAside) => billetesSinSubir(limit, setAside),
      enviar: async (rows) => {
        await apiClient.post(API_ENDPOINTS.terminals.cashBills, { bills: await billBody(rows) });
        setConnectivityOnline();
        await marcarBilletesSubidos(rows.map((r) => String(r.id)));
      },
      alRechazar: (row, message) => setAsideAndReport('cash_bills', row, `el billete ${str(row.currency)} ${str(row.denomination)}`, message),
    }),
  );
}

type ControlItem =
  | { kind: 'cobro'; row: TerminalChargeRow }
  | { kind: 'lote'; row: JsonObject }
  | { kind: 'autorizacion'; row: JsonObject }
  | { kind: 'emision'; row: EmissionRow }
  | { kind: 'parqueadas'; list: JsonObject[]; json: string }
  | { kind: 'cola'; body: JsonObject; json: string };

const chargeBody = (r: TerminalChargeRow): JsonObject => ({
  acquirerBank: r.acquirer_bank, amountBs: num(r.amount_bs), authCode: r.auth_code, awaitingReturn: r.awaiting_return === 1,
  batch: r.batch, cardBank: r.card_bank, cardBrand: r.card_brand, cardLast4: r.card_last4, cardType: r.card_type,
  clientUuid: r.client_uuid, createdAt: isoOf(r.created_at), id: r.id, message: cutMessage(r.message), methodCode: r.method_code,
  outcome: r.outcome, provider: r.provider, provisionalNumber: r.provisional_number, rawJson: r.raw_json,
  receivableRef: r.receivable_ref, reference: r.reference, status: r.status, txType: r.tx_type, updatedAt: isoOf(r.updated_at),
  voucher: r.voucher,
});

function batchBody(r: JsonObject): JsonObject {
  const manual: JsonObject = {};
  if (r.provider === 'manual') {
    const raw = parseObject(str(r.raw_json));
    if (raw && Number.isInteger(raw.cantidad)) manual.cantidad = raw.cantidad;
    if (raw && typeof raw.cajeroId === 'string' && raw.cajeroId) manual.cajeroId = raw.cajeroId;
  }
  return {
    ...manual, acquirer: r.acquirer, batch: r.batch, createdAt: isoOf(r.created_at), creditBs: r.credit_bs, creditCount: r.credit_count,
    debitBs: r.debit_bs, debitCount: r.debit_count, id: r.id, kind: r.kind, message: cutMessage(r.message), methodCode: r.method_code,
    ok: r.ok === 1, outcome: r.outcome, provider: r.provider, rawJson: r.raw_json, systemCount: r.system_count,
    systemTotalBs: r.system_total_bs, terminal: r.terminal, totalBs: r.total_bs, verifierCode: r.verifier_code, voucher: r.voucher,
  };
}

const authorizationBody = (r: JsonObject): JsonObject => ({
  autorizadoPor: r.authorized_by, cajeroId: r.cashier_id, id: r.id, motivo: r.reason, ocurrioAt: isoOf(r.occurred_at), permiso: r.permission,
});

const emissionBody = (r: EmissionRow): JsonObject => ({
  actualizadaEn: isoOf(r.updated_at), clientUuid: r.client_uuid, contadorAntes: r.counter_before, creadaEn: isoOf(r.created_at),
  estado: r.status, metodo: r.method_key, numero: r.document_number, serial: r.machine_serial, tipoDeContador: r.counter_kind,
  venta: parseObject(r.sale_payload_json),
});

function parkedEntry(row: JsonObject): JsonObject {
  const payload = parseObject(str(row.payload_json)) ?? {};
  const payments = Array.isArray(payload.pagos) ? payload.pagos : Array.isArray(payload.payments) ? payload.payments : [];
  return {
    cashierName: row.cashier_name, createdAt: isoOf(row.created_at), customerDoc: row.customer_doc, customerName: row.customer_name,
    docRef: row.doc_ref, id: row.id, itemCount: num(row.item_count),
    pagos: payments.filter(isJsonObject).map((p) => ({
      metodo: p.metodo ?? p.paymentMethod ?? 'OTRO', etiqueta: p.etiqueta ?? p.label ?? null, montoUsd: p.montoUsd ?? p.amountUsd ?? null,
      montoBs: p.montoBs ?? p.amountBs ?? p.chargeBs ?? null, referencia: p.referencia ?? p.referenceNumber ?? null,
      cobroId: p.cobroId ?? p.chargeId ?? null,
    })),
    totalUsd: row.total_usd, updatedAt: isoOf(row.updated_at),
  };
}

/** The parked-sales snapshot and the queue summary, each only when the office has not got it. */
async function snapshotsDue(): Promise<ControlItem[]> {
  const due: ControlItem[] = [];
  const terminalId = await getLocalSetting(CLAVE_CAJA_EMPAREJADA);
  if (terminalId) {
    const list = (await listSuspendedTickets(terminalId)).map(parkedEntry);
    const json = JSON.stringify(list);
    if (json !== (await leerMarca(MARCA_PARQUEADAS))) due.push({ kind: 'parqueadas', list, json });
  }
  const summary = await resumenDeLaCola();
  const body = { ...summary, desde: summary.desde ? isoOf(summary.desde) : null };
  const json = JSON.stringify(body);
  if (json !== (await leerMarca(MARCA_COLA))) due.push({ kind: 'cola', body, json });
  return due;
}

async function fetchControlItems(limit: number, setAside: boolean, cycle: number): Promise<ControlItem[]> {
  const items: ControlItem[] = [
    ...(await cobrosPorSubir(limit, setAside)).map((row) => ({ kind: 'cobro' as const, row })),
    ...(await lotesPorSubir(limit, setAside)).map((row) => ({ kind: 'lote' as const, row })),
    ...(await autorizacionesPorSubir(limit, setAside)).map((row) => ({ kind: 'autorizacion' as const, row })),
  ];
  if (setAside) return items;
  const emissions = await emisionesParaLaOficina(limit).catch(() => [] as EmissionRow[]);
  items.push(...emissions.map((row) => ({ kind: 'emision' as const, row })));
  if (cycle === 0) items.push(...(await snapshotsDue()));
  return items;
}

async function sendControl(items: readonly ControlItem[]): Promise<void> {
  const body: JsonObject = { autorizaciones: [], cobros: [], lotes: [] };
  const of = <K extends ControlItem['kind']>(kind: K) => items.filter((i): i is Extract<ControlItem, { kind: K }> => i.kind === kind);
  body.cobros = of('cobro').map((i) => chargeBody(i.row));
  body.lotes = of('lote').map((i) => batchBody(i.row));
  body.autorizaciones = of('autorizacion').map((i) => authorizationBody(i.row));
  const emissions = of('emision');
  if (emissions.length > 0) body.emisiones = emissions.map((i) => emissionBody(i.row));
  const [parked] = of('parqueadas');
  if (parked) body.parqueadas = parked.list;
  const [queue] = of('cola');
  if (queue) body.cola = queue.body;
  await apiClient.post(API_ENDPOINTS.terminals.controlDeCaja, body);
  setConnectivityOnline();
  await marcarCobrosSubidos(of('cobro').map((i) => i.row));
  await marcarLotesSubidos(of('lote').map((i) => String(i.row.id)));
  await marcarAutorizacionesSubidas(of('autorizacion').map((i) => String(i.row.id)));
  await marcarEmisionesSubidas(emissions.map((i) => i.row));
  if (parked) await guardarMarca(MARCA_PARQUEADAS, parked.json);
  if (queue) await guardarMarca(MARCA_COLA, queue.json);
}

async function refuseControl(item: ControlItem, message: string): Promise<void> {
  switch (item.kind) {
    case 'cola':
      return guardarMarca(MARCA_COLA, item.json);
    case 'parqueadas':
      await reportErrorLog({ source: 'sync', message: `El servidor no aceptó la foto de las parqueadas: ${message}` });
      return guardarMarca(MARCA_PARQUEADAS, item.json);
    case 'emision':
      await reportErrorLog({ source: 'sync', message: `El servidor no aceptó una factura sin confirmar: ${message}`, context: { clientUuid: item.row.client_uuid } });
      return marcarEmisionesSubidas([item.row]);
    case 'cobro':
      return setAsideAndReport('terminal_charges', item.row as unknown as JsonObject, 'un cobro con tarjeta', message);
    case 'lote':
      return setAsideAndReport('terminal_batches', item.row, 'un cierre de lote', message);
    case 'autorizacion':
      return setAsideAndReport('local_authorizations', item.row, 'una autorización con PIN', message);
  }
}

/** The cash-control journals alone (after every heartbeat and supervisor authorisation). */
export function subirLoDeLaCaja(): Promise<BatchCounts> {
  return quietOnConnection(() =>
    uploadJournalPhases<ControlItem>({
      fetch: fetchControlItems,
      enviar: sendControl,
      alRechazar: refuseControl,
      // The snapshots are not work of the till waiting to go up: they count for nothing.
      isRow: (item) => item.kind !== 'parqueadas' && item.kind !== 'cola',
    }),
  );
}

/** The bill journal, then the cash-control journals: the counts summed. */
export async function subirLoPendienteDeLaCaja(): Promise<BatchCounts> {
  const bills = await subirBilletesPendientes();
  const control = await subirLoDeLaCaja();
  return { subidas: bills.subidas + control.subidas, rechazadas: bills.rechazadas + control.rechazadas };
}
