// Running one action of the provider menu: a test charge journalled as "MENU_PUNTO_VENTA",
// the journal's last charges, a batch reading or close, or the action's own operation.
// Answers the result to show and the toasts to raise; no React here.
import { listOpenBatchGroups, listRecentTerminalCharges, type TerminalChargeRow } from '../../local-db/card-journal';
import { parseSqliteUtc } from '../../local-db/sqlite-time';
import type { MenuContext, MenuResult, MenuValues, ProviderMenuAction } from '../../providers/menu-types';
import { findProvider } from '../../providers/registry';
import type { AccountType } from '../../providers/types';
import { closeTerminalBatch, readBatchTotals } from '../card-batch';
import { chargeWithTerminal, type FindProvider } from '../card-charge';
import { invoiceNumberFromClock, readMenuAmount } from './menu-fields';

export const MENU_METHOD_CODE = 'MENU_PUNTO_VENTA';

export const MENU_CHARGE_WARNING =
  'Cobrado desde el menú, sin factura que lo respalde. Queda en «Cobros con tarjeta sin respaldo», que la caja muestra al iniciar, para que lo anule cuando termine la prueba.';
export const NO_TRANSACTIONS = 'Todavia no hay transacciones registradas en este equipo.';
export const NOT_AVAILABLE = 'Esta opción todavía no está disponible en este equipo.';

export interface MenuNotice {
  severity: 'info' | 'warning' | 'error';
  text: string;
  durationMs: number;
}

export interface MenuRun {
  result: MenuResult | null;
  notices: MenuNotice[];
}

const ACCOUNTS: Readonly<Record<string, AccountType>> = { '1': 'corriente', '2': 'ahorro', '3': 'especial' };

const errorNotice = (text: string): MenuNotice => ({ severity: 'error', text, durationMs: 10_000 });

const logged = <T>(what: string, fallback: T) => (error: unknown): T => {
  console.warn('[menu-punto]', `no se pudo leer ${what}:`, error instanceof Error ? error.message : error);
  return fallback;
};

const shownTime = (text: string): string => parseSqliteUtc(text)?.toLocaleString('es-VE') ?? text;

/** The journal's last charges as one text: a line of figures, then the voucher, per charge. */
export function lastChargesVoucher(rows: readonly TerminalChargeRow[]): string {
  return rows
    .map((r) => {
      const line = [shownTime(r.created_at), `Bs ${r.amount_bs.toFixed(2)}`, r.status, ...(r.reference ? [`N ${r.reference}`] : []), ...(r.card_last4 ? [`***${r.card_last4}`] : [])].join('  -  ');
      return `${line}\n${r.voucher?.trim() ? r.voucher : '(sin comprobante guardado)'}`;
    })
    .join(`\n${'-'.repeat(38)}\n`);
}

async function lastCharges(): Promise<MenuRun> {
  const rows = await listRecentTerminalCharges(3).catch(logged('las últimas transacciones', [] as TerminalChargeRow[]));
  if (rows.length === 0) return { result: null, notices: [{ severity: 'info', text: NO_TRANSACTIONS, durationMs: 8_000 }] };
  return {
    result: { approved: true, message: `Ultimas ${rows.length} operaciones, del diario del POS.`, outcome: 'approved', raw: null, voucher: lastChargesVoucher(rows) },
    notices: [],
  };
}

async function testCharge(provider: string, values: MenuValues, find: FindProvider): Promise<MenuRun> {
  const amount = readMenuAmount(values.monto);
  const { result } = await chargeWithTerminal({
    provider,
    amountBs: Number.isFinite(amount) ? amount : 0,
    cardType: values.tarjeta === '2' ? 'credito' : 'debito',
    accountType: ACCOUNTS[values.cuenta ?? ''] ?? 'corriente',
    customerDoc: (values.cedula ?? '').trim(),
    invoiceNumber: invoiceNumberFromClock(),
    methodCode: MENU_METHOD_CODE,
  }, find);
  const notice: MenuNotice = result.approved
    ? { severity: 'warning', text: MENU_CHARGE_WARNING, durationMs: 14_000 }
    : errorNotice(result.message);
  return { result: { ...result, raw: result.raw ?? null }, notices: [notice] };
}

async function batchOperation(provider: string, op: NonNullable<ProviderMenuAction['batchOp']>, find: FindProvider): Promise<MenuRun> {
  const groups = await listOpenBatchGroups().catch(logged('los lotes abiertos', []));
  const system = groups.filter((g) => g.provider.toLowerCase() === provider.toLowerCase());
  const context = { provider, acquirer: op.acquirer, methodCode: null, system };
  const result = op.as === 'close' ? await closeTerminalBatch({ ...context, forced: op.forced ?? false }, find) : await readBatchTotals(context, find);
  return { result: { ...result, raw: result.raw ?? null }, notices: result.approved ? [] : [errorNotice(result.message)] };
}

async function ownOperation(action: ProviderMenuAction, values: MenuValues, context: MenuContext): Promise<MenuRun> {
  const result = action.run ? await action.run(values, context) : null;
  if (!result) return { result: null, notices: [{ severity: 'info', text: action.hint ?? NOT_AVAILABLE, durationMs: 8_000 }] };
  return { result, notices: result.approved ? [] : [errorNotice(result.message)] };
}

/** Runs the action with the values typed. Nothing here catches an action's own rejection: the dialog shows it. */
export function runMenuAction(
  action: ProviderMenuAction,
  values: MenuValues,
  context: MenuContext & { provider: string },
  find: FindProvider = findProvider,
): Promise<MenuRun> {
  if (action.kind === 'sale') return testCharge(context.provider, values, find);
  if (action.kind === 'lastTx') return lastCharges();
  if (action.batchOp) return batchOperation(context.provider, action.batchOp, find);
  return ownOperation(action, values, { cajeroId: context.cajeroId, autorizacion: context.autorizacion ?? null });
}
