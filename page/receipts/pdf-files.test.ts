import { describe, expect, it } from 'vitest';
import { safePdfFileName } from './pdf-files';

describe('safePdfFileName', () => {
  it.each([
    ['Cotizacion-COT-2026-000012.pdf', 'Cotizacion-COT-2026-000012.pdf'],
    ['Cotizacion-A_b.9.pdf', 'Cotizacion-A_b.9.pdf'],
    ['Cotizacion-../../etc/passwd.pdf', 'Cotizacion-..-..-etc-passwd.pdf'],
    ['Cotizacion-C:\\x y.pdf', 'Cotizacion-C--x-y.pdf'],
    ['Cotización Nº 5.pdf', 'Cotizaci-n-N--5.pdf'],
    ['a\u0000b\nc.pdf', 'a-b-c.pdf'],
    ['..', '--'],
    ['.', '-'],
    ['', 'documento.pdf'],
  ])('%j becomes %j', (input, expected) => {
    expect(safePdfFileName(input)).toBe(expected);
  });
});
