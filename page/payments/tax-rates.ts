// The three tax rates (fractions) in memory, read from `app_settings` at start-up
// and after each configuration pull; screens read them synchronously afterwards.
import { getLocalSettingNumber } from '../local-db/settings';

export interface TaxRates {
  general: number;
  reduced: number;
  igtf: number;
}

export const DEFAULT_TAX_RATES: Readonly<TaxRates> = Object.freeze({ general: 0.16, reduced: 0.08, igtf: 0.03 });

let current: TaxRates = { ...DEFAULT_TAX_RATES };

/** A percent setting counts only when it is a number above 0; otherwise the default. */
function fractionOr(percent: number | null, fallback: number): number {
  return percent !== null && percent > 0 ? percent / 100 : fallback;
}

/** Reads the three percentages together; a failed read keeps the rates in memory. */
export async function loadTaxRates(): Promise<TaxRates> {
  try {
    const [general, reduced, igtf] = await Promise.all([
      getLocalSettingNumber('iva_general_pct'),
      getLocalSettingNumber('iva_reduced_pct'),
      getLocalSettingNumber('igtf_pct'),
    ]);
    current = {
      general: fractionOr(general, DEFAULT_TAX_RATES.general),
      reduced: fractionOr(reduced, DEFAULT_TAX_RATES.reduced),
      igtf: fractionOr(igtf, DEFAULT_TAX_RATES.igtf),
    };
  } catch (error) {
    console.error('[ajustes] no se pudieron leer las tasas de impuesto:', error);
  }
  return getTaxRates();
}

export function getTaxRates(): TaxRates {
  return { ...current };
}

/** The rate of a product's tax type: exempt 0, exactly "reduced"/"reducido" the reduced rate, else general. */
export function taxRateForCategory(taxType: string | null | undefined): number {
  const type = (taxType ?? '').toLowerCase();
  if (type === '' || type.includes('exempt') || type.includes('exento')) return 0;
  if (type === 'reduced' || type === 'reducido') return current.reduced;
  return current.general;
}

/** Test hook: back to the defaults, as at page start. */
export function resetTaxRatesForTests(): void {
  current = { ...DEFAULT_TAX_RATES };
}
