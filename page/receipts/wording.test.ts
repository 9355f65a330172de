// A reason typed for a fiscal document, printed with the words of a non-fiscal one.
import { expect, test } from 'vitest';
import { toNonFiscalWording } from './wording';

test.each([
  { text: 'Anulación de la factura 123', printed: 'Anulación del comprobante 123' },
  { text: 'NOTA DE DEBITO POR FLETE', printed: 'CARGO POR FLETE' },
  { text: 'Se anula la nota de débito', printed: 'Se anula el cargo' },
  { text: 'Nota de crédito por devolución', printed: 'Devolución por devolución' },
  { text: 'notas de credito del mes', printed: 'devoluciones del mes' },
  { text: 'Ajuste del crédito fiscal y del DÉBITO FISCAL', printed: 'Ajuste del crédito y del IMPUESTO' },
  { text: 'Según dichas facturas y a las facturas viejas', printed: 'Según dichos comprobantes y a los comprobantes viejas' },
  { text: 'Esta Factura y una factura', printed: 'Este comprobante y un comprobante' },
  { text: 'De La Facturación anterior', printed: 'Del cobro anterior' },
  { text: 'error en facturacion', printed: 'error en cobro' },
  { text: 'Monto FACTURADO, cantidades facturadas', printed: 'Monto COBRADO, cantidades cobradas' },
  { text: 'Factura 12 mal emitida', printed: 'Comprobante 12 mal emitida' },
  { text: 'las notas de débito', printed: 'los cargos' },
  { text: 'escala factura', printed: 'escala comprobante' }, // "la" inside a word is no article
  { text: 'Devolución sin factura', printed: 'Devolución sin comprobante' },
])('"$text" prints as "$printed"', ({ text, printed }) => expect(toNonFiscalWording(text)).toBe(printed));
