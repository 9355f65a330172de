// The settings the counter holds in memory (tax rates and switches), read again from
// `app_settings`: at start-up and after every configuration pull. Each keeps its
// value when its own read fails.
import { loadMandatoryScan, loadOmitFlags, loadSellByWeight } from '../sales/counter-flags';
import { loadTaxRates } from '../payments/tax-rates';

export async function loadCounterSettings(): Promise<void> {
  for (const load of [loadTaxRates, loadSellByWeight, loadMandatoryScan, loadOmitFlags]) {
    try {
      await load();
    } catch (error) {
      console.error('[ajustes]', error instanceof Error ? error.message : error);
    }
  }
}
