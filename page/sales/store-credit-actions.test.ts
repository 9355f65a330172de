// The store-credit slip as the receipt printer gets it: with a voucher code, and without one
// (the credit on the customer's record, the return's reference printed instead).
import { expect, test } from 'vitest';
import { storeCreditSlip } from './store-credit-actions';

const voucher = { amountUsd: 12.5, rate: 40, issuedAt: '2026-12-10T15:30:00.000Z', customerName: 'María Rojas', customerDocument: 'V-12345678' };

test('with a code: "CREDITO A FAVOR", the balance in dollars and bolivars, the code and how to use it', () => {
  const slip = storeCreditSlip([{ ...voucher, code: null }, { ...voucher, amountUsd: 2.5, code: 'VC-7K2M' }], 'D-001');
  expect(slip).toMatchObject({
    title: 'CREDITO A FAVOR', subtitle: 'Saldo disponible para su proxima compra.',
    highlight: { label: 'Saldo a favor', value: '$15,00', sub: 'Bs. 600,00' },
    code: { label: 'Codigo del vale', value: 'VC-7K2M' },
    notes: ['Este comprobante no es una factura.', 'Presente este codigo para usar su saldo.'],
  });
  expect(slip.rows.map((r) => r.label)).toEqual(['Cliente', 'Documento', 'Emitido', 'Tasa']);
});

test('without a code: the reference, the claim by document, no rate row without a rate', () => {
  const slip = storeCreditSlip([{ ...voucher, code: null, rate: null, customerName: null, customerDocument: null }], 'D-001');
  expect(slip.rows.map((r) => [r.label, r.value])).toEqual([['Cliente', 'Cliente'], ['Emitido', expect.any(String)], ['Referencia', 'D-001']]);
  expect(slip.code).toBeNull();
  expect(slip.notes).toEqual(['Este comprobante no es una factura.', 'El saldo queda asociado a su documento: reclamelo con su cedula.']);
});
