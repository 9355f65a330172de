// For document-method tests: the fiscal printer as a small model behind the bridge (its
// counter and serial, and what the next print does), and a sale to print. Test-only.
import type { EmissionRequest } from '../types';

export const MODEL_SERIAL = 'Z1A0000001';
export const PRINTER_SILENT = 'La impresora no respondió al comando.';

/** What the next print does: prints and answers; fails leaving the counter and serial as given; or never answers. */
export type NextPrint =
  | { kind: 'prints' }
  | { kind: 'fails'; lastInvoice: number; serial?: string; lastCreditNote?: number; lastDebitNote?: number; thenSilent?: boolean }
  | { kind: 'hangs'; printsFirst: boolean };

export class ModelPrinter {
  serial = MODEL_SERIAL;
  lastInvoice = 100;
  /** Moved by a note's print (a command list opening with the affected invoice, "iF*"). */
  lastCreditNote = 7;
  lastDebitNote = 0;
  answersStatus = true;
  next: NextPrint = { kind: 'prints' };

  /** The bridge's answer to a fiscal command, as the host gives it (JSON text). */
  answer = (cmd: string, args: Record<string, unknown> = {}): unknown => {
    if (cmd === 'hka_status') {
      return JSON.stringify(this.answersStatus
        ? { ok: true, message: '', last_invoice: this.lastInvoice, last_credit_note: this.lastCreditNote, last_debit_note: this.lastDebitNote, serial: this.serial }
        : { ok: false, message: 'La impresora no respondió al status S1.' });
    }
    if (cmd === 'hka_report') return JSON.stringify({ ok: true, message: '', report: 'X', machine_serial: this.serial });
    if (cmd !== 'hka_emit') throw new Error(`comando inesperado ${cmd}`);
    const next = this.next;
    this.next = { kind: 'prints' }; // a fault is for one print
    const commands = Array.isArray(args.commands) ? (args.commands as string[]) : [];
    const note = String(commands[0] ?? '').startsWith('iF*');
    const debit = note && commands.some((c) => c.startsWith('`'));
    const bump = () => (debit ? (this.lastDebitNote += 1) : note ? (this.lastCreditNote += 1) : (this.lastInvoice += 1));
    if (next.kind === 'prints') {
      return JSON.stringify({ success: true, invoice_number: String(bump()), message: 'Documento impreso' });
    }
    if (next.kind === 'hangs') {
      if (next.printsFirst) bump();
      return new Promise(() => {});
    }
    this.lastInvoice = next.lastInvoice;
    this.lastCreditNote = next.lastCreditNote ?? this.lastCreditNote;
    this.lastDebitNote = next.lastDebitNote ?? this.lastDebitNote;
    if (next.thenSilent) this.answersStatus = false;
    this.serial = next.serial ?? this.serial;
    return JSON.stringify({ success: false, invoice_number: null, message: PRINTER_SILENT });
  };
}

export const modelSale = (clientUuid: string, terminalId: string): EmissionRequest => ({
  clientUuid,
  lines: [{ name: 'Vitamina C 500', unitPrice: 10, quantity: 1, vatRate: 0.16 }],
  exchangeRateUsdBs: 36.5,
  customer: { doc: 'V-12345678', name: 'José Pérez' },
  documentNumber: '00000123',
  terminalCode: 'CAJA-01',
  terminalId,
  payments: [{ method: 'EFECTIVO_BS', amountBs: 365 }],
});
