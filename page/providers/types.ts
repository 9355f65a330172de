// The card-payment provider's contract: what the page asks a provider module for and the
// one normalised answer every operation resolves to. No operation throws.
import type { ProviderMenuGroup } from './menu-types';

export type CardType = 'debito' | 'credito';
export type AccountType = 'corriente' | 'ahorro' | 'especial';
export type Acquirer = 'platco' | 'consorcio';

export type TerminalOutcome = 'approved' | 'rejected' | 'cancelled' | 'timeout' | 'terminal_error' | 'bad_request' | 'unknown';

/** Read from a close or report voucher; each figure null when the voucher does not carry it. */
export interface BatchTotals {
  terminal: string | null;
  batch: string | null;
  creditBs: number | null;
  creditCount: number | null;
  debitBs: number | null;
  debitCount: number | null;
  totalBs: number | null;
  verifierCode: string | null;
}

export interface TerminalResult {
  approved: boolean;
  outcome: TerminalOutcome;
  /** For the cashier, in Spanish. */
  message: string;
  detail?: string | null;
  code?: string | null;
  reference?: string | null;
  authCode?: string | null;
  cardLast4?: string | null;
  cardBrand?: string | null;
  batch?: string | null;
  voucher?: string | null;
  cardBank?: string | null;
  acquirerBank?: string | null;
  txType?: string | null;
  batchTotals?: BatchTotals | null;
  /** The agent's answer as received, or a record describing the failure. */
  raw?: unknown;
}

export interface SaleRequest {
  amountBs: number;
  cardType: CardType;
  /** The cardholder's identity document; only its digits are sent. */
  customerDoc: string;
  accountType?: AccountType;
  invoiceNumber: string | number;
  at?: Date;
}

export interface VoidRequest {
  cardType: CardType;
  /** The operation number of the charge to void. */
  reference: string;
  amountBs: number;
}

export interface TerminalCheck {
  connected: boolean;
  message: string;
  raw: unknown;
}

export interface ProviderBrand {
  logoUrl: string;
  name: string;
}

/** One provider module's default export; `menu` gives its administration tree. */
export interface CardPaymentProvider {
  key: string;
  brand: ProviderBrand;
  checkTerminal(): Promise<TerminalCheck>;
  sale(request: SaleRequest): Promise<TerminalResult>;
  voidSale?(request: VoidRequest): Promise<TerminalResult>;
  closeBatch?(acquirer: Acquirer, forced?: boolean): Promise<TerminalResult>;
  batchReport?(acquirer: Acquirer): Promise<TerminalResult>;
  reprint?(): Promise<TerminalResult>;
  menu?(): ProviderMenuGroup[];
}

/** The local setting "pos_servicios_de_pago", read with its defaults. */
export interface PaymentServicesConfig {
  datos: Record<string, unknown>;
  proveedor: { clave: string; nombre: string } | null;
  servicios: string[];
  vuelto: { pidePin: boolean };
}

export type PaymentService = 'pinpad' | 'validar_pago_movil' | 'validar_transferencia' | 'vuelto_pago_movil';

export type BrandMarkSize = 'small' | 'medium' | 'large';
