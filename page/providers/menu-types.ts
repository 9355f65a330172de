// The provider's administration tree: groups of actions the menu dialog filters,
// asks fields for, confirms and runs. Data only; the dialog lives in the menu's folder.
import type { Autorizacion } from '../payments/bank-services';
import type { Acquirer, TerminalOutcome } from './types';

/** What the menu shows of any action's outcome; provider results and bank-service results share it. */
export interface MenuResult {
  approved: boolean;
  message: string;
  outcome: TerminalOutcome;
  raw: unknown;
  voucher?: string | null;
}

export type MenuFieldFormat = 'monto' | 'digitos' | 'telefono' | 'documento' | 'factura';

export interface MenuField {
  key: string;
  label: string;
  kind: 'amount' | 'text' | 'select' | 'date';
  formato?: MenuFieldFormat;
  hint?: string;
  initial?: () => string;
  optional?: boolean;
  /** Digit count for "digitos"; defaults 1 and 20. */
  largo?: { min: number; max: number };
  montoMinimo?: number;
  options?: { label: string; value: string }[];
  /** A date may not be after today. */
  noFutura?: boolean;
  /** Key of another date field this one may not precede. */
  despuesDe?: string;
}

export type MenuValues = Record<string, string>;

export interface MenuContext {
  cajeroId: string | null;
  /** The supervisor's authorisation, for an action that asks one. */
  autorizacion?: Autorizacion | null;
}

/** A supervisor's PIN asked before the action runs, when the till's configuration asks it. */
export interface MenuAuthorization {
  permiso: string;
  /** Completed with the amount typed: "… de Bs. 10,00". */
  motivo: string;
}

export interface ProviderMenuAction {
  key: string;
  label: string;
  hint?: string;
  danger?: boolean;
  servicio?: string;
  kind?: 'sale' | 'lastTx';
  batchOp?: { acquirer: Acquirer; as: 'report' | 'close'; forced?: boolean };
  fields?: MenuField[];
  autoriza?: MenuAuthorization;
  run?: (values: MenuValues, context: MenuContext) => Promise<MenuResult | null>;
}

export interface ProviderMenuGroup {
  title: string;
  servicios?: string[];
  /** "mostrador" when missing. */
  donde?: 'mostrador' | 'instalacion' | 'ambos';
  actions: ProviderMenuAction[];
}
