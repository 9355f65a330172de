// The card terminal's two settings the bootstrap writes from the back end's configuration:
// whether it asks debit cardholders for the account on its own screen, and which acquirer
// its batch closes go to.
import { useQuery } from '@tanstack/react-query';
import { getLocalSetting } from '../local-db/settings';
import type { Acquirer } from '../providers/types';

export interface TerminalSettings {
  asksAccountOnScreen: boolean;
  batchAcquirer: Acquirer;
}

/** Missing settings: the terminal asks, Platco. Unreadable ones: the dialog asks (the safer side), Platco. */
export async function readTerminalSettings(): Promise<TerminalSettings> {
  try {
    const [asks, acquirer] = await Promise.all([getLocalSetting('pos_terminal_asks_account'), getLocalSetting('pos_terminal_batch_acquirer')]);
    return {
      asksAccountOnScreen: (asks ?? '').trim().toLowerCase() !== 'false',
      batchAcquirer: (acquirer ?? '').trim() === 'consorcio' ? 'consorcio' : 'platco',
    };
  } catch (error) {
    console.warn('[pagos] no se pudieron leer los ajustes del punto de venta:', error instanceof Error ? error.message : error);
    return { asksAccountOnScreen: false, batchAcquirer: 'platco' };
  }
}

export const useTerminalSettings = () =>
  useQuery({ queryKey: ['punto-de-venta', 'ajustes'], queryFn: readTerminalSettings, networkMode: 'always', staleTime: 30_000 });
