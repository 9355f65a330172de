// What the device set-up shows for the two printers, read straight from their store
// files (".fiscal.dat": `port`, `pairedFiscalSerial`; ".thermal.dat": `target`). Only
// reads: the printers' own settings modules write these files. A read that fails
// counts as nothing configured. Also the pin-pad provider the back end names for the till.
import { loadStore } from '../platform/store';
import { apiClient, describeBackendFailure } from '../backend/api-client';
import { API_ENDPOINTS } from '../backend/endpoints';
import { parsePaymentServices, pinpadProviderKey } from '../providers/payment-services';
import { THERMAL_SETTINGS_FILE } from '../receipts/settings';

export const FISCAL_SETTINGS_FILE = '.fiscal.dat';

export const SIN_CONFIGURAR = 'Sin configurar';

export interface DeviceState {
  done: boolean;
  /** The chip's text. */
  label: string;
}

async function storedText(file: string, key: string): Promise<string | null> {
  try {
    const value = await (await loadStore(file)).get(key);
    return typeof value === 'string' && value.trim() ? value.trim() : null;
  } catch (cause) {
    console.warn('[equipo]', `no se pudo leer ${key} de ${file}:`, cause instanceof Error ? cause.message : cause);
    return null;
  }
}

export function fiscalPrinterState(port: string | null, serial: string | null): DeviceState {
  if (serial) return { done: true, label: `Puerto ${port ?? '—'} · vinculada al serial ${serial}` };
  if (port) return { done: false, label: `Puerto ${port} · falta vincular la impresora` };
  return { done: false, label: SIN_CONFIGURAR };
}

export function receiptPrinterState(target: string | null): DeviceState {
  return target ? { done: true, label: target } : { done: false, label: SIN_CONFIGURAR };
}

export async function readFiscalPrinterState(): Promise<DeviceState> {
  const [port, serial] = await Promise.all([
    storedText(FISCAL_SETTINGS_FILE, 'port'),
    storedText(FISCAL_SETTINGS_FILE, 'pairedFiscalSerial'),
  ]);
  return fiscalPrinterState(port, serial);
}

export async function readReceiptPrinterState(): Promise<DeviceState> {
  return receiptPrinterState(await storedText(THERMAL_SETTINGS_FILE, 'target'));
}

export interface PinpadProvider {
  /** The provider's key: the driver its menu dialog opens with. */
  clave: string;
  nombre: string;
  servicios: string[];
}

/** The till's pin-pad provider from its payment services; null without one (or when the back end cannot tell). */
export async function readPinpadProvider(): Promise<PinpadProvider | null> {
  try {
    const { data } = await apiClient.get<unknown>(API_ENDPOINTS.paymentProviders.miCaja);
    // Read as the start-up download stores it and the till reads it back: one shape for both.
    const config = parsePaymentServices(JSON.stringify(data ?? null));
    const clave = pinpadProviderKey(config);
    if (!clave) return null;
    return { clave, nombre: config.proveedor?.nombre || clave, servicios: config.servicios };
  } catch (cause) {
    console.warn('[equipo]', 'no se pudieron leer los servicios de pago:', describeBackendFailure(cause));
    return null;
  }
}
