// The non-fiscal copy a credit-sale customer keeps, printed on the fiscal printer as a
// 40-column non-fiscal document; a failed print is tried twice more before giving up.
import { hkaConfig, type SidecarConfigResult } from '../platform/fiscal';
import type { FiscalCommandList } from './commands';
import { printableAscii } from './fields';
import { failureText, runFiscalCommand } from './queue';

export interface NonFiscalCopyRequest {
  customerName: string | null;
  customerDoc: string | null;
  invoiceNumber: string | null;
  provisional: string | null;
  items?: readonly { name: string; quantity: number; subtotalUsd: number }[];
  debtUsd: number;
}

const COLUMNS = 40;
const RULE = '-'.repeat(COLUMNS);

export const nonFiscalCopyText = (text: string): string => printableAscii(text, COLUMNS);

/** Quantity, the name cut or padded to the room left (at least one column), the dollars. */
export function creditCopyItemLine(item: { name: string; quantity: number; subtotalUsd: number }): string {
  const quantity = `${item.quantity}x`;
  const amount = `$${item.subtotalUsd.toFixed(2)}`;
  const room = Math.max(1, COLUMNS - quantity.length - amount.length - 2);
  return `${quantity} ${nonFiscalCopyText(item.name).slice(0, room).padEnd(room)} ${amount}`;
}

const present = (value: string | null | undefined): value is string => value !== null && value !== undefined && value !== '';

export function buildNonFiscalCreditCopy(request: NonFiscalCopyRequest): FiscalCommandList {
  const T = nonFiscalCopyText;
  const commands = ['800', `80!${T('COPIA - SIN DERECHO A')}`, `80!${T('CREDITO FISCAL')}`, `80!${T('VENTA A CREDITO')}`, `80@${RULE}`];
  const facts: [string, string | null][] = [
    ['CLIENTE: ', request.customerName], ['CI/RIF: ', request.customerDoc],
    ['FACTURA: ', request.invoiceNumber], ['NRO DE CONTROL: ', request.provisional],
  ];
  for (const [label, value] of facts) if (present(value)) commands.push(`80@${T(label + value)}`);
  if (request.items) {
    commands.push(`80@${RULE}`, ...request.items.map((item) => `80@${creditCopyItemLine(item)}`));
  }
  commands.push(
    `80@${RULE}`, `80*${T(`REF USD ${request.debtUsd.toFixed(2)}`)}`, `80@${RULE}`,
    `80@${T('CONSERVE ESTE COMPROBANTE')}`, `80@${T('NO TIENE VALOR FISCAL')}`, '810',
  );
  return commands;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits before each send: the printer is still finishing the invoice it just closed. */
const WAITS_MS = [2_500, 3_000, 4_000];

async function sendCopy(port: string, commands: FiscalCommandList): Promise<SidecarConfigResult> {
  try {
    return await runFiscalCommand(() => hkaConfig(port, commands));
  } catch (reason) {
    return { ok: false, sent: 0, error: 1, message: failureText(reason, 'Error de impresión') };
  }
}

/** At most three sends; answers the last result. */
export async function printNonFiscalCopy(port: string, request: NonFiscalCopyRequest): Promise<SidecarConfigResult> {
  const commands = buildNonFiscalCreditCopy(request);
  let result: SidecarConfigResult = { ok: false, sent: 0, error: 1, message: 'Error de impresión' };
  for (const wait of WAITS_MS) {
    await sleep(wait);
    result = await sendCopy(port, commands);
    if (result.ok) break;
  }
  return result;
}
