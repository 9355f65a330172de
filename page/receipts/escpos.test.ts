// Folding and the line builders at 44 columns.
import { describe, expect, test } from 'vitest';
import { ReceiptWriter, foldReceiptText, twoColumnText, wrapText, wrappedTwoColumnText } from './escpos';

describe('foldReceiptText', () => {
  test.each([
    { text: 'Factura Nº 5', folded: 'Factura Nro. 5' },
    { text: 'N° 12', folded: 'Nro. 12' },
    { text: 'nº 3, 2° piso', folded: 'no 3, 2o piso' },
    { text: 'ÑANDÚ pediátrico', folded: 'NANDU pediatrico' },
    { text: '¿Total € 5?', folded: '¿Total € 5?' },
  ])('"$text" prints as "$folded"', ({ text, folded }) => expect(foldReceiptText(text)).toBe(folded));

  test('characters without a plain form are sent as their UTF-8 bytes: "€" as E2 82 AC', () => {
    expect(new ReceiptWriter().line('€ Ñ').bytes()).toEqual([0xe2, 0x82, 0xac, 0x20, 0x4e, 0x0a]);
  });
});

describe('line builders', () => {
  const word45 = 'X'.repeat(45);

  test.each([
    { left: 'SUBTOTAL', right: 'Bs 1,00', line: 'SUBTOTAL                             Bs 1,00' },
    { left: 'Nº', right: 'é', line: 'Nro.                                       e' },
    // Together 44 or more: exactly one blank, longer than the paper.
    { left: 'L'.repeat(30), right: 'R'.repeat(14), line: `${'L'.repeat(30)} ${'R'.repeat(14)}` },
    { left: '', right: 'Bs 5,00', line: `${' '.repeat(37)}Bs 5,00` },
  ])('twoColumnText("$left", "$right")', ({ left, right, line }) => expect(twoColumnText(left, right)).toBe(line));

  test.each([
    { text: '', lines: [] },
    { text: '  \t ', lines: [] },
    { text: 'uno   dos\ttres', lines: ['uno dos tres'] },
    { text: `${'a'.repeat(40)} bcd efg`, lines: [`${'a'.repeat(40)} bcd`, 'efg'] },
    { text: `corto ${word45} fin`, lines: ['corto', word45, 'fin'] },
  ])('wrapText of $text.length characters', ({ text, lines }) => expect(wrapText(text)).toEqual(lines));

  test.each([
    { what: 'fits on one line', left: 'GASAS (E)', right: 'Bs 1,00', lines: ['GASAS (E)                            Bs 1,00'] },
    {
      what: 'the amount on the last wrapped line',
      left: `${'A'.repeat(40)} CREMA (G)`,
      right: 'Bs 10,00',
      lines: ['A'.repeat(40), 'CREMA (G)                           Bs 10,00'],
    },
    {
      what: 'the amount alone, right-aligned, when the last line leaves no room',
      left: `${'A'.repeat(10)} ${'B'.repeat(38)}`,
      right: 'Bs 1.000,00',
      lines: ['A'.repeat(10), 'B'.repeat(38), `${' '.repeat(33)}Bs 1.000,00`],
    },
    {
      what: 'a word longer than the paper whole on its line, the amount below',
      left: word45,
      right: 'Bs 2,00',
      lines: [word45, `${' '.repeat(37)}Bs 2,00`],
    },
  ])('wrappedTwoColumnText: $what', ({ left, right, lines }) => {
    expect(wrappedTwoColumnText(left, right)).toEqual(lines);
  });
});
