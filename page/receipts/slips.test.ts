// The text slip (card vouchers) and the report slip, byte for byte.
import { describe, expect, test } from 'vitest';
import type { BusinessHeader } from './receipt';
import { buildReportSlipBytes, buildTextSlipBytes } from './slips';
import { BOLD, CENTER, CUT, DASHES, INIT, LEFT, PLAIN, feed, paper, readable } from './testing/paper';

const expectPaper = (actual: number[], expected: number[]) => {
  expect(readable(actual)).toEqual(readable(expected));
  expect(actual).toEqual(expected);
};

describe('buildTextSlipBytes', () => {
  test('line endings become LF, empty lines stay, the title is centred and bold, the feed is the one asked for', () => {
    expectPaper(
      buildTextSlipBytes('BANCO DE PRUEBA\r\n\r\nAPROB. 123456\rLOTE 7\n', { title: 'Comprobante de pago', feed: 5 }),
      paper(
        INIT,
        CENTER, BOLD, 'Comprobante de pago', PLAIN, LEFT, DASHES,
        'BANCO DE PRUEBA', '', 'APROB. 123456', 'LOTE 7', '',
        feed(5), CUT,
      ),
    );
  });

  test('what passes column 44 continues on the next line, 44 at a time; only blanks at a line\'s end are dropped', () => {
    const amount = `${'TOTAL'.padEnd(40)}Bs 1.234,56`; // 51 characters: the amount crosses the edge
    const code = `  AUT ${'9'.repeat(90)}   `; // three lines' worth, blanks at the end
    expectPaper(
      buildTextSlipBytes(`${amount}\n${code}\n${' '.repeat(50)}`),
      paper(
        INIT,
        `${'TOTAL'.padEnd(40)}Bs 1`, '.234,56',
        `  AUT ${'9'.repeat(38)}`, '9'.repeat(44), '9'.repeat(8),
        '',
        feed(3), CUT,
      ),
    );
  });
});

describe('buildReportSlipBytes', () => {
  const header: BusinessHeader = {
    name: 'Farmacia Los Andes C.A. Sucursal Centro de Caracas', // longer than the paper: not wrapped
    rif: 'J-40123456-7',
    address: 'Av. Principal, edificio Cordillera, local 3, frente a la plaza',
    cityState: 'Caracas',
    phone: '0212-5551234',
    footer: 'Gracias',
  };

  test('the rif without a label, no phone, rows, sections, highlight, code, notes and footer', () => {
    expectPaper(
      buildReportSlipBytes({
        title: 'ARQUEO DE CAJA',
        subtitle: 'Turno de la mañana',
        rows: [{ label: 'Cajero', value: 'Ana Pérez' }],
        secciones: [{ titulo: 'EFECTIVO', rows: [{ label: 'Bolívares', value: 'Bs 1.000,00' }] }],
        highlight: { label: 'Diferencia', value: 'Bs 0,00', sub: 'Cuadra' },
        code: { label: 'Código', value: 'ARQ-0001' },
        notes: ['Se contó dos veces el fondo de la caja antes de cerrar el turno de la mañana.'],
      }, header),
      paper(
        INIT, CENTER,
        'J-40123456-7',
        BOLD, 'Farmacia Los Andes C.A. Sucursal Centro de Caracas', PLAIN,
        'Av. Principal, edificio Cordillera, local 3,', 'frente a la plaza',
        'Caracas',
        '', BOLD, 'ARQUEO DE CAJA', PLAIN,
        'Turno de la manana',
        LEFT, DASHES,
        'Cajero                             Ana Perez',
        DASHES, BOLD, 'EFECTIVO', PLAIN,
        'Bolivares                        Bs 1.000,00',
        DASHES, CENTER, 'Diferencia', BOLD, 'Bs 0,00', PLAIN, 'Cuadra', LEFT,
        DASHES, CENTER, 'Codigo', BOLD, 'ARQ-0001', PLAIN, LEFT,
        DASHES, 'Se conto dos veces el fondo de la caja antes', 'de cerrar el turno de la manana.',
        '', CENTER, 'Gracias', LEFT,
        feed(3), CUT,
      ),
    );
  });

  test('an empty header and slip: only the title between the commands', () => {
    expectPaper(
      buildReportSlipBytes({ title: 'ABONO', rows: [], secciones: [], notes: [] }, {
        name: '', rif: '', address: '', cityState: '', phone: '0212', footer: '',
      }),
      paper(INIT, CENTER, '', BOLD, 'ABONO', PLAIN, LEFT, DASHES, feed(3), CUT),
    );
  });
});
