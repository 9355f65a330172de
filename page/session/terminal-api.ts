// The till's small terminal API: pairing, its own record, counters and devices.
// (Contract stub: the pairing work fills it in.)
export interface TerminalRecord {
  id: string;
  code: string;
  name?: string | null;
  branchId: string;
  isActive: boolean;
  series?: number | null;
  invoiceSeries?: string | null;
  igtfFiscalMedium?: boolean | null;
  sucursal?: { id: string; isWithholdingAgent: boolean; [key: string]: unknown } | null;
}

export interface PairingAnswer {
  apiKey: string;
  terminalId: string;
  branchId: string;
  terminalCode: string;
  series?: number | null;
  invoiceSeries?: string | null;
}

export interface UltimasFacturasTermicas {
  ultimaFactura?: number | null;
  ultimaNotaDeCredito?: number | null;
  ultimaNotaDeDebito?: number | null;
}

const notYet = (): never => {
  throw new Error('terminal-api: not built yet');
};

export async function redeemPairingCode(_code: string): Promise<PairingAnswer> {
  return notYet();
}
export async function fetchMyTerminal(): Promise<TerminalRecord> {
  return notYet();
}
export async function setFiscalIgtf(_enabled: boolean): Promise<unknown> {
  return notYet();
}
export async function reportarEquipo(_info: Record<string, unknown>): Promise<void> {
  return notYet();
}
export async function fetchLastProvisional(): Promise<{ lastNumber: number }> {
  return notYet();
}
export async function fetchUltimasFacturasTermicas(): Promise<UltimasFacturasTermicas> {
  return notYet();
}
export async function bindFiscalPrinter(_serial: string): Promise<unknown> {
  return notYet();
}
