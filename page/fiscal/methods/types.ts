// The shapes shared by the document methods, checkout and recovery: what a sale asks
// to print, what a method answers, and what the emission journal decides. No logic here.
import type { FiscalCommandList } from '../commands';
import type { FiscalTurn } from '../queue';

export interface EmissionLine {
  name: string;
  shortName?: string | null;
  /** Dollars, VAT included. */
  unitPrice: number;
  /** Fraction 0..1. */
  discount?: number | null;
  discountLabel?: string | null;
  quantity: number;
  /** Fraction. */
  vatRate: number;
}

export interface EmissionPayment {
  method: string;
  amountUsd?: number | null;
  amountBs?: number | null;
  kind?: string | null;
  currency?: string | null;
  isFx?: boolean | null;
  fiscalMedium?: number | null;
}

/** A supervisor's authorisation to print an original again. */
export interface ReprintAuthorisation {
  como: 'original';
  autorizadoPor: string;
  autorizadoEl: string;
  cajeroId: string | null;
}

/** Built by checkout; stored whole as the attempt's snapshot. */
export interface EmissionRequest {
  clientUuid: string;
  lines: EmissionLine[];
  exchangeRateUsdBs: number;
  tasaDePreciosUsdBs?: number | null;
  customer: { doc: string; name: string; email?: string | null; address?: string | null };
  fxPaidUsd?: number | null;
  bsPaidUsd?: number | null;
  igtfBs?: number | null;
  igtfBaseBs?: number | null;
  igtfRate?: number | null;
  /** The sale's provisional number. */
  documentNumber?: string | null;
  terminalCode?: string | null;
  terminalId?: string | null;
  payments: EmissionPayment[];
  reimpresion?: ReprintAuthorisation | null;
}

export interface MethodEmitResult {
  success: boolean;
  documentNumber: string | null;
  message: string;
  /** The command list sent, kept for a retry. */
  retryCommands?: FiscalCommandList;
  port?: string | null;
}

export type CounterKind = 'invoice' | 'credit_note' | 'debit_note';

/** The printer's last number of the kind, read before printing. */
export interface CounterProbe {
  kind: CounterKind;
  machineSerial: string | null;
  port: string | null;
  value: number;
}

export type EmissionVerdict =
  | { state: 'printed'; documentNumber: string }
  | { state: 'not_printed' }
  | { state: 'unknown'; reason: string };

export interface EmittedDocument {
  methodKey: string;
  documentType: string;
  documentNumber?: string;
  emittedAt: string;
  status: 'emitted';
  controlNumber?: string;
  rawResponse?: unknown;
}

export interface EmissionFailure {
  label: string;
  message: string;
  methodKey: string;
  incierto?: true;
}

export interface EmissionOutcome {
  emittedDocuments: EmittedDocument[];
  primaryDocumentNumber: string | null;
  primaryMethodKey: string | null;
  primaryPort: string | null;
  failures: EmissionFailure[];
}

export type MethodKey = 'hka_fiscal' | 'no_print' | 'thermal_receipt';

/**
 * One way of giving the customer a document. The optional `turn` lets a caller that holds
 * the method's printer (see `holdPrinter`) make its calls inside that hold.
 */
export interface DocumentMethod {
  key: MethodKey;
  documentType: string;
  label: string;
  documentLabel: string;
  /** Absent counts as true. */
  reportToBackend?: boolean;
  isEnabled(): Promise<boolean>;
  emit(request: EmissionRequest, turn?: FiscalTurn): Promise<MethodEmitResult>;
  /** The counter before printing, or null when it cannot be read; a throw carries the reason nothing may print. */
  probeCounter?(turn?: FiscalTurn): Promise<CounterProbe | null>;
  verifyEmitted?(probe: CounterProbe | null, clientUuid: string | null, turn?: FiscalTurn): Promise<EmissionVerdict>;
  /** Runs `task` with the method's printer kept from every other caller until it settles. */
  holdPrinter?<T>(task: (turn: FiscalTurn) => Promise<T>): Promise<T>;
  reimprimirCopia?(snapshot: unknown, documentNumber: string): Promise<MethodEmitResult>;
  reimprimirOriginal?(snapshot: unknown, documentNumber: string): Promise<MethodEmitResult>;
}
