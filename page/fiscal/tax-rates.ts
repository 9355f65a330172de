// Programming the printer's tax rates (general, reduced, additional, IGTF) in percent.
// Kept apart from the fractions the till computes with (page/payments/tax-rates.ts).
import { hkaConfig, type SidecarConfigResult } from '../platform/fiscal';
import { getTaxRates } from '../payments/tax-rates';
import { fixedDigits } from './fields';
import type { FiscalCommandList } from './commands';
import { runFiscalCommand } from './queue';

export interface TaxRatePercents {
  general: number;
  reduced: number;
  additional: number;
  igtf: number;
}

export const DEFAULT_TAX_RATES: Readonly<TaxRatePercents> = Object.freeze({ general: 16, reduced: 8, additional: 31, igtf: 3 });

/** The additional rate is fixed by law at 31 %; the others come from the till's settings. */
export const ADDITIONAL_RATE_PERCENT = 31;

const percentOf = (fraction: number) => Math.round(fraction * 10000) / 100;

export function currentTaxRatePercents(): TaxRatePercents {
  const rates = getTaxRates();
  return {
    general: percentOf(rates.general),
    reduced: percentOf(rates.reduced),
    additional: ADDITIONAL_RATE_PERCENT,
    igtf: percentOf(rates.igtf),
  };
}

/** "1" and the percent in hundredths on four digits: 16 gives "11600". Only 0 to 99.99 fits. */
export function taxRateField(percent: number): string {
  return `1${fixedDigits(percent * 100, 4)}`;
}

export function taxRateCommands(rates: TaxRatePercents = DEFAULT_TAX_RATES): FiscalCommandList {
  const fields = [rates.general, rates.reduced, rates.additional, rates.igtf].map(taxRateField).join('');
  return ['PJ5001', 'PJ6316', `PT${fields}`, 'Pt'];
}

const RATE_NAMES: Record<keyof TaxRatePercents, string> = {
  general: 'general', reduced: 'reducida', additional: 'adicional', igtf: 'del IGTF',
};

/** Four digits hold 0 to 99.99 %: a rate outside would program the printer with another one. */
function unprogrammableRate(rates: TaxRatePercents): string | null {
  for (const key of Object.keys(RATE_NAMES) as (keyof TaxRatePercents)[]) {
    const percent = rates[key];
    if (!(Number.isFinite(percent) && percent >= 0 && Math.round(percent * 100) <= 9999)) {
      return `La tasa ${RATE_NAMES[key]} (${String(percent).replace('.', ',')} %) no se puede programar: la impresora fiscal acepta de 0 a 99,99 %. No se envió nada a la impresora.`;
    }
  }
  return null;
}

/** Sends the rates to the printer; a rate it cannot hold is refused before anything is sent. */
export async function programTaxRates(port: string, rates: TaxRatePercents = DEFAULT_TAX_RATES): Promise<SidecarConfigResult> {
  const problem = unprogrammableRate(rates);
  if (problem) throw new Error(problem);
  return runFiscalCommand(() => hkaConfig(port, taxRateCommands(rates)));
}
