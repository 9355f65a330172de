// The rows each drawer event writes, which bill leaves, and the serials a movement needs.
import { describe, expect, test } from 'vitest';
import {
  billsFromCounts,
  billsFromPayout,
  billsFromSale,
  missingSerials,
  missingSerialsMessage,
  pickDrawerBills,
  withTypedSerials,
  type DrawerBill,
} from './bill-rows';

const drawer: DrawerBill[] = [
  { id: 'a', denomination: 20, serial: 'A1' },
  { id: 'b', denomination: 20, serial: 'B2' },
  { id: 'c', denomination: 20, serial: null },
  { id: 'd', denomination: 5, serial: 'D4' },
];

describe('pickDrawerBills', () => {
  test('two $20 with one chosen by the cashier: one "cajero", one "sistema" in drawer order', () => {
    expect(pickDrawerBills([20, 20], drawer, ['b'])).toEqual([
      { denomination: 20, elegidoPor: 'cajero', fromBillId: 'b', serial: 'B2' },
      { denomination: 20, elegidoPor: 'sistema', fromBillId: 'a', serial: 'A1' },
    ]);
  });

  test('an empty drawer gives "sistema" entries, and rows, without bill', () => {
    const picked = pickDrawerBills([20, 20], [], ['b']);
    expect(picked).toEqual([
      { denomination: 20, elegidoPor: 'sistema', fromBillId: null, serial: null },
      { denomination: 20, elegidoPor: 'sistema', fromBillId: null, serial: null },
    ]);
    expect(billsFromPayout(picked, { cashSessionId: 's1', currency: 'USD' }, 'movement').map((r) => [r.direction, r.reason, r.chosenBy, r.fromBillId])).toEqual([
      ['out', 'movement', 'sistema', null],
      ['out', 'movement', 'sistema', null],
    ]);
  });

  test('no bill is handed out twice, and a chosen bill of another value is not used', () => {
    const picked = pickDrawerBills([20, 20, 20, 20, 5], drawer, ['d']);
    expect(picked.map((p) => p.fromBillId)).toEqual(['a', 'b', 'c', null, 'd']);
    expect(picked[4]?.elegidoPor).toBe('cajero');
  });
});

describe('rows', () => {
  test('counted bills take their serials in order, trimmed; extra fields set the reason', () => {
    const rows = billsFromCounts('USD', { 20: '2', 5: '1' }, 's1', { reason: 'movement', notes: 'Carga', terminalId: 't1' }, { 20: [' X1 ', ''] });
    expect(rows.map((r) => [r.denomination, r.serial, r.reason, r.direction, r.notes, r.terminalId])).toEqual([
      [20, 'X1', 'movement', 'in', 'Carga', 't1'],
      [20, null, 'movement', 'in', 'Carga', 't1'],
      [5, null, 'movement', 'in', 'Carga', 't1'],
    ]);
    expect(billsFromCounts('EUR', { 50: '1' }, 's1')[0]).toMatchObject({ reason: 'opening', currency: 'EUR', direction: 'in' });
  });

  test('a sale takes one "in" row per bill above 0; a payout one "out" row naming the drawer bill', () => {
    const context = { cashSessionId: 's1', clientUuid: 'v1', currency: 'USD', customerDoc: 'V1', customerName: 'Ana', provisionalNumber: 'P-1' };
    expect(billsFromSale([{ denomination: 20, serial: ' S ' }, { denomination: 0 }], context)).toEqual([
      { ...context, terminalId: null, denomination: 20, serial: 'S', direction: 'in', reason: 'sale' },
    ]);
    const out = billsFromPayout([{ denomination: 20, fromBillId: 'a', serial: 'A1', elegidoPor: 'cajero' }, { denomination: 5, fromBillId: null, serial: null }], context, 'change');
    expect(out.map((r) => [r.direction, r.reason, r.chosenBy, r.fromBillId, r.serial, r.clientUuid])).toEqual([
      ['out', 'change', 'cajero', 'a', 'A1', 'v1'],
      ['out', 'change', 'sistema', null, null, 'v1'],
    ]);
  });
});

describe('missing serials', () => {
  test('a bolivar movement needs none', () => expect(missingSerials({ tipo: 'bolivares' })).toEqual([]));

  test('a deposit names every counted bill without serial by value and position', () => {
    const missing = missingSerials({ tipo: 'carga', currency: 'USD', counts: { 20: '3', 5: '4' }, serials: { 20: ['A', '', 'C'], 5: ['x'] } });
    expect(missing.map((m) => `${m.denomination}#${m.position}`)).toEqual(['20#2', '5#2', '5#3', '5#4']);
  });

  test('a payout asks the serial of the bills leaving without one; typed ones fill them by key', () => {
    const salen = pickDrawerBills([20, 20, 20, 20], drawer, []);
    const before = missingSerials({ tipo: 'retiro', salen, escritos: {} });
    expect(before).toEqual([
      { key: 'c', denomination: 20, position: 1 },
      { key: 'sin-registro-3', denomination: 20, position: 2 },
    ]);
    const escritos = { c: ' C3 ' };
    expect(missingSerials({ tipo: 'retiro', salen, escritos })).toEqual([before[1]]);
    expect(withTypedSerials(salen, escritos).map((b) => b.serial)).toEqual(['A1', 'B2', 'C3', null]);
  });

  test.each([
    { n: 0, text: null },
    { n: 1, text: 'Falta el serial del billete $20 n.º 1.' },
    { n: 5, text: 'Faltan 5 seriales: $20 n.º 1, $20 n.º 2, $20 n.º 3, $20 n.º 4, $20 n.º 5.' },
    { n: 7, text: 'Faltan 7 seriales: $20 n.º 1, $20 n.º 2, $20 n.º 3, $20 n.º 4, $20 n.º 5 y 2 más.' },
  ])('$n bills without serial: $text', ({ n, text }) => {
    const missing = missingSerials({ tipo: 'carga', currency: 'USD', counts: { 20: String(n) }, serials: {} });
    expect(missingSerialsMessage(missing)).toBe(text);
  });
});
