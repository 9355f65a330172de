// The till's receipt-printer settings in the store file ".thermal.dat" (enabled, mode,
// target, business) and the header of its papers, which the branch's record overlays
// whenever the till knows its branch. The store is opened once; the values are read
// on every call, so a print never uses settings older than the last save.
import { z } from 'zod';
import { findLocalBranch, guardarSucursalDeLaCaja, type LocalBranchRow } from '../local-db/till-store';
import { loadStore, type Store } from '../platform/store';
import type { ReceiptPrinterMode } from '../platform/receipt-printer';
import { getTerminalPairing } from '../session/pairing-store';
import { fetchMyTerminal } from '../session/terminal-api';
import { DEFAULT_BUSINESS_HEADER, type BusinessHeader } from './receipt';
import { errorText } from './send';

export const THERMAL_SETTINGS_FILE = '.thermal.dat';

export type HeaderSource = 'sucursal' | 'equipo';

export interface ThermalPrinterSettings {
  enabled: boolean;
  mode: string;
  target: string;
  business: BusinessHeader;
  encabezadoDe: HeaderSource;
}

export interface ReceiptPrinterModeChoice {
  value: ReceiptPrinterMode;
  label: string;
  hint: string;
  placeholder: string;
}

export const RECEIPT_PRINTER_MODES: readonly ReceiptPrinterModeChoice[] = [
  {
    value: 'printer',
    label: 'Cola de Windows',
    hint: 'La impresora aparece instalada en Windows. Selecciónela de la lista.',
    placeholder: 'Nombre de la impresora',
  },
  {
    value: 'network',
    label: 'Red (IP)',
    hint: 'Impresora con conexión de red. Indique su IP (puerto 9100 por defecto).',
    placeholder: '192.168.1.50 o 192.168.1.50:9100',
  },
  {
    value: 'serial',
    label: 'Puerto serial (COM)',
    hint: 'Impresora conectada por puerto COM (RS-232 o USB-serial).',
    placeholder: 'COM4',
  },
];

export const DEFAULT_THERMAL_SETTINGS: Readonly<ThermalPrinterSettings> = {
  enabled: false,
  mode: 'printer',
  target: '',
  business: DEFAULT_BUSINESS_HEADER,
  encabezadoDe: 'equipo',
};

let storeOpening: Promise<Store> | null = null;

function thermalStore(): Promise<Store> {
  if (!storeOpening) {
    const attempt = loadStore(THERMAL_SETTINGS_FILE);
    attempt.catch(() => {
      if (storeOpening === attempt) storeOpening = null; // a failed open is tried again next call
    });
    storeOpening = attempt;
  }
  return storeOpening;
}

/** Tests only: the next call opens the file again. */
export function resetThermalSettingsForTests(): void {
  storeOpening = null;
}

/** The stored header's text keys; anything else in the object is ignored. */
const StoredHeaderSchema = z.record(z.string(), z.unknown()).catch({});
const HEADER_KEYS = ['name', 'rif', 'address', 'cityState', 'phone', 'footer'] as const;

function storedHeader(value: unknown): Partial<BusinessHeader> {
  const stored = StoredHeaderSchema.parse(value ?? {});
  const header: Partial<BusinessHeader> = {};
  for (const key of HEADER_KEYS) {
    const text = stored[key];
    if (typeof text === 'string') header[key] = text;
  }
  return header;
}

const SucursalSchema = z.looseObject({
  id: z.string(),
  name: z.string(),
  rif: z.string().nullish(),
  address: z.string().nullish(),
  phone: z.string().nullish(),
  email: z.string().nullish(),
  legalName: z.string().nullish(),
  cityState: z.string().nullish(),
  isActive: z.boolean().nullish(),
  isWithholdingAgent: z.boolean().nullish(),
});

type BranchHeader = Omit<BusinessHeader, 'footer'>;

function headerOfBranch(row: LocalBranchRow): BranchHeader {
  return {
    name: row.legal_name?.trim() || row.name || '',
    rif: row.rif ?? '',
    address: row.address ?? '',
    cityState: row.city_state ?? '',
    phone: row.phone ?? '',
  };
}

/** The paired till's branch as a header: from pos.db, else asked of the back end and kept. */
export async function loadBranchHeader(): Promise<BranchHeader | null> {
  try {
    const pairing = await getTerminalPairing();
    if (!pairing) return null;
    let row = await findLocalBranch(pairing.branchId);
    if (!row) {
      const terminal = await fetchMyTerminal().catch((error: unknown) => {
        console.warn('[impresora de recibos]', 'no se pudo pedir la sucursal al servidor:', errorText(error));
        return null;
      });
      const sucursal = SucursalSchema.safeParse(terminal?.sucursal);
      if (!sucursal.success) return null;
      await guardarSucursalDeLaCaja(sucursal.data);
      row = await findLocalBranch(pairing.branchId);
    }
    return row ? headerOfBranch(row) : null;
  } catch (error) {
    console.warn('[impresora de recibos]', 'no se pudo leer la sucursal de la caja:', errorText(error));
    return null;
  }
}

export async function loadThermalPrinterSettings(): Promise<ThermalPrinterSettings> {
  const store = await thermalStore();
  const [enabled, mode, target, business] = await Promise.all(
    ['enabled', 'mode', 'target', 'business'].map((key) => store.get(key)),
  );
  const branch = await loadBranchHeader();
  return {
    enabled: typeof enabled === 'boolean' ? enabled : DEFAULT_THERMAL_SETTINGS.enabled,
    mode: typeof mode === 'string' ? mode : DEFAULT_THERMAL_SETTINGS.mode,
    target: typeof target === 'string' ? target : DEFAULT_THERMAL_SETTINGS.target,
    business: { ...DEFAULT_BUSINESS_HEADER, ...storedHeader(business), ...(branch ?? {}) },
    encabezadoDe: branch ? 'sucursal' : 'equipo',
  };
}

export async function saveThermalPrinterSettings(settings: {
  enabled: boolean;
  mode: string;
  target: string;
  business: BusinessHeader;
}): Promise<void> {
  const store = await thermalStore();
  await store.set('enabled', settings.enabled);
  await store.set('mode', settings.mode);
  await store.set('target', settings.target.trim());
  await store.set('business', settings.business);
  await store.save();
}
