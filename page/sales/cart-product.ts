// The cart's product record, made from a local catalogue row, and the daily dose of a
// chronic-use medicine. The counter's switches (sell by weight, mandatory scanning) and
// the tax rates are read from memory, as loaded at start-up.
import { parseLocationsText, type LocalProductRow } from '../local-db/catalogue';
import { taxRateForCategory } from '../payments/tax-rates';
import { isScanRequired, isSellByWeight } from './counter-flags';

/** The stock a service shows: never runs out, never blocks a sale. */
export const SERVICE_STOCK = 1_000_000;

const WEIGHT_UNITS = new Set(['KG', 'G', 'L', 'ML']);

export interface CartProduct {
  id: string;
  sku: string;
  codigos: string[];
  decimales: 0 | 3;
  esServicio: boolean;
  name: string;
  shortName: string | null;
  presentation: string;
  lab: string;
  price: number;
  hasPrice: boolean;
  /** The product must be scanned at the counter; typing its code is refused. */
  hasBarcode: boolean;
  categoryId: string | null;
  emoji: string;
  color: string;
  vatRate: number;
  stock: number;
  requiresRx: boolean;
  isControlled: boolean;
  isAntibiotic: boolean;
  activo?: string;
  atc?: string;
  accionTerapeutica?: string;
  tags?: string[];
  isChronicUse: boolean;
  dailyDose: number | null;
  ubicaciones?: string[];
  ubicacionHabitual?: string | null;
  /** Share of the line taken off by an applicable promotion, 0 to 1 (set with the price). */
  discount?: number;
}

const trimmedList = (values: readonly (string | null | undefined)[]): string[] =>
  values.map((v) => (v ?? '').trim()).filter(Boolean);

export function toCartProduct(row: LocalProductRow): CartProduct {
  const barcodes = trimmedList((row.barcodes_csv ?? '').split(','));
  const ean = (row.ean ?? '').trim();
  const internalCode = (row.internal_code ?? '').trim();
  const esServicio = row.product_type === 'service';
  const soldByWeight = isSellByWeight() && WEIGHT_UNITS.has((row.unit_of_measure ?? '').trim().toUpperCase());
  const uses = trimmedList((row.therapeutic_uses ?? '').split(' | '));
  const locations = parseLocationsText(row.ubicaciones);
  const hasPrice = row.current_price_usd !== null && row.current_price_usd !== undefined;

  const product: CartProduct = {
    id: row.id,
    sku: barcodes[0] || ean || internalCode || row.id.slice(0, 6),
    codigos: trimmedList([...barcodes, ean, internalCode]),
    decimales: soldByWeight ? 3 : 0,
    esServicio,
    name: row.description,
    shortName: row.short_name || null,
    presentation: row.presentation ?? '',
    lab: row.brand_name ?? '',
    price: hasPrice ? Number(row.current_price_usd) : 0,
    hasPrice,
    hasBarcode: isScanRequired() && Boolean(barcodes[0] || ean) && row.sells_fractioned !== 1
      && !soldByWeight && !row.sells_without_scan,
    categoryId: row.category_id,
    emoji: '📦',
    color: '#94a3b8',
    vatRate: taxRateForCategory(row.tax_type),
    stock: esServicio ? SERVICE_STOCK : row.total_stock,
    requiresRx: Boolean(row.requires_recipe),
    isControlled: Boolean(row.is_controlled),
    isAntibiotic: Boolean(row.is_antibiotic),
    isChronicUse: Boolean(row.is_chronic_use),
    dailyDose: parseDailyDose(row.daily_dose),
  };
  if (row.active_ingredients) product.activo = row.active_ingredients;
  if (row.atc_code) product.atc = row.atc_code;
  if (uses.length) {
    product.accionTerapeutica = uses.join(' · ');
    product.tags = uses;
  }
  if (locations) {
    product.ubicaciones = locations.codigos;
    product.ubicacionHabitual = locations.habitual;
  }
  return product;
}

// Daily dose: units a day of a chronic-use medicine, above 0 and at most 100.
const MAX_DAILY_DOSE = 100;
const DOSE_TEXT = /^(\d+\.?\d*|\.\d+)$/;

/** A number, or a text with a decimal comma or point (".5", "2.", "1,25"); null when not a dose. */
export function parseDailyDose(value: unknown): number | null {
  let n: number;
  if (typeof value === 'number') {
    n = value;
  } else if (typeof value === 'string') {
    const text = value.trim().replace(',', '.');
    if (!DOSE_TEXT.test(text)) return null;
    n = Number(text);
  } else {
    return null;
  }
  if (!Number.isFinite(n) || n <= 0 || n > MAX_DAILY_DOSE) return null;
  const rounded = Number(n.toFixed(3));
  return rounded > 0 ? rounded : null;
}

type DoseProduct = Pick<CartProduct, 'isChronicUse' | 'dailyDose'>;

export function chronicDailyDose(product: DoseProduct): number | null {
  return product.isChronicUse ? parseDailyDose(product.dailyDose) : null;
}

export function shouldAskDailyDose(product: Pick<CartProduct, 'isChronicUse'>, applies: boolean, answered = false): boolean {
  return product.isChronicUse && applies && !answered;
}

/** The sale line's field, only when the question applies and the dose reads. */
export function dailyDoseField(product: DoseProduct, applies: boolean): { dailyDose: number } | Record<string, never> {
  const dose = applies ? parseDailyDose(product.dailyDose) : null;
  return dose === null ? {} : { dailyDose: dose };
}

/** 1.5 -> "1,5"; empty text when not a dose. */
export function formatDailyDose(value: unknown): string {
  const dose = parseDailyDose(value);
  return dose === null ? '' : String(dose).replace('.', ',');
}

/** "2027-03" -> "03/2027"; any other text is left as it is. */
export function formatYearMonth(value: string | null | undefined): string {
  const match = /^(\d{4})-(\d{2})$/.exec((value ?? '').trim());
  return match ? `${match[2]}/${match[1]}` : (value ?? '');
}
