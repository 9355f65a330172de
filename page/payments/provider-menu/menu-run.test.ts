// Running menu actions over the real schema with a pin pad of the contract's shape: the
// test charge's journal row and invoice number, the last charges read back, a close refused
// while a charge is unresolved (nothing sent, nothing written), and an action's own result.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { beginTerminalCharge, resolveTerminalCharge } from '../../local-db/card-journal';
import { select } from '../../local-db/db';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import type { ProviderMenuAction } from '../../providers/menu-types';
import type { Acquirer, CardPaymentProvider, SaleRequest, TerminalResult } from '../../providers/types';
import { unresolvedChargesText } from '../card-batch';
import { usePrinterTill } from '../testing/printer-till';
import { MENU_CHARGE_WARNING, NO_TRANSACTIONS, NOT_AVAILABLE, lastChargesVoucher, runMenuAction } from './menu-run';

useLocalDb();
usePrinterTill();
afterEach(() => vi.useRealTimers());

const approved: TerminalResult = { approved: true, outcome: 'approved', message: 'Cobro aprobado.', reference: '000777', voucher: 'VOUCHER', batch: '12' };

function pinPad(answer: TerminalResult = approved) {
  const sales: SaleRequest[] = [];
  const closes: { acquirer: Acquirer; forced: boolean }[] = [];
  const provider: CardPaymentProvider = {
    key: 'sitef', brand: { logoUrl: '/logo-sitef.png', name: 'SiTef' },
    checkTerminal: async () => ({ connected: true, message: 'ok', raw: null }),
    sale: async (r) => (sales.push(r), answer),
    closeBatch: async (acquirer, forced = false) => (closes.push({ acquirer, forced }), { ...answer, voucher: null }),
  };
  return { find: () => provider, sales, closes };
}

const context = { provider: 'sitef', cajeroId: 'u-1' };
const sale: ProviderMenuAction = { key: 'venta', label: 'Venta Transacción PinPad', kind: 'sale' };
const charges = () => select<{ method_code: string; status: string; provisional_number: string; amount_bs: number; card_type: string }>(
  'SELECT method_code, status, provisional_number, amount_bs, card_type FROM terminal_charges');

describe('the test charge', () => {
  test('at 00:00:05 it sends invoice 5, journals a MENU_PUNTO_VENTA row and warns where it waits', async () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 17, 0, 0, 5), toFake: ['Date'] });
    const pad = pinPad();
    const run = await runMenuAction(sale, { monto: '10,50', cedula: ' 12345678 ', tarjeta: '2', cuenta: '2' }, context, pad.find);
    expect(pad.sales).toEqual([{ amountBs: 10.5, cardType: 'credito', customerDoc: '12345678', accountType: 'ahorro', invoiceNumber: '5' }]);
    expect(await charges()).toEqual([{ method_code: 'MENU_PUNTO_VENTA', status: 'approved', provisional_number: '5', amount_bs: 10.5, card_type: 'credito' }]);
    expect(run.result).toMatchObject({ approved: true, message: 'Cobro aprobado.' });
    expect(run.notices).toEqual([{ severity: 'warning', text: MENU_CHARGE_WARNING, durationMs: 14_000 }]);
  });

  test('refused: the message as an error toast; an unreadable account is corriente', async () => {
    const pad = pinPad({ approved: false, outcome: 'rejected', message: 'Fondos insuficientes.' });
    const run = await runMenuAction(sale, { monto: '10', cedula: '12345678', tarjeta: '1', cuenta: '9' }, context, pad.find);
    expect(pad.sales[0]).toMatchObject({ cardType: 'debito', accountType: 'corriente' });
    expect(run.notices).toEqual([{ severity: 'error', text: 'Fondos insuficientes.', durationMs: 10_000 }]);
    expect((await charges())[0]?.status).toBe('failed');
  });
});

describe('the last charges', () => {
  test('none: only the information toast', async () => {
    expect(await runMenuAction({ key: 'ultimas3', label: 'Últimas', kind: 'lastTx' }, {}, context)).toEqual({
      result: null, notices: [{ severity: 'info', text: NO_TRANSACTIONS, durationMs: 8_000 }],
    });
  });

  test('the three most recent, newest first, each with its voucher or a note', async () => {
    for (const [id, reference, voucher] of [['a', '1', 'V-A'], ['b', null, null], ['c', '3', 'V-C'], ['d', '4', null]] as const) {
      await beginTerminalCharge({ id, clientUuid: null, provisionalNumber: id, provider: 'sitef', methodCode: 'TDD', cardType: 'debito', amountBs: 10.5 });
      await resolveTerminalCharge({ id, status: 'approved', reference, voucher, cardLast4: id === 'c' ? '1234' : null });
    }
    const run = await runMenuAction({ key: 'ultimas3', label: 'Últimas', kind: 'lastTx' }, {}, context);
    expect(run.result?.message).toBe('Ultimas 3 operaciones, del diario del POS.');
    const blocks = (run.result?.voucher ?? '').split(`\n${'-'.repeat(38)}\n`);
    expect(blocks).toHaveLength(3);
    expect(blocks.map((b) => b.split('\n').slice(1).join('\n'))).toEqual(['(sin comprobante guardado)', 'V-C', '(sin comprobante guardado)']);
    expect(blocks[1]?.split('\n')[0]).toMatch(/  -  Bs 10\.50  -  approved  -  N 3  -  \*\*\*1234$/);
    expect(blocks[2]?.split('\n')[0]).toMatch(/  -  Bs 10\.50  -  approved$/);
  });

  test('the creation time is SQLite UTC shown in local time', () => {
    const row = { created_at: '2026-12-17 04:00:00', amount_bs: 1, status: 'approved', reference: null, card_last4: null, voucher: 'X' };
    const shown = new Date(Date.UTC(2026, 11, 17, 4)).toLocaleString('es-VE');
    expect(lastChargesVoucher([row as never])).toBe(`${shown}  -  Bs 1.00  -  approved\nX`);
  });
});

describe('batch operations', () => {
  const close: ProviderMenuAction = { key: 'cierre-platco', label: 'Cierre de Lote — Platco', batchOp: { acquirer: 'platco', as: 'close' } };

  test('a close from the menu is refused while a charge is unresolved: nothing sent, nothing written', async () => {
    await beginTerminalCharge({ id: 'x', clientUuid: null, provisionalNumber: '1', provider: 'sitef', methodCode: 'MENU_PUNTO_VENTA', cardType: 'debito', amountBs: 10 });
    const pad = pinPad();
    const run = await runMenuAction(close, {}, context, pad.find);
    expect(pad.closes).toEqual([]);
    expect(run.result).toMatchObject({ approved: false, message: unresolvedChargesText(1) });
    expect(run.notices).toEqual([{ severity: 'error', text: unresolvedChargesText(1), durationMs: 10_000 }]);
    expect(await select('SELECT id FROM terminal_batches')).toEqual([]);
  });

  test('with nothing unresolved the forced close reaches the provider with its flag', async () => {
    const pad = pinPad();
    const run = await runMenuAction({ ...close, batchOp: { acquirer: 'consorcio', as: 'close', forced: true } }, {}, context, pad.find);
    expect(pad.closes).toEqual([{ acquirer: 'consorcio', forced: true }]);
    expect(run).toMatchObject({ result: { approved: true }, notices: [] });
    expect(await select('SELECT kind, acquirer, method_code FROM terminal_batches')).toEqual([{ kind: 'close', acquirer: 'consorcio', method_code: null }]);
  });
});

describe('an action of its own', () => {
  test.each([
    { name: 'no result: the hint as information', hint: 'Pronto.', result: null, notices: [{ severity: 'info', text: 'Pronto.', durationMs: 8_000 }] },
    { name: 'no result and no hint', hint: undefined, result: null, notices: [{ severity: 'info', text: NOT_AVAILABLE, durationMs: 8_000 }] },
    { name: 'refused: an error toast', hint: 'x', result: { approved: false, message: 'No.', outcome: 'rejected', raw: null }, notices: [{ severity: 'error', text: 'No.', durationMs: 10_000 }] },
    { name: 'approved: no toast', hint: 'x', result: { approved: true, message: 'Sí.', outcome: 'approved', raw: null }, notices: [] },
  ] as const)('$name', async ({ hint, result, notices }) => {
    const seen: unknown[] = [];
    const action: ProviderMenuAction = { key: 'k', label: 'K', ...(hint ? { hint } : {}), run: async (values, ctx) => (seen.push([values, ctx]), result) };
    expect(await runMenuAction(action, { a: '1' }, { ...context, autorizacion: { pin: '2468', usuarioId: 's-1' } })).toEqual({ result, notices });
    expect(seen).toEqual([[{ a: '1' }, { cajeroId: 'u-1', autorizacion: { pin: '2468', usuarioId: 's-1' } }]]);
  });
});
