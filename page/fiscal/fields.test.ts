// The fields of the command language, the payment media and the small texts, as tables.
import { describe, expect, test } from 'vitest';
import { discountCommentLine } from './commands';
import {
  amountField, fixedDigits, formatDateAs, invoiceTaxFlag, mediumField, noteTaxDigit, priceField, printerDocumentId,
  printerItemName, printerText, quantityField,
} from './fields';
import { FISCAL_MEDIUM_BY_METHOD, fiscalMediumLabel, fiscalMediumOf, fiscalMediumWithLabel } from './media';

describe('number fields', () => {
  test.each([
    { value: 0, n: 4, out: '0000' },
    { value: 12.5, n: 4, out: '0013' },
    { value: -7, n: 3, out: '000' },
    { value: 123456, n: 4, out: '3456' },
    { value: Number.NaN, n: 2, out: '00' },
  ])('fixedDigits($value, $n) = $out', ({ value, n, out }) => expect(fixedDigits(value, n)).toBe(out));

  test('a unit of 116.00 Bs without its 16 % VAT, quantities and payments', () => {
    expect(priceField(100)).toBe('0000010000');
    expect(quantityField(1)).toBe('00001000');
    expect(quantityField(0.5)).toBe('00000500');
    expect(amountField(1234.56)).toBe('000000123456');
    expect(priceField(10_000_000_000)).toBe('0000000000'); // the builders stay total; emitters refuse this
  });

  test.each([
    { medium: undefined, out: '01' }, { medium: 0, out: '01' }, { medium: 7.6, out: '08' },
    { medium: -3, out: '01' }, { medium: 31, out: '24' }, { medium: 13, out: '13' },
  ])('mediumField($medium) = $out', ({ medium, out }) => expect(mediumField(medium)).toBe(out));

  test.each([
    { rate: 0.16, flag: '!', digit: '1' }, { rate: 0.31, flag: '!', digit: '1' },
    { rate: 0.08, flag: '"', digit: '2' }, { rate: 0.15, flag: '"', digit: '2' },
    { rate: 0, flag: ' ', digit: '0' }, { rate: 0.05, flag: ' ', digit: '0' },
  ])('VAT $rate: flag $flag, digit $digit', ({ rate, flag, digit }) => {
    expect(invoiceTaxFlag(rate)).toBe(flag);
    expect(noteTaxDigit(rate)).toBe(digit);
  });
});

describe('text fields', () => {
  test.each([
    { text: 'José Pérez Ñandú', max: undefined, out: 'JOSE PEREZ NANDU' },
    { text: '  café ☕ 10€ ', max: undefined, out: 'CAFE  10' },
    { text: 'abcdef', max: 3, out: 'ABC' },
    { text: 'ab   cdef', max: 4, out: 'AB' },
    { text: '☕', max: undefined, out: 'ITEM' },
    { text: null, max: undefined, out: 'ITEM' },
  ])('printerText($text, $max) = $out', ({ text, max, out }) => expect(printerText(text, max)).toBe(out));

  test.each([
    { id: 'v-12.345.678', out: 'V-12.345.678' },
    { id: ' J 12345678/9 ', out: 'J123456789' },
    { id: 'Éxito-ÑÑ_123456789012345678', out: 'EXITO-NN123456789012' },
    { id: null, out: '' },
  ])('printerDocumentId($id) = $out', ({ id, out }) => expect(printerDocumentId(id)).toBe(out));

  test.each([
    { line: { name: ' Ibuprofeno 400 ', shortName: '  ' }, out: 'Ibuprofeno 400' },
    { line: { name: 'Ibuprofeno 400 mg', shortName: ' IBU 400 ' }, out: 'IBU 400' },
    // 49 characters: cut to 40 ("... TABLETAS x 20"), then at the blank at 37, then the dangling "x" goes.
    { line: { name: 'ACETAMINOFEN 500MG CAJA DE TABLETAS x 20 UNIDADES' }, out: 'ACETAMINOFEN 500MG CAJA DE TABLETAS' },
    { line: { name: 'GEL ANTIBACTERIAL MANOS ALOE 500 ML + DISPENSADOR' }, out: 'GEL ANTIBACTERIAL MANOS ALOE 500 ML' },
    { line: { name: 'CREMA HIDRATANTE CORPORAL - PIEL SECA / PIEL SENSIBLE' }, out: 'CREMA HIDRATANTE CORPORAL - PIEL SECA' },
    // No blank after column 20: the cut stays at 40.
    { line: { name: 'ABCDEFGHIJKLMNOPQRST UVWXYZABCDEFGHIJKLMNOPQRSTUV' }, out: 'ABCDEFGHIJKLMNOPQRST UVWXYZABCDEFGHIJKLM' },
    { line: { name: null }, out: '' },
  ])('printerItemName($line.name) = $out', ({ line, out }) => expect(printerItemName(line)).toBe(out));

  test.each([
    { line: { discount: 0 }, out: null },
    { line: { discount: 0.125, manualDiscount: 0.125, promotionName: '2x1' }, out: 'DESCUENTO 12,5%' },
    { line: { discount: 0.1, promotionName: ' Semana Feliz ' }, out: 'PROMOCION Semana Feliz' },
    { line: { discount: 0.3333 }, out: 'DESCUENTO 33,33%' },
  ])('discountCommentLine -> $out', ({ line, out }) => expect(discountCommentLine(line)).toBe(out));

  test.each([
    { date: '2024-03-05', format: undefined, out: '05/03/2024' },
    { date: new Date('2024-03-05T02:30:00Z'), format: undefined, out: '04/03/2024' }, // still the 4th in Caracas
    { date: '2024-03-05T15:00:00Z', format: 'YYYY-MM-DD', out: '2024-03-05' },
    { date: 'no es fecha', format: undefined, out: '' },
    { date: null, format: undefined, out: '' },
  ])('formatDateAs($date, $format) = $out', ({ date, format, out }) => expect(formatDateAs(date, format)).toBe(out));
});

describe('fiscal payment media', () => {
  test.each([
    { payment: { fiscalMedium: 8.4, method: 'EFECTIVO_BS' }, medium: 8 },
    { payment: { fiscalMedium: 25, method: 'tdc' }, medium: 14 },
    { payment: { fiscalMedium: 0, code: 'ZELLE', method: 'EFECTIVO_BS' }, medium: 6 },
    { payment: { method: 'OTRO', kind: 'efectivo', currency: 'EUR' }, medium: 3 },
    { payment: { method: 'OTRO', currency: 'USD' }, medium: 2 },
    { payment: { method: 'OTRO', isFx: true }, medium: 2 },
    { payment: { method: 'OTRO' }, medium: 1 },
    { payment: { kind: 'Pago_Movil' }, medium: 4 },
    { payment: { kind: 'transferencia' }, medium: 5 },
    { payment: { kind: 'billetera' }, medium: 6 },
    { payment: { kind: 'punto_venta' }, medium: 13 },
    { payment: { kind: 'tarjeta' }, medium: 13 },
    { payment: { kind: 'cripto' }, medium: 1 },
  ])('fiscalMediumOf($payment) = $medium', ({ payment, medium }) => expect(fiscalMediumOf(payment)).toBe(medium));

  test('the table by method', () => {
    expect(FISCAL_MEDIUM_BY_METHOD).toEqual({
      EFECTIVO_BS: 1, EFECTIVO_USD: 2, EFECTIVO_EUR: 3, PAGO_MOVIL: 4, TRANSFERENCIA: 5, ZELLE: 6,
      CREDITO_FAVOR: 7, TDD: 13, TDC: 14, CREDITO: 19,
    });
  });

  test.each([
    [1, 'EFECTIVO 1'], [6, 'EFECTIVO 6'], [7, 'CHEQUE 1'], [8, 'CHEQUE 2'], [12, 'CHEQUE 6'], [13, 'TARJETA 1'],
    [18, 'TARJETA 6'], [19, 'TICKET 1'], [20, 'DIVISA 1'], [24, 'DIVISA 5'], [0, 'EFECTIVO 1'], [30, 'DIVISA 5'],
  ])('fiscalMediumLabel(%i) = %s', (medium, label) => expect(fiscalMediumLabel(medium)).toBe(label));

  test('foreign currency prints in medium 20 only on a printer programmed for IGTF', () => {
    const zelle = { method: 'ZELLE', isFx: true };
    expect(fiscalMediumWithLabel(zelle, true)).toEqual({ medium: 20, label: 'DIVISA 1' });
    expect(fiscalMediumWithLabel(zelle, false)).toEqual({ medium: 6, label: 'EFECTIVO 6' });
    expect(fiscalMediumWithLabel({ method: 'TDD' }, true)).toEqual({ medium: 13, label: 'TARJETA 1' });
  });
});
