// The till's small terminal API: redeeming a pairing code, its own record, the
// counters the server keeps for it and the devices it reports. Every call goes
// through `apiClient`; answers are parsed at this edge, not trusted.
import { z } from 'zod';
import { guardarSerieDeLaCaja } from '../local-db/counters';
import { CLAVE_CAJA_EMPAREJADA, motivoParaNoEmparejar } from '../local-db/sale-queue';
import { setLocalSetting } from '../local-db/settings';
import { guardarSerieDeFacturacion } from '../local-db/thermal-numbers';
import { apiClient } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { setCachedApiKey, setTerminalPairing } from './pairing-store';

export interface TerminalRecord {
  id: string;
  code: string;
  name?: string | null;
  branchId: string;
  isActive: boolean;
  series?: number | null;
  invoiceSeries?: string | null;
  /** Fiscal payment medium (1 to 19) that closes the IGTF of an invoice; anything else reads as null. */
  igtfFiscalMedium?: number | null;
  sucursal?: { id: string; isWithholdingAgent: boolean; [key: string]: unknown } | null;
  [key: string]: unknown;
}

export interface PairingAnswer {
  apiKey: string;
  terminalId: string;
  branchId: string;
  terminalCode: string;
  series?: number | null;
  invoiceSeries?: string | null;
}

export interface UltimasFacturasTermicas {
  ultimaFactura?: number | null;
  ultimaNotaDeCredito?: number | null;
  ultimaNotaDeDebito?: number | null;
}

/** After trimming and upper-casing: three groups of three of A-Z and 2-9 (0 and 1 never appear). */
export const PAIRING_CODE_PATTERN = /^[A-Z2-9]{3}-[A-Z2-9]{3}-[A-Z2-9]{3}$/;

export const normalizePairingCode = (code: string): string => code.trim().toUpperCase();

/** A series sent as 7 or "7" is the integer 7; anything else is no series. */
const seriesNumber = z.preprocess(
  (v) => (typeof v === 'string' && /^\s*\d+\s*$/.test(v) ? Number(v) : v),
  z.number().int().positive().nullish().catch(null),
);
const optionalText = z.string().nullish().catch(null);
const counter = z.number().finite().nullish().catch(null);

const PairingAnswerSchema = z.object({
  apiKey: z.string().min(1),
  terminalId: z.string().min(1),
  branchId: z.string().min(1),
  terminalCode: z.string().catch(''),
  series: seriesNumber,
  invoiceSeries: optionalText,
});

const TerminalRecordSchema = z.looseObject({
  id: z.string(),
  code: z.string().catch(''),
  name: optionalText,
  branchId: z.string(),
  isActive: z.boolean().catch(true),
  series: seriesNumber,
  invoiceSeries: optionalText,
  igtfFiscalMedium: z.number().int().min(1).max(19).nullish().catch(null),
  sucursal: z.looseObject({ id: z.string(), isWithholdingAgent: z.boolean().catch(false) }).nullish().catch(null),
});

const LastProvisionalSchema = z.object({ lastNumber: z.number().finite().catch(0) });

const UltimasSchema = z.object({ ultimaFactura: counter, ultimaNotaDeCredito: counter, ultimaNotaDeDebito: counter });

const BindAnswerSchema = z.looseObject({ serial: z.string() });

/** A back-end answer that is not what the till expects: a clear failure, never half-read data. */
function parsed<T>(schema: z.ZodType<T>, data: unknown, what: string): T {
  const result = schema.safeParse(data);
  if (!result.success) throw new Error(`El servidor respondió ${what} con un formato inesperado.`);
  return result.data;
}

/**
 * Redeems a pairing code. Stores nothing unless the local queue allows the pairing:
 * when the queue cannot be asked, pairing is refused rather than risk leaving another
 * till's operations behind a new terminal key.
 */
export async function redeemPairingCode(code: string): Promise<PairingAnswer> {
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.terminals.pair, { code: normalizePairingCode(code) });
  const answer = parsed(PairingAnswerSchema, data, 'al emparejar');

  let objection: string | null;
  try {
    objection = await motivoParaNoEmparejar(answer.terminalId);
  } catch (cause) {
    console.error('[emparejamiento] no se pudo revisar la cola local:', cause instanceof Error ? cause.message : cause);
    throw new Error(
      'No se pudo revisar si este equipo tiene operaciones sin subir de otra caja, así que no se emparejó. Intente de nuevo; si se repite, cierre el POS y vuelva a abrirlo.',
      { cause },
    );
  }
  if (objection) throw new Error(objection);

  await setTerminalPairing({
    apiKey: answer.apiKey,
    terminalId: answer.terminalId,
    branchId: answer.branchId,
    terminalCode: answer.terminalCode,
    pairedAt: new Date().toISOString(),
  });
  setCachedApiKey(answer.apiKey);
  try {
    await setLocalSetting(CLAVE_CAJA_EMPAREJADA, answer.terminalId);
  } catch (cause) {
    console.warn('[emparejamiento] no se guardó pos_caja_emparejada:', cause instanceof Error ? cause.message : cause);
  }

  // Start-up stores both series again on every paired start: a failure here costs nothing lasting.
  try {
    if (answer.series != null) await guardarSerieDeLaCaja(answer.terminalId, answer.series);
    await guardarSerieDeFacturacion(answer.terminalId, answer.invoiceSeries);
  } catch (cause) {
    console.warn('[emparejamiento] no se guardaron las series de la caja:', cause instanceof Error ? cause.message : cause);
  }
  return answer;
}

export async function fetchMyTerminal(): Promise<TerminalRecord> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.terminals.me);
  return parsed(TerminalRecordSchema, data, 'los datos de la caja') as TerminalRecord;
}

export async function setFiscalIgtf(enabled: boolean): Promise<unknown> {
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.terminals.fiscalIgtf, { enabled });
  return data;
}

/** The caller's record of the till's devices (`thermalPrinterName`, or `port` and `igtfFiscalMedium`). */
export async function reportarEquipo(info: Record<string, unknown>): Promise<void> {
  await apiClient.post(API_ENDPOINTS.terminals.equipo, info);
}

export async function fetchLastProvisional(): Promise<{ lastNumber: number }> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.terminals.lastProvisional);
  return parsed(LastProvisionalSchema, data, 'el último número provisional');
}

export async function fetchUltimasFacturasTermicas(): Promise<UltimasFacturasTermicas> {
  const { data } = await apiClient.get<unknown>(API_ENDPOINTS.terminals.ultimasFacturasTermicas);
  return parsed(UltimasSchema, data, 'las últimas facturas térmicas');
}

/** Binds the connected fiscal printer's serial to this till; answers the serial the server kept. */
export async function bindFiscalPrinter(serial: string): Promise<{ serial: string; [key: string]: unknown }> {
  const { data } = await apiClient.post<unknown>(API_ENDPOINTS.terminals.bindFiscalPrinter, { serial });
  return parsed(BindAnswerSchema, data, 'la vinculación de la impresora fiscal');
}
