// The non-fiscal credit copy: its exact lines, 40 columns each, and its three sends.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import { buildNonFiscalCreditCopy, creditCopyItemLine, printNonFiscalCopy, type NonFiscalCopyRequest } from './credit-copy';

const RULE = '-'.repeat(40);
const request: NonFiscalCopyRequest = {
  customerName: 'José Ñúñez',
  customerDoc: 'V-12.345.678',
  invoiceNumber: '00000123',
  provisional: 'A-45',
  items: [
    { name: 'Acetaminofén 500 mg caja x 20 tabletas recubiertas', quantity: 2, subtotalUsd: 9.5 },
    { name: 'Gasa', quantity: 1.5, subtotalUsd: 12 },
  ],
  debtUsd: 21.5,
};

describe('buildNonFiscalCreditCopy', () => {
  test('a customer with accents and two items', () => {
    const list = buildNonFiscalCreditCopy(request);
    expect(list).toEqual([
      '800', '80!COPIA - SIN DERECHO A', '80!CREDITO FISCAL', '80!VENTA A CREDITO', `80@${RULE}`,
      '80@CLIENTE: JOSE NUNEZ', '80@CI/RIF: V-12.345.678', '80@FACTURA: 00000123', '80@NRO DE CONTROL: A-45',
      `80@${RULE}`,
      // "2x" and "$9.50" leave 31 columns for the name; "1.5x" and "$12.00" leave 28.
      '80@2x ACETAMINOFEN 500 MG CAJA X 20 T $9.50',
      `80@1.5x GASA${' '.repeat(24)} $12.00`,
      `80@${RULE}`, '80*REF USD 21.50', `80@${RULE}`, '80@CONSERVE ESTE COMPROBANTE', '80@NO TIENE VALOR FISCAL', '810',
    ]);
    for (const line of list.slice(10, 12)) expect(line.length - 3).toBe(40);
  });

  test('absent values and items leave their lines out', () => {
    expect(buildNonFiscalCreditCopy({ customerName: null, customerDoc: '', invoiceNumber: null, provisional: 'PRUEBA', debtUsd: 12.34 })).toEqual([
      '800', '80!COPIA - SIN DERECHO A', '80!CREDITO FISCAL', '80!VENTA A CREDITO', `80@${RULE}`, '80@NRO DE CONTROL: PRUEBA',
      `80@${RULE}`, '80*REF USD 12.34', `80@${RULE}`, '80@CONSERVE ESTE COMPROBANTE', '80@NO TIENE VALOR FISCAL', '810',
    ]);
  });

  test('an item whose quantity and amount leave no room still keeps one character of its name', () => {
    expect(creditCopyItemLine({ name: 'Álcali', quantity: 12345678901234567, subtotalUsd: 123456789012345 }))
      .toBe('12345678901234568x A $123456789012345.00');
  });
});

describe('printNonFiscalCopy', () => {
  let bridge: BridgeStandIn;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = installBridgeStandIn();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  test('three sends at 2.5, 5.5 and 9.5 s when every send fails; the last failure answered', async () => {
    const start = Date.now();
    const sentAt: number[] = [];
    let attempt = 0;
    bridge.answer(() => {
      sentAt.push(Date.now() - start);
      attempt += 1;
      if (attempt === 2) throw 'No se pudo abrir el puerto COM3: Access is denied.';
      return JSON.stringify({ ok: false, sent: attempt, error: 7, message: `Intento ${attempt}` });
    });
    const printing = printNonFiscalCopy('COM3', request);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await printing).toEqual({ ok: false, sent: 3, error: 7, message: 'Intento 3' });
    expect(sentAt).toEqual([2_500, 5_500, 9_500]);
    expect(bridge.calls.every((c) => c.cmd === 'hka_config' && c.args.port === 'COM3')).toBe(true);
  });

  test('stops at the first success; a failed call counts as sent 0 with its message', async () => {
    let attempt = 0;
    bridge.answer(() => {
      attempt += 1;
      if (attempt === 1) throw '';
      return JSON.stringify({ ok: true, sent: 18, message: 'Listo' });
    });
    const printing = printNonFiscalCopy('COM3', request);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await printing).toMatchObject({ ok: true, sent: 18 });
    expect(bridge.calls).toHaveLength(2);
  });
});
