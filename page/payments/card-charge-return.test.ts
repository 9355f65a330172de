// The rules for giving a charge back to the card in a return, and the sale's charges read
// from the real schema.
import { describe, expect, test } from 'vitest';
import { beginTerminalCharge, recordTerminalBatch, resolveTerminalCharge } from '../local-db/card-journal';
import { useLocalDb } from '../local-db/testing/use-local-db';
import {
  NO_OPERATION_NUMBER, NO_RATE_FOR_VOID, VOID_TOO_MUCH, anyChargeNotVoidable, canVoidCharge, chargeUsdValue, saleTerminalCharges,
  type SaleTerminalCharge,
} from './card-charge-return';

const charge = (over: Partial<SaleTerminalCharge> = {}): SaleTerminalCharge => ({
  id: 'c-1', provider: 'sitef', amountBs: 1000, cardType: 'debito', reference: '000123', batch: '12', batchClosed: false,
  cardBrand: 'VISA', cardLast4: '4321', methodCode: 'TDD', ...over,
});

describe('canVoidCharge', () => {
  test.each([
    { name: 'Bs 1,000.00 at 50 with 19.99 pending', over: {}, pending: 19.99, rate: 50, verdict: { ok: true } },
    { name: 'the same with 19.98 pending', over: {}, pending: 19.98, rate: 50, verdict: { ok: false, reason: VOID_TOO_MUCH } },
    { name: 'no reference', over: { reference: null }, pending: 100, rate: 50, verdict: { ok: false, reason: NO_OPERATION_NUMBER } },
    {
      name: 'batch 12 closed', over: { batchClosed: true }, pending: 100, rate: 50,
      verdict: { ok: false, reason: 'El lote 12 ya se cerró: el equipo no puede anularlo. La devolución del dinero se gestiona con el banco.' },
    },
    {
      name: 'a closed batch without a number', over: { batchClosed: true, batch: null }, pending: 100, rate: 50,
      verdict: { ok: false, reason: 'El lote ya se cerró: el equipo no puede anularlo. La devolución del dinero se gestiona con el banco.' },
    },
    { name: 'no reference and batch closed: the first rule', over: { reference: null, batchClosed: true }, pending: 100, rate: 50, verdict: { ok: false, reason: NO_OPERATION_NUMBER } },
    { name: 'no rate', over: {}, pending: 100, rate: 0, verdict: { ok: false, reason: NO_RATE_FOR_VOID } },
  ])('$name', ({ over, pending, rate, verdict }) => expect(canVoidCharge(charge(over), pending, rate)).toEqual(verdict));

  test('anyChargeNotVoidable: one refused charge is enough', () => {
    expect(anyChargeNotVoidable([charge(), charge({ id: 'c-2', amountBs: 500 })], 30, 50)).toBe(false);
    expect(anyChargeNotVoidable([charge(), charge({ id: 'c-2', reference: null })], 30, 50)).toBe(true);
    expect(anyChargeNotVoidable([], 0, 0)).toBe(false);
  });
});

test.each([
  { amountBs: 1000, rate: 50, usd: 20 },
  { amountBs: 100, rate: 36.5, usd: 2.74 },
  { amountBs: 100, rate: 0, usd: 0 },
  { amountBs: 100, rate: -1, usd: 0 },
])('chargeUsdValue($amountBs, $rate) = $usd', ({ amountBs, rate, usd }) => expect(chargeUsdValue({ amountBs }, rate)).toBe(usd));

describe('saleTerminalCharges', () => {
  useLocalDb();

  test('the sale\'s charges with the card the terminal read and whether their batch is closed', async () => {
    await beginTerminalCharge({ id: 'a', clientUuid: null, provisionalNumber: '0042', provider: 'sitef', methodCode: 'TDD', cardType: 'debito', amountBs: 100 });
    await resolveTerminalCharge({ id: 'a', status: 'settled', reference: '1', batch: '11', txType: 'CREDITO', cardLast4: '4321', cardBrand: 'VISA' });
    await beginTerminalCharge({ id: 'b', clientUuid: null, provisionalNumber: '0042', provider: 'sitef', methodCode: 'TDC', cardType: 'credito', amountBs: 50 });
    await resolveTerminalCharge({ id: 'b', status: 'settled', reference: '2', batch: '12' });
    await recordTerminalBatch({
      id: 'l11', kind: 'close', provider: 'sitef', acquirer: 'platco', methodCode: null, ok: true, outcome: 'approved', message: null,
      terminal: null, batch: '11', creditBs: null, debitBs: null, totalBs: null, creditCount: null, debitCount: null, verifierCode: null,
      systemTotalBs: null, systemCount: null, voucher: null, raw: null,
    });
    expect(await saleTerminalCharges(null, '0042')).toEqual([
      { id: 'a', provider: 'sitef', amountBs: 100, cardType: 'credito', reference: '1', batch: '11', batchClosed: true, cardBrand: 'VISA', cardLast4: '4321', methodCode: 'TDD', status: 'settled', awaitingReturn: false },
      { id: 'b', provider: 'sitef', amountBs: 50, cardType: 'credito', reference: '2', batch: '12', batchClosed: false, cardBrand: null, cardLast4: null, methodCode: 'TDC', status: 'settled', awaitingReturn: false },
    ]);
  });
});
