// The receipt printer's host commands: `raw_print` sends bytes to one printer (serial
// port, network address or print queue), `list_printers` names the print queues the
// till can see. Nothing here lays out a receipt or reads the settings.
import { z } from 'zod';
import { invokeAs } from './invoke';

export type ReceiptPrinterMode = 'printer' | 'network' | 'serial';

/** The host's answer ("ok"); a refusal rejects with its Spanish text. */
export const rawPrint = (mode: string, target: string, data: readonly number[]) =>
  invokeAs(z.string(), 'raw_print', { mode, target, data });

export const listPrinters = () => invokeAs(z.array(z.string()), 'list_printers');
