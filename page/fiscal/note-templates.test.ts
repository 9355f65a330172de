// The note justifications: the affected document in words, the placeholders, the blanks.
import { describe, expect, test } from 'vitest';
import {
  CREDIT_NOTE_REASONS, DEBIT_NOTE_REASONS, affectedDocumentText, fillNoteTemplate, hasTemplateBlanks, isoDateToDmy,
} from './note-templates';

describe('affectedDocumentText', () => {
  test.each([
    { date: '10/03/2025', invoice: '123', provisional: null, text: 'la Factura N° 123 de fecha 10/03/2025' },
    { date: '', invoice: '123', provisional: null, text: 'la Factura N° 123 de fecha [DD/MM/AAAA]' },
    { date: ' 10/03/2025 ', invoice: null, provisional: '1000045', text: 'la venta N° 1000045 de fecha 10/03/2025, pendiente de emisión de documento fiscal' },
    { date: null, invoice: null, provisional: null, text: 'la Factura N° [Número] de fecha [DD/MM/AAAA]' },
  ])('$text', ({ date, invoice, provisional, text }) => {
    expect(affectedDocumentText(date, invoice, provisional)).toBe(text);
  });
});

describe('fillNoteTemplate', () => {
  const devolucion = CREDIT_NOTE_REASONS.find((r) => r.key === 'devolucion')!.template;

  test('every placeholder is replaced; an empty product asks for one', () => {
    expect(fillNoteTemplate(devolucion, { date: '10/03/2025', invoice: '123', product: '  ' }))
      .toBe('Devolución de mercancía [indicar producto], asociada a la Factura N° 123 de fecha 10/03/2025.');
    expect(fillNoteTemplate('${doc} / ${doc}', { invoice: '7', date: '01/01/2025' }))
      .toBe('la Factura N° 7 de fecha 01/01/2025 / la Factura N° 7 de fecha 01/01/2025');
  });

  test('a template without the invoice date still has a blank to fill', () => {
    const text = fillNoteTemplate(DEBIT_NOTE_REASONS[0]!.template, { invoice: '123' });
    expect(text).toContain(' de fecha [DD/MM/AAAA]');
    expect(hasTemplateBlanks(text)).toBe(true);
  });
});

test.each([
  { text: 'Sin corchetes.', blanks: false },
  { text: 'Vacíos: [] no cuentan.', blanks: false },
  { text: 'Falta [N° de días] días.', blanks: true },
  { text: 'Un espacio [ ] cuenta.', blanks: true },
])('hasTemplateBlanks("$text") is $blanks', ({ text, blanks }) => {
  expect(hasTemplateBlanks(text)).toBe(blanks);
});

test.each([
  { iso: '2024-03-05', dmy: '05/03/2024' },
  { iso: '2024-03-05T14:00:00.000Z', dmy: '05/03/2024' },
  { iso: '2024-03', dmy: '' },
  { iso: '', dmy: '' },
  { iso: null, dmy: '' },
])('isoDateToDmy($iso) is "$dmy"', ({ iso, dmy }) => {
  expect(isoDateToDmy(iso)).toBe(dmy);
});
