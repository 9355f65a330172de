// Numbers, their forms and the labels of the till's documents.
import { describe, expect, test } from 'vitest';
import {
  formatReceiptBs,
  formatReceiptDate,
  formatReceiptPercent,
  formatReceiptQuantity,
  formatReceiptTime,
  formatThermalDocumentNumber,
  isThermalInvoiceNumber,
  isThermalNoteNumber,
  nonFiscalVoucherLabel,
  nonFiscalVoucherLabelOf,
  nonFiscalVoucherTitle,
  vatLetter,
} from './numbers';

describe('amounts', () => {
  test.each([
    { amount: 1234.5, text: 'Bs 1.234,50' },
    { amount: 1234567.891, text: 'Bs 1.234.567,89' },
    { amount: 0.005, text: 'Bs 0,01' },
    { amount: -3.456, text: 'Bs -3,46' },
    { amount: undefined, text: 'Bs 0,00' },
    { amount: 'doce', text: 'Bs 0,00' },
    { amount: Number.NaN, text: 'Bs 0,00' },
  ])('formatReceiptBs($amount) = $text', ({ amount, text }) => expect(formatReceiptBs(amount)).toBe(text));

  test.each([
    { rate: 0.16, text: '16,00%' },
    { rate: 0.08, text: '8,00%' },
    { rate: 0.125, text: '12,50%' },
    { rate: 0, text: '0,00%' },
  ])('formatReceiptPercent($rate) = $text', ({ rate, text }) => expect(formatReceiptPercent(rate)).toBe(text));

  test.each([
    { quantity: 1, text: '1' },
    { quantity: 2, text: '2' },
    { quantity: 0.25, text: '0.25' },
    { quantity: 1.5, text: '1.5' },
  ])('formatReceiptQuantity($quantity) = $text', ({ quantity, text }) => expect(formatReceiptQuantity(quantity)).toBe(text));
});

test.each([
  { instant: '2026-12-18T02:00:00Z', date: '17/12/2026' }, // 10 p. m. of the 17th in Caracas
  { instant: '2026-12-17', date: '17/12/2026' }, // a plain date is not shifted by a zone
  { instant: new Date('2026-01-01T04:00:00Z'), date: '01/01/2026' },
])('formatReceiptDate($instant) = $date', ({ instant, date }) => expect(formatReceiptDate(instant)).toBe(date));

describe('document numbers and labels', () => {
  test.each([
    { serie: 'A1', n: 12, tipo: null, text: 'A1-00000012' },
    { serie: 'A1', n: 7, tipo: 'credit' as const, text: 'A1-NC-00000007' },
    { serie: 'FB', n: 123456789, tipo: 'debit' as const, text: 'FB-ND-123456789' },
  ])('formatThermalDocumentNumber($serie, $n, $tipo) = $text', ({ serie, n, tipo, text }) =>
    expect(formatThermalDocumentNumber(serie, n, tipo)).toBe(text));

  test.each([
    { text: 'A1-00000012', invoice: true, note: false },
    { text: 'A1-12', invoice: false, note: false },
    { text: 'a1-00000012', invoice: false, note: false },
    { text: 'ABCDEFGHI-00000012', invoice: false, note: false },
    { text: 'A1-NC-00000007', invoice: false, note: true },
    { text: 'A1-ND-00000007', invoice: false, note: true },
    { text: 'A1-NX-00000007', invoice: false, note: false },
  ])('$text: invoice $invoice, note $note', ({ text, invoice, note }) => {
    expect(isThermalInvoiceNumber(text)).toBe(invoice);
    expect(isThermalNoteNumber(text)).toBe(note);
  });

  test.each([
    { tipo: null, label: 'comprobante no fiscal', title: 'Comprobante no fiscal' },
    { tipo: 'credit', label: 'comprobante no fiscal de devolución', title: 'Comprobante no fiscal de devolución' },
    { tipo: 'debit', label: 'comprobante no fiscal de cargo', title: 'Comprobante no fiscal de cargo' },
    { tipo: 'otro', label: 'comprobante no fiscal de cargo', title: 'Comprobante no fiscal de cargo' },
  ])('note type $tipo: "$label"', ({ tipo, label, title }) => {
    expect(nonFiscalVoucherLabel(tipo)).toBe(label);
    expect(nonFiscalVoucherTitle(tipo)).toBe(title);
  });

  test.each([
    { number: 'A1-NC-00000007', label: 'comprobante no fiscal de devolución' },
    { number: 'A1-ND-00000007', label: 'comprobante no fiscal de cargo' },
    { number: 'A1-00000007', label: 'comprobante no fiscal' },
  ])('nonFiscalVoucherLabelOf($number)', ({ number, label }) => expect(nonFiscalVoucherLabelOf(number)).toBe(label));

  test.each([
    { rate: -0.1, letter: '(E)' },
    { rate: 0, letter: '(E)' },
    { rate: 0.08, letter: '(R)' },
    { rate: 0.159, letter: '(R)' },
    { rate: 0.16, letter: '(G)' },
    { rate: 0.31, letter: '(A)' },
  ])('vatLetter($rate) = $letter', ({ rate, letter }) => expect(vatLetter(rate)).toBe(letter));
});

test('the time reads as the paper prints it: 12-hour clock in Caracas, plain blanks only', () => {
  // 2026-12-17T19:04:09Z is 03:04:09 in the afternoon in Caracas.
  const time = formatReceiptTime('2026-12-17T19:04:09Z');
  expect(time).toBe('03:04:09 p. m.');
  expect(time).toMatch(/^[\x20-\x7e]+$/);
});
