// The non-fiscal document byte for byte, the expected papers worked out by hand: a sale
// at 40 Bs/USD, a credit-note copy at 36.5 with its unrounded amounts, the test receipt.
import { describe, expect, test } from 'vitest';
import { formatReceiptTime } from './numbers';
import { buildReceiptBytes, buildTestReceiptBytes, type BusinessHeader, type ReceiptDocument } from './receipt';
import { BOLD, CENTER, CUT, DASHES, INIT, LEFT, PLAIN, feed, paper, readable } from './testing/paper';

const HEADER: BusinessHeader = {
  name: 'Farmacia Los Andes C.A.',
  rif: 'J-40123456-7',
  address: 'Av. Principal, edificio Cordillera, local 3, frente a la plaza Bolívar',
  cityState: 'Caracas, Distrito Capital',
  phone: '0212-5551234',
  footer: 'Gracias por su compra',
};

const ISSUED = '2026-12-17T19:04:09Z'; // 03:04:09 p. m. in Caracas

/** The locale's day-period marker and its spaces are the platform's: read them once. */
function clockLine(date: string): string {
  const time = formatReceiptTime(ISSUED);
  expect(time).toMatch(/^03:04:09\sp\.\sm\.$/u);
  return `FECHA: ${date}       HORA: ${time}`;
}

const expectPaper = (actual: number[], expected: number[]) => {
  expect(readable(actual)).toEqual(readable(expected));
  expect(actual).toEqual(expected);
};

describe('buildReceiptBytes', () => {
  test('a sale: header wrapped at 44, customer, quantities, a long name and its discount, VAT, IGTF, total and payments', () => {
    const sale: ReceiptDocument = {
      exchangeRateUsdBs: 40,
      terminalCode: 'CAJA-01',
      customer: { name: 'María Peña', doc: 'V-12345678' },
      lines: [
        { name: 'Amoxicilina 500 mg', unitPrice: 5.8, quantity: 6, vatRate: 0.16 },
        { name: 'Acetaminofén jarabe pediátrico 120 mg/5 ml frasco de 60 ml', unitPrice: 2.5, quantity: 1, vatRate: 0, discount: 0.1 },
      ],
      igtfBs: 6,
      igtfRate: 0.03,
      igtfBaseBs: 200,
      payments: [
        // Dollars print at the document's rate, whatever bolivars they carry.
        { method: 'EFECTIVO_USD', amountUsd: 5, amountBs: 180, isFx: true, currency: 'USD' },
        { method: 'EFECTIVO_BS', amountUsd: 32.2, amountBs: 1288 },
      ],
    };
    const bytes = buildReceiptBytes(sale, HEADER, { serie: 'A1', correlativo: 12, emitidaEl: ISSUED });
    expectPaper(bytes, paper(
      INIT,
      CENTER, BOLD, 'DOCUMENTO NO FISCAL', PLAIN,
      '',
      BOLD, 'Farmacia Los Andes C.A.', PLAIN,
      'RIF: J-40123456-7',
      'Av. Principal, edificio Cordillera, local 3,',
      'frente a la plaza Bolivar',
      'Caracas, Distrito Capital',
      'Tel: 0212-5551234',
      LEFT, DASHES,
      BOLD, 'Comprobante Nro. A1-00000012', PLAIN,
      clockLine('17/12/2026'),
      'CAJA: CAJA-01',
      DASHES,
      'NOMBRE O RAZON SOCIAL: Maria Pena',
      'RIF/C.I.: V-12345678',
      DASHES,
      '6 x Bs 200,00',
      'AMOXICILINA 500 MG (G)           Bs 1.200,00',
      '1 x Bs 100,00',
      'ACETAMINOFEN JARABE PEDIATRICO 120 MG/5 ML',
      'FRASCO DE 60 ML (E)                Bs 100,00',
      '  DESCUENTO 10,00%                 -Bs 10,00',
      DASHES,
      'SUBTOTAL                         Bs 1.290,00',
      'EXENTO (E)                          Bs 90,00',
      'BI (G) 16,00%                    Bs 1.200,00',
      'IVA (G) 16,00%                     Bs 192,00',
      'BI IGTF 3,00%                      Bs 200,00',
      'IGTF 3,00%                           Bs 6,00',
      DASHES, BOLD, 'TOTAL                            Bs 1.488,00', PLAIN,
      DASHES,
      'EFECTIVO ($)                       Bs 200,00',
      'EFECTIVO (BS)                    Bs 1.288,00',
      DASHES,
      CENTER, '', 'Gracias por su compra',
      '', BOLD, 'NO FISCAL', PLAIN, LEFT,
      feed(3), CUT,
    ));
  });

  test('a credit-note copy: its title, number, affected document, reworded reason and unrounded amounts', () => {
    const note: ReceiptDocument = {
      exchangeRateUsdBs: 36.5,
      lines: [{ name: 'Ibuprofeno 400 mg', unitPrice: 1.015, quantity: 1, vatRate: 0.16 }],
    };
    const bytes = buildReceiptBytes(note, { ...HEADER, address: '', cityState: '', phone: '', footer: '' }, {
      serie: 'A1',
      correlativo: 7,
      emitidaEl: ISSUED,
      copia: true,
      nota: { tipo: 'credit', facturaAfectada: 'A1-00000123', fechaAfectada: '10/12/2026', motivo: 'Anulación de la factura 123' },
    });
    // 1.015 $ × 36.5 = 37.0475 Bs: base 31.94 and VAT 5.11 unrounded; rounded first, 1.01 $ would give 31.78.
    expectPaper(bytes, paper(
      INIT,
      CENTER, BOLD, 'DOCUMENTO NO FISCAL - DEVOLUCION', PLAIN,
      BOLD, 'COPIA', PLAIN,
      '',
      BOLD, 'Farmacia Los Andes C.A.', PLAIN,
      'RIF: J-40123456-7',
      LEFT, DASHES,
      BOLD, 'Comprobante Nro. A1-NC-00000007', PLAIN,
      clockLine('17/12/2026'),
      'COMPROBANTE AFECTADO             A1-00000123',
      'DE FECHA                          10/12/2026',
      'MOTIVO: Anulacion del comprobante 123',
      DASHES,
      'RIF/C.I.: -',
      DASHES,
      '1 x Bs 31,94',
      'IBUPROFENO 400 MG (G)               Bs 31,94',
      DASHES,
      'SUBTOTAL                            Bs 31,94',
      'EXENTO (E)                           Bs 0,00',
      'BI (G) 16,00%                       Bs 31,94',
      'IVA (G) 16,00%                       Bs 5,11',
      DASHES, BOLD, 'TOTAL                               Bs 37,05', PLAIN,
      DASHES,
      CENTER, 'REIMPRESION: NO ES OTRA OPERACION', LEFT,
      CENTER,
      '', BOLD, 'NO FISCAL', PLAIN, LEFT,
      feed(3), CUT,
    ));
  });

  test('a debit note is titled CARGO ADICIONAL and numbered ND', () => {
    const lines = readable(buildReceiptBytes({ exchangeRateUsdBs: 40, lines: [] }, HEADER, {
      serie: 'B7', correlativo: 3, emitidaEl: ISSUED, nota: { tipo: 'debit', facturaAfectada: 'B7-00000001', fechaAfectada: '01/12/2026' },
    }));
    expect(lines).toContain('DOCUMENTO NO FISCAL - CARGO ADICIONAL');
    expect(lines).toContain('Comprobante Nro. B7-ND-00000003');
    expect(lines.some((l) => l.startsWith('MOTIVO'))).toBe(false);
  });

  test.each([
    { what: 'a discount that lowers the base by 0.004 Bs or less prints no discount line', discount: 0.0001, label: null, shown: null },
    { what: 'a discount prints the line\'s own label, trimmed', discount: 0.5, label: '  Promo 2x1 ', shown: '  Promo 2x1                        -Bs 50,00' },
  ])('$what', ({ discount, label, shown }) => {
    const lines = readable(buildReceiptBytes({
      exchangeRateUsdBs: 100, lines: [{ name: 'Gasas', unitPrice: 1, quantity: 1, vatRate: 0, discount, discountLabel: label }],
    }, HEADER, { serie: 'A1', correlativo: 1, emitidaEl: ISSUED }));
    const discountLines = lines.filter((l) => l.includes('-Bs'));
    expect(discountLines).toEqual(shown === null ? [] : [shown]);
  });

  test('only exempt lines: no BI or IVA lines and SUBTOTAL equals EXENTO (E); IGTF without a base prints only its line', () => {
    const lines = readable(buildReceiptBytes({
      exchangeRateUsdBs: 40, igtfBs: 1.5, igtfRate: 0.03, lines: [{ name: 'Gasas', unitPrice: 1.25, quantity: 2, vatRate: 0 }],
    }, HEADER, { serie: 'A1', correlativo: 1, emitidaEl: ISSUED }));
    expect(lines.filter((l) => /^(BI|IVA|IGTF|SUBTOTAL|EXENTO|TOTAL)/.test(l))).toEqual([
      'SUBTOTAL                           Bs 100,00',
      'EXENTO (E)                         Bs 100,00',
      'IGTF 3,00%                           Bs 1,50',
      'TOTAL                              Bs 101,50',
    ]);
  });

  test('the highest VAT rate first; a price rate above 0 prices the lines, the document rate converts dollar payments', () => {
    const lines = readable(buildReceiptBytes({
      exchangeRateUsdBs: 50,
      tasaDePreciosUsdBs: 40,
      lines: [
        { name: 'Reducido', unitPrice: 1.08, quantity: 1, vatRate: 0.08 },
        { name: 'General', unitPrice: 1.16, quantity: 1, vatRate: 0.16 },
      ],
      payments: [
        { method: 'ZELLE', amountUsd: 2, isFx: true },
        { method: 'EFECTIVO_BS', amountUsd: 1 }, // bolivars without amountBs: converted the same way
        { method: 'CASHEA', amountUsd: 0.5, currency: 'VES', amountBs: 12.34 },
      ],
    }, HEADER, { serie: 'A1', correlativo: 1, emitidaEl: ISSUED }));
    expect(lines.filter((l) => /^(BI|IVA|ZELLE|EFECTIVO|CASHEA)/.test(l))).toEqual([
      'BI (G) 16,00%                       Bs 40,00',
      'IVA (G) 16,00%                       Bs 6,40',
      'BI (R) 8,00%                        Bs 40,00',
      'IVA (R) 8,00%                        Bs 3,20',
      'ZELLE                              Bs 100,00',
      'EFECTIVO (BS)                       Bs 50,00',
      'CASHEA                              Bs 12,34',
    ]);
  });
});

describe('buildTestReceiptBytes', () => {
  test('its figures and both test marks', () => {
    const lines = readable(buildTestReceiptBytes(HEADER, new Date(ISSUED)));
    expect(lines.slice(0, 6)).toEqual(['<INIT>', '<CENTER>', '<BOLD>', 'DOCUMENTO NO FISCAL', '<PLAIN>', '<BOLD>']);
    expect(lines[6]).toBe('IMPRESION DE PRUEBA');
    expect(lines).toContain('Comprobante Nro. 000-00000000');
    expect(lines).toContain('NOMBRE O RAZON SOCIAL: Cliente de Prueba');
    expect(lines).toContain('RIF/C.I.: V-12345678');
    expect(lines.filter((l) => l === '1 x Bs 200,00')).toHaveLength(2);
    expect(lines).toEqual(expect.arrayContaining([
      'PRODUCTO GRAVADO (G)               Bs 200,00',
      'PRODUCTO EXENTO (E)                Bs 200,00',
      'SUBTOTAL                           Bs 400,00',
      'EXENTO (E)                         Bs 200,00',
      'BI (G) 16,00%                      Bs 200,00',
      'IVA (G) 16,00%                      Bs 32,00',
      'TOTAL                              Bs 432,00',
      'EFECTIVO (BS)                      Bs 432,00',
      'PRUEBA: SIN VALIDEZ',
    ]));
  });
});
