// Credit, store credit and dispensed quantities still in the upload queues, over real
// SQLite: only this customer's queued rows count; unreadable payloads count as nothing.
import { describe, expect, test } from 'vitest';
import { execute } from './db';
import { useLocalDb } from './testing/use-local-db';
import {
  sumUnsyncedCreditUsd, sumUnsyncedReceivablePaymentsUsd, sumUnsyncedStoreCreditIssuedUsd, sumUnsyncedStoreCreditUsd,
  unsyncedPrescriptionDispenses,
} from './unsynced-figures';

useLocalDb();

let n = 0;
async function queuedTicket(payload: unknown, { customer = 'c', type = 'sale', status = 'pending' } = {}) {
  await execute(`INSERT INTO pending_tickets (client_uuid, cash_session_id, terminal_id, branch_id, customer_id, exchange_rate_usd_bs,
      payload_json, type, sync_status) VALUES (?, 's', 't', 'b', ?, 40, ?, ?, ?)`,
  [`t${++n}`, customer, typeof payload === 'string' ? payload : JSON.stringify(payload), type, status]);
}
async function queuedReceivable(payload: unknown, status = 'pending') {
  await execute(`INSERT INTO pending_cash_ops (client_uuid, op_type, terminal_id, branch_id, payload_json, local_session_id, sync_status)
    VALUES (?, 'receivable_payment', 't', 'b', ?, 's', ?)`, [`o${++n}`, typeof payload === 'string' ? payload : JSON.stringify(payload), status]);
}
const pay = (paymentMethod: string, amountUsd: unknown) => ({ paymentMethod, amountUsd });

describe('figures not yet uploaded', () => {
  test('credit and store credit spent by the customer', async () => {
    await queuedTicket({ payments: [pay('CREDITO', 10.12345), pay('EFECTIVO_USD', 5), pay('CREDITO_FAVOR', 2)] });
    await queuedTicket({ payments: [pay('CREDITO', 4), pay('CREDITO', '9'), 'CREDITO'] }, { status: 'failed' });
    await queuedTicket({ payments: [pay('CREDITO', 100)] }, { status: 'synced' });
    await queuedTicket({ payments: [pay('CREDITO', 100)] }, { customer: 'other' });
    await queuedTicket({ refunds: [pay('CREDITO', 100)] }, { type: 'return' });
    await queuedTicket('{"payments": [');
    await queuedReceivable({ customerId: 'c', paymentMethod: 'CREDITO_FAVOR', amountUsd: 3 });
    await queuedReceivable({ customerId: 'c', paymentMethod: 'EFECTIVO_USD', amountUsd: 20 });
    await queuedReceivable({ customerId: 'other', paymentMethod: 'CREDITO_FAVOR', amountUsd: 50 });
    await queuedReceivable({ customerId: 'c', paymentMethod: 'CREDITO_FAVOR', amountUsd: 70 }, 'synced');
    await queuedReceivable('no es json c');
    expect(await sumUnsyncedCreditUsd('c')).toBe(14.1235);
    expect(await sumUnsyncedStoreCreditUsd('c')).toBe(5);
    expect(await sumUnsyncedReceivablePaymentsUsd('c')).toBe(23);
    expect(await sumUnsyncedCreditUsd('nobody')).toBe(0);
  });

  test.each([
    // change in dollars 100 / 40 = 2.5; 1 handed, 1.5 kept as store credit
    { payload: { changeRestMethod: 'CREDITO_FAVOR', changeBs: 100, exchangeRateUsdBs: 40, changeUsdGiven: 1 }, issued: 1.5 },
    { payload: { changeRestMethod: 'CREDITO_FAVOR', changeBs: 100, exchangeRateUsdBs: 40 }, issued: 2.5 },
    { payload: { changeRestMethod: 'CREDITO_FAVOR', changeBs: 100, exchangeRateUsdBs: 40, changeUsdGiven: -3 }, issued: 2.5 },
    { payload: { changeRestMethod: 'CREDITO_FAVOR', changeBs: 100, exchangeRateUsdBs: 40, changeUsdGiven: 9 }, issued: 0 },
    // 10 / 3 = 3.3333 less 1 = 2.3333, kept in cents
    { payload: { changeRestMethod: 'CREDITO_FAVOR', changeBs: 10, exchangeRateUsdBs: 3, changeUsdGiven: 1 }, issued: 2.33 },
    { payload: { changeRestMethod: 'EFECTIVO_BS', changeBs: 100, exchangeRateUsdBs: 40 }, issued: 0 },
    { payload: { changeRestMethod: 'CREDITO_FAVOR', changeBs: 100, exchangeRateUsdBs: 0 }, issued: 0 },
    { payload: { changeRestMethod: 'CREDITO_FAVOR', changeBs: 'mucho', exchangeRateUsdBs: 40 }, issued: 0 },
  ])('store credit kept from the change: $issued', async ({ payload, issued }) => {
    await queuedTicket(payload);
    expect(await sumUnsyncedStoreCreditIssuedUsd('c')).toBe(issued);
  });

  test('store credit issued adds refunds of queued returns, as absolute amounts', async () => {
    await queuedTicket({ refunds: [pay('CREDITO_FAVOR', -4.25), pay('EFECTIVO_USD', -10)] }, { type: 'return' });
    await queuedTicket({ refunds: [pay('CREDITO_FAVOR', 1)] }, { type: 'return', status: 'syncing' });
    await queuedTicket({ refunds: [pay('CREDITO_FAVOR', 99)] }, { type: 'return', status: 'synced' });
    await queuedTicket({ changeRestMethod: 'CREDITO_FAVOR', changeBs: 100, exchangeRateUsdBs: 40 });
    expect(await sumUnsyncedStoreCreditIssuedUsd('c')).toBe(7.75);
  });

  test('dispensed quantities per prescription item across queued sales', async () => {
    await queuedTicket({ items: [{ prescriptionItemId: 'i1', quantity: 1.5 }, { prescriptionItemId: 'i2', quantity: 1 }, { productId: 'p', quantity: 4 }] });
    await queuedTicket({ items: [{ prescriptionItemId: 'i1', quantity: 0.5 }, { prescriptionItemId: 'i2', quantity: 0 }, { prescriptionItemId: '', quantity: 2 }] },
      { customer: 'other' });
    await queuedTicket({ items: [{ prescriptionItemId: 'i1', quantity: 7 }] }, { status: 'synced' });
    await queuedTicket({ items: [{ prescriptionItemId: 'i1', quantity: 7 }] }, { type: 'return' });
    await queuedTicket('{"items":');
    expect(await unsyncedPrescriptionDispenses()).toEqual(new Map([['i1', 2], ['i2', 1]]));
  });
});
