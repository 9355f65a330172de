// @vitest-environment jsdom
// The typed voucher of a manual card payment and the batch number remembered per terminal.
import { beforeEach, expect, test } from 'vitest';
import { batchVoucherSummary, forgetBatch, rememberBatch, rememberedBatch, validateBatchVoucher } from './batch-voucher';

beforeEach(() => localStorage.clear());

test.each([
  { typed: { lote: '', referencia: '1234', ultimos4: '' }, field: 'lote', message: 'Falta el «Lote» del voucher del punto.' },
  { typed: { lote: '12345678901', referencia: '1234', ultimos4: '' }, field: 'lote', message: 'El «Lote» lleva sólo dígitos, hasta 10.' },
  { typed: { lote: '7', referencia: ' ', ultimos4: '' }, field: 'referencia', message: 'Falta la «Referencia» del voucher del punto.' },
  { typed: { lote: '7', referencia: '123', ultimos4: '' }, field: 'referencia', message: 'La «Referencia» lleva sólo dígitos, de 4 a 12.' },
  { typed: { lote: '7', referencia: '1234', ultimos4: '12' }, field: 'ultimos4', message: 'Los «Últimos 4 de la tarjeta» son 4 dígitos; si no los tiene, déjelo en blanco.' },
])('voucher refused at $field: $message', ({ typed, field, message }) => {
  expect(validateBatchVoucher(typed)).toEqual({ ok: false, field, message });
});

test('a good voucher reads back as the payment details', () => {
  const check = validateBatchVoucher({ lote: ' 7 ', referencia: '001234', ultimos4: '' });
  expect(check).toEqual({ ok: true, voucher: { lote: '7', referencia: '001234', ultimos4: null } });
  if (check.ok) expect(batchVoucherSummary(check.voucher, 'Bs. 10,00', 'Punto 1')).toBe('Bs. 10,00 | Lote: 7 | Ref: 001234 | Punto 1');
});

test('a remembered batch holds for its till shift only, and unreadable storage counts as empty', () => {
  rememberBatch('PV1', '88', 'turno-1');
  expect(rememberedBatch('PV1', 'turno-1')).toBe('88');
  expect(rememberedBatch('PV1', 'turno-2')).toBe('');
  expect(rememberedBatch('PV2', 'turno-1')).toBe('');
  forgetBatch('PV1');
  expect(rememberedBatch('PV1', 'turno-1')).toBe('');
  localStorage.setItem('velto.lote-del-punto', '[1,2]');
  expect(rememberedBatch('PV1')).toBe('');
});
