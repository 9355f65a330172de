// Numbers of the invoices and notes the till prints on its receipt printer. The printer
// remembers nothing, so each number is reserved together with the document's snapshot in
// one statement, as an in-flight row of the emission journal, before anything is printed.
import { execute, select } from './db';
import { NOW_MS } from './emission-journal';
import { parseObject } from '../model/stored-json';
import { setLocalSetting } from './settings';
import { PAYLOAD_PATHS as P } from '../model/ticket-payload';

export type ThermalKind = 'factura' | 'nota_credito' | 'nota_debito';
const JOURNAL_KIND: Record<ThermalKind, string> = { factura: 'invoice', nota_credito: 'credit_note', nota_debito: 'debit_note' };
const KIND_OF_JOURNAL: Record<string, ThermalKind> = { invoice: 'factura', credit_note: 'nota_credito', debit_note: 'nota_debito' };
const SEPARATOR: Record<ThermalKind, string> = { factura: '-', nota_credito: '-NC-', nota_debito: '-ND-' };
const VALID_SERIES = /^[0-9A-Z]{1,8}$/;

export interface ThermalNumber {
  correlativo: number;
  documento: string;
  emitidaEl: string;
  serie: string;
  status: string;
  yaLaTenia: boolean;
}

export interface ThermalNote extends ThermalNumber {
  clientUuid: string;
  foto: Record<string, unknown> | null;
}

export interface OriginalReprint {
  como: 'original';
  autorizadoPor: string;
  autorizadoEl: string;
  cajeroId: string | null;
}

function checkKind(kind: string): asserts kind is ThermalKind {
  if (!(kind in JOURNAL_KIND)) throw new Error(`Tipo de documento térmico desconocido: ${kind}`);
}

export function documentoTermico(serie: string, correlativo: number, kind: ThermalKind): string {
  return `${serie}${SEPARATOR[kind]}${String(correlativo).padStart(8, '0')}`;
}

/** Stores the series the server assigned (1 to 8 digits or upper-case letters); anything else is ignored. */
export async function guardarSerieDeFacturacion(terminalId: string, serie: string | null | undefined): Promise<boolean> {
  const s = (serie ?? '').trim();
  if (!VALID_SERIES.test(s)) return false;
  await execute(
    `INSERT INTO terminal_local_counter (terminal_id, last_number, invoice_series) VALUES (?, 0, ?)
     ON CONFLICT(terminal_id) DO UPDATE SET invoice_series = excluded.invoice_series`,
    [terminalId, s],
  );
  return true;
}

export async function serieDeFacturacion(terminalId: string): Promise<string | null> {
  const [row] = await select<{ invoice_series: string | null }>(
    'SELECT invoice_series FROM terminal_local_counter WHERE terminal_id = ?',
    [terminalId],
  );
  const s = row?.invoice_series ?? null;
  return s && VALID_SERIES.test(s) ? s : null;
}

export const CONTADORES_TERMICOS_SIN_SEMBRAR =
  'Esta caja aún no recibió del servidor sus últimos números de factura y notas. Conecte la caja a la red y espere un momento antes de emitir.';

const seededMarkKey = (terminalId: string) => `contadores_termicos_sembrados.${terminalId}`;

/** Set once the start-up seeding of the thermal counters from the server succeeded for the till. */
export async function marcarContadoresTermicosSembrados(terminalId: string): Promise<void> {
  await setLocalSetting(seededMarkKey(terminalId), new Date().toISOString());
}

/**
 * A till that never had a counter of the kind (fresh install, new database) does not know
 * the numbers it already printed elsewhere: counting from 1 would repeat fiscal numbers.
 * It may hand numbers out once the server's were seeded, or when the kind's counter row exists.
 */
async function comprobarContadorSembrado(terminalId: string, kind: ThermalKind): Promise<void> {
  const [row] = await select<{ listo: number }>(
    `SELECT EXISTS (SELECT 1 FROM factura_termica_contador WHERE terminal_id = ? AND tipo = ?)
         OR EXISTS (SELECT 1 FROM app_settings WHERE key = ? AND value IS NOT NULL) AS listo`,
    [terminalId, kind, seededMarkKey(terminalId)],
  );
  if (!row?.listo) throw new Error(CONTADORES_TERMICOS_SIN_SEMBRAR);
}

/** The next number of the kind by the counter alone (documents that take no journal row). */
export async function siguienteFacturaTermica(
  terminalId: string,
  kind: ThermalKind,
): Promise<{ correlativo: number; documento: string; serie: string } | null> {
  checkKind(kind);
  const serie = await serieDeFacturacion(terminalId);
  if (!serie) return null;
  await comprobarContadorSembrado(terminalId, kind);
  await execute('INSERT OR IGNORE INTO factura_termica_contador (terminal_id, tipo, ultimo) VALUES (?, ?, 0)', [terminalId, kind]);
  const [row] = await select<{ ultimo: number }>(
    'UPDATE factura_termica_contador SET ultimo = ultimo + 1 WHERE terminal_id = ? AND tipo = ? RETURNING ultimo',
    [terminalId, kind],
  );
  if (!row) return null;
  return { correlativo: row.ultimo, documento: documentoTermico(serie, row.ultimo, kind), serie };
}

/** Gives a number back only while it is still the last one taken. */
export async function devolverFacturaTermica(terminalId: string, kind: ThermalKind, correlativo: number): Promise<void> {
  await execute(
    'UPDATE factura_termica_contador SET ultimo = ultimo - 1 WHERE terminal_id = ? AND tipo = ? AND ultimo = ?',
    [terminalId, kind, correlativo],
  );
}

export async function sembrarFacturasTermicas(terminalId: string, kind: ThermalKind, numero: number): Promise<void> {
  checkKind(kind);
  if (!Number.isInteger(numero) || numero < 0) return;
  await execute(
    `INSERT INTO factura_termica_contador (terminal_id, tipo, ultimo) VALUES (?, ?, ?)
     ON CONFLICT(terminal_id, tipo) DO UPDATE SET ultimo = MAX(ultimo, excluded.ultimo)`,
    [terminalId, kind, numero],
  );
}

interface ThermalRow {
  client_uuid: string;
  status: string;
  numero_reservado: number;
  document_number: string;
  machine_serial: string;
  sale_payload_json: string | null;
  created_at: string;
}

function toThermal(row: ThermalRow, yaLaTenia: boolean): ThermalNumber {
  const foto = parseObject(row.sale_payload_json);
  const created = row.created_at ? new Date(`${row.created_at.replace(' ', 'T')}Z`) : null;
  const emitidaEl = typeof foto?.emitidaEl === 'string'
    ? foto.emitidaEl
    : created && !Number.isNaN(created.getTime()) ? created.toISOString() : new Date().toISOString();
  return {
    correlativo: row.numero_reservado,
    documento: row.document_number,
    emitidaEl,
    serie: row.machine_serial,
    status: row.status,
    yaLaTenia,
  };
}

const toNote = (row: ThermalRow, yaLaTenia: boolean): ThermalNote => ({
  ...toThermal(row, yaLaTenia),
  clientUuid: row.client_uuid,
  foto: parseObject(row.sale_payload_json),
});

const THERMAL_COLUMNS = 'client_uuid, status, numero_reservado, document_number, machine_serial, sale_payload_json, created_at';

async function ownThermalRow(clientUuid: string): Promise<ThermalRow | null> {
  const [row] = await select<ThermalRow>(
    `SELECT ${THERMAL_COLUMNS} FROM pending_emissions
      WHERE client_uuid = ? AND method_key = 'thermal_receipt' AND numero_reservado IS NOT NULL AND document_number IS NOT NULL`,
    [clientUuid],
  );
  return row ?? null;
}

const UNRESOLVED_NOTE = `method_key = 'thermal_receipt' AND ticket_client_uuid = ? AND counter_kind = ?
  AND status IN ('in_flight','orphan') AND numero_reservado IS NOT NULL`;

/**
 * One statement: the next number is 1 + the larger of the counter and the highest number
 * already in the journal (a reservation whose counter raise was lost to a power cut is
 * never handed out again). A row holding a number, or one already printed, is never
 * overwritten; for notes, nothing is inserted while the origin has an unresolved note of the kind.
 */
async function reserve(r: {
  clientUuid: string; ticketClientUuid: string; terminalId: string; kind: ThermalKind; serie: string;
  snapshot: Record<string, unknown>; onePerOrigin: boolean;
}): Promise<void> {
  const journalKind = JOURNAL_KIND[r.kind];
  await execute(
    `INSERT INTO pending_emissions (client_uuid, ticket_client_uuid, method_key, port, commands_json, status, attempts,
       last_error, counter_before, counter_kind, machine_serial, numero_reservado, document_number, sale_payload_json,
       created_at, updated_at)
     SELECT ?, ?, 'thermal_receipt', NULL, '[]', 'in_flight', 0, NULL, NULL, ?, ?, n,
            ? || ? || printf('%08d', n), ?, ${NOW_MS}, ${NOW_MS}
       FROM (SELECT 1 + MAX(
               COALESCE((SELECT ultimo FROM factura_termica_contador WHERE terminal_id = ? AND tipo = ?), 0),
               COALESCE((SELECT MAX(numero_reservado) FROM pending_emissions
                          WHERE method_key = 'thermal_receipt' AND machine_serial = ? AND counter_kind = ?), 0)) AS n)
      WHERE ? = 0 OR NOT EXISTS (SELECT 1 FROM pending_emissions WHERE ${UNRESOLVED_NOTE})
     ON CONFLICT(client_uuid) DO UPDATE SET ticket_client_uuid = excluded.ticket_client_uuid,
       method_key = excluded.method_key, port = NULL, commands_json = '[]', status = 'in_flight', attempts = 0,
       last_error = NULL, counter_before = NULL, counter_kind = excluded.counter_kind,
       machine_serial = excluded.machine_serial, numero_reservado = excluded.numero_reservado,
       document_number = excluded.document_number, sale_payload_json = excluded.sale_payload_json,
       updated_at = excluded.updated_at
     WHERE pending_emissions.numero_reservado IS NULL AND pending_emissions.status IN ('in_flight','pending','failed')`,
    [r.clientUuid, r.ticketClientUuid, journalKind, r.serie, r.serie, SEPARATOR[r.kind], JSON.stringify(r.snapshot),
      r.terminalId, r.kind, r.serie, journalKind, r.onePerOrigin ? 1 : 0, r.ticketClientUuid, journalKind],
  );
}

async function raiseQuietly(terminalId: string, kind: ThermalKind, n: number): Promise<void> {
  try {
    await sembrarFacturasTermicas(terminalId, kind, n);
  } catch (error) {
    // The journal row already holds the number; the next reservation counts it anyway.
    console.warn('[local-db]', 'no se pudo subir el contador térmico:', error instanceof Error ? error.message : error);
  }
}

/** The sale's thermal invoice number, reserving one if it has none; null when the till has no series. */
export async function anotarFacturaTermica(a: { clientUuid: string; terminalId: string; venta: Record<string, unknown> }): Promise<ThermalNumber | null> {
  const existing = await ownThermalRow(a.clientUuid);
  if (existing) return toThermal(existing, true);
  const serie = await serieDeFacturacion(a.terminalId);
  if (!serie) return null;
  await comprobarContadorSembrado(a.terminalId, 'factura');
  await reserve({
    clientUuid: a.clientUuid, ticketClientUuid: a.clientUuid, terminalId: a.terminalId, kind: 'factura', serie,
    snapshot: { ...a.venta, emitidaEl: new Date().toISOString() }, onePerOrigin: false,
  });
  const row = await ownThermalRow(a.clientUuid);
  if (!row) return null;
  await raiseQuietly(a.terminalId, 'factura', row.numero_reservado);
  return toThermal(row, false);
}

export async function notaTermicaSinResolver(deQue: string, kind: ThermalKind = 'nota_credito'): Promise<ThermalNote | null> {
  checkKind(kind);
  const [row] = await select<ThermalRow>(
    `SELECT ${THERMAL_COLUMNS} FROM pending_emissions WHERE ${UNRESOLVED_NOTE} ORDER BY created_at, rowid LIMIT 1`,
    [deQue, JOURNAL_KIND[kind]],
  );
  return row ? toNote(row, true) : null;
}

/** The note's number, one per origin and kind: a second request for the same origin gets the first's number. */
export async function anotarNotaTermica(a: {
  clientUuid: string; deQue: string; tipo: 'nota_credito' | 'nota_debito'; terminalId: string; nota: Record<string, unknown>;
}): Promise<ThermalNote | null> {
  checkKind(a.tipo);
  const pending = await notaTermicaSinResolver(a.deQue, a.tipo);
  if (pending) return pending;
  const own = await ownThermalRow(a.clientUuid);
  if (own) return toNote(own, true);
  const serie = await serieDeFacturacion(a.terminalId);
  if (!serie) return null;
  await comprobarContadorSembrado(a.terminalId, a.tipo);
  await reserve({
    clientUuid: a.clientUuid, ticketClientUuid: a.deQue, terminalId: a.terminalId, kind: a.tipo, serie,
    snapshot: { ...a.nota, emitidaEl: new Date().toISOString() }, onePerOrigin: true,
  });
  const won = await notaTermicaSinResolver(a.deQue, a.tipo);
  if (!won) return null;
  await raiseQuietly(a.terminalId, a.tipo, won.correlativo);
  return { ...won, yaLaTenia: won.clientUuid !== a.clientUuid };
}

/** Whether the note already reached the back end or the ticket stores (so it is not registered twice). */
export async function notaTermicaYaRegistrada(a: { noteId?: string | null; clientUuid: string; documentNumber: string | null }): Promise<boolean> {
  if (a.noteId) {
    const [mark] = await select('SELECT 1 FROM pending_note_registrations WHERE client_uuid = ?', [`mark-emitted:${a.noteId}`]);
    if (mark) return true;
  }
  const doc = a.documentNumber ?? '';
  const [found] = await select(
    `SELECT 1 FROM pending_tickets WHERE type = 'return' AND (client_uuid = ?
        OR (? <> '' AND json_valid(payload_json) AND CAST(json_extract(payload_json, '${P.emittedNoteNumber}') AS TEXT) = ?))
     UNION ALL
     SELECT 1 FROM local_sale_tickets WHERE type = 'return' AND (id = ?
        OR (json_valid(payload_json) AND json_extract(payload_json, '${P.clientUuid}') = ?)
        OR (? <> '' AND json_valid(payload_json) AND CAST(json_extract(payload_json, '${P.fiscalDocumentNumber}') AS TEXT) = ?))
     LIMIT 1`,
    [a.clientUuid, doc, doc, a.clientUuid, a.clientUuid, doc, doc],
  );
  return !!found;
}

/** An in-flight reservation that will not print: its number goes back only if it is still the last one. */
export async function liberarFacturaTermica(terminalId: string, clientUuid: string): Promise<void> {
  const [row] = await select<{ counter_kind: string; numero_reservado: number }>(
    `SELECT counter_kind, numero_reservado FROM pending_emissions
      WHERE client_uuid = ? AND method_key = 'thermal_receipt' AND status = 'in_flight' AND numero_reservado IS NOT NULL`,
    [clientUuid],
  );
  const kind = row ? KIND_OF_JOURNAL[row.counter_kind] : undefined;
  if (!row || !kind) return;
  await devolverFacturaTermica(terminalId, kind, row.numero_reservado);
  await execute(
    `UPDATE pending_emissions SET status = 'descartada', numero_reservado = NULL, document_number = NULL, updated_at = ${NOW_MS}
      WHERE client_uuid = ? AND status = 'in_flight' AND subida_rev IS NOT NULL`,
    [clientUuid],
  );
  await execute("DELETE FROM pending_emissions WHERE client_uuid = ? AND status = 'in_flight' AND subida_rev IS NULL", [clientUuid]);
}

/** Records a supervisor's "print as original" once, in the in-flight thermal row's snapshot. */
export async function anotarOriginalConPin(clientUuid: string, reprint: OriginalReprint): Promise<boolean> {
  const result = await execute(
    `UPDATE pending_emissions
        SET sale_payload_json = json_set(COALESCE(CASE WHEN json_valid(sale_payload_json) THEN sale_payload_json END, '{}'),
                                         '${P.reimpresion}', json(?)),
            updated_at = ${NOW_MS}
      WHERE client_uuid = ? AND method_key = 'thermal_receipt' AND status = 'in_flight'
        AND numero_reservado IS NOT NULL AND document_number IS NOT NULL
        AND (NOT json_valid(sale_payload_json) OR json_extract(sale_payload_json, '${P.reimpresionComo}') IS NULL)`,
    [JSON.stringify(reprint), clientUuid],
  );
  return result.rowsAffected > 0;
}

export async function retirarOriginalConPin(clientUuid: string): Promise<void> {
  await execute(
    `UPDATE pending_emissions SET sale_payload_json = json_remove(sale_payload_json, '${P.reimpresion}'), updated_at = ${NOW_MS}
      WHERE client_uuid = ? AND method_key = 'thermal_receipt' AND status = 'in_flight' AND json_valid(sale_payload_json)`,
    [clientUuid],
  );
}

export function originalConPinDeLaFoto(foto: Record<string, unknown> | null | undefined): OriginalReprint | null {
  const r = foto?.reimpresion as Record<string, unknown> | undefined;
  if (!r || typeof r !== 'object' || r.como !== 'original') return null;
  if (typeof r.autorizadoPor !== 'string' || r.autorizadoPor.trim() === '') return null;
  return {
    como: 'original',
    autorizadoPor: r.autorizadoPor,
    autorizadoEl: typeof r.autorizadoEl === 'string' ? r.autorizadoEl : new Date().toISOString(),
    cajeroId: typeof r.cajeroId === 'string' ? r.cajeroId : null,
  };
}
