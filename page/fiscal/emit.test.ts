// Invoices and notes as the printer receives them: every list worked out by hand from the
// rules of the command language, sent through a bridge stand-in that answers as the
// companion program would.
import { describe, expect, test } from 'vitest';
import { buildPaymentCommands, IGTF_NOT_CONFIGURED, type InvoiceRequest, type NoteRequest } from './commands';
import { emitFiscalInvoice, emitFiscalNote } from './emit';
import { useFiscalBench } from './testing/fiscal-bench';

const bench = useFiscalBench(() => JSON.stringify({ success: true, invoice_number: '124', message: 'Documento impreso' }));
const useSettings = (values: Record<string, unknown>) => bench.useSettings(values);

const emitted = () => bench.bridge.calls.filter((c) => c.cmd === 'hka_emit').map((c) => c.args.commands);

// Sale rate 40, price rate 36.5: 4.64 $ with VAT is 169.36 Bs, 146.00 without; 12.5 % off
// leaves 4.06 $ = 148.19 Bs, 127.75 without; two units: 292.00 - 255.50 = 36.50 off.
// Exempt 1.00 $ = 36.50 Bs. Document: 36.50 + 255.50 + VAT 40.88 = 332.88 Bs.
const discountedInvoice: InvoiceRequest = {
  port: 'COM3',
  exchangeRateUsdBs: 40,
  tasaDePreciosUsdBs: 36.5,
  customer: { doc: 'v-12.345.678', name: 'José Pérez', address: 'Av. Bolívar, Maracay' },
  provisional: '00000123',
  terminalCode: 'CAJA-01',
  lines: [
    { name: 'ACETAMINOFEN 500MG CAJA DE TABLETAS x 20 UNIDADES', unitPrice: 4.64, discount: 0.125, quantity: 2, vatRate: 0.16 },
    { name: 'Gasa', shortName: 'GASA ESTÉRIL', unitPrice: 1, quantity: 1, vatRate: 0 },
  ],
  payments: [
    { method: 'EFECTIVO_BS', amountBs: 132.88 },
    { method: 'TDD', amountBs: 200, amountUsd: 5 },
    { method: 'EFECTIVO_BS', amountBs: 0.004 },
  ],
};

// 10 $ at 36.5 = 365.00 Bs with 16 % VAT: base 314.66, VAT 50.35, document 365.01 Bs.
// 5 $ cash = 182.50 Bs foreign; the rest of the document is 182.51 Bs.
const igtfInvoice: InvoiceRequest = {
  port: 'COM3',
  exchangeRateUsdBs: 36.5,
  customer: { doc: 'MOSTRADOR', name: 'Cliente' },
  lines: [{ name: 'Vitamina C 500', unitPrice: 10, quantity: 1, vatRate: 0.16 }],
  payments: [
    { method: 'EFECTIVO_USD', isFx: true, amountUsd: 5 },
    { method: 'PAGO_MOVIL', amountBs: 200, amountUsd: 5.48 },
  ],
  cobroIgtf: true,
  igtfBaseBs: 182.5,
};

describe('emitFiscalInvoice', () => {
  test.each([
    {
      name: 'prices at the price rate, a 12,5 % discount, a long name cut at a word, a payment of 0.004 Bs ignored',
      settings: { port: 'COM3' },
      request: discountedInvoice,
      commands: [
        'iR*V-12.345.678', 'iS*JOSE PEREZ',
        'i01NRO DE CONTROL: 00000123 | CAJA: CAJA-01', 'i02DIR: AV. BOLIVAR, MARACAY',
        '!000001460000002000ACETAMINOFEN 500MG CAJA DE TABLETAS', 'q-000003650', '@DESCUENTO 12,5%',
        ' 000000365000001000GASA ESTERIL',
        '3', '201000000013288', '113',
      ],
    },
    {
      name: 'IGTF: the foreign bolivars in medium 20, the national payment capped at the rest, the IGTF medium closes',
      settings: { port: 'COM3', igtfEnabled: true, igtfFiscalMedium: 8 },
      request: igtfInvoice,
      commands: ['!000003146600001000VITAMINA C 500', '3', '220000000018250', '204000000018251', '108', '199'],
    },
    {
      name: 'no IGTF charged on a printer programmed for it: dollar cash declared as medium 2',
      settings: { port: 'COM3', igtfEnabled: true, igtfFiscalMedium: 8 },
      request: {
        ...igtfInvoice,
        cobroIgtf: false,
        igtfBaseBs: 0,
        payments: [{ method: 'EFECTIVO_USD', fiscalMedium: 20, isFx: true, amountUsd: 10.01 }],
      },
      commands: ['!000003146600001000VITAMINA C 500', '3', '102', '199'],
    },
  ])('$name', async ({ settings, request, commands }) => {
    useSettings(settings);
    const result = await emitFiscalInvoice(request);
    expect(result).toMatchObject({ success: true, invoiceNumber: 124, commands, message: 'Documento impreso' });
    expect(emitted()).toEqual([commands]);
    expect(bench.bridge.calls[0]!.args.port).toBe('COM3');
  });

  test('a sale that charged IGTF on a printer not programmed for it is refused before printing', async () => {
    const result = await emitFiscalInvoice(igtfInvoice);
    expect(result).toEqual({ success: false, invoiceNumber: null, commands: [], message: IGTF_NOT_CONFIGURED, raw: null });
    expect(bench.bridge.calls).toEqual([]);
  });

  test('no lines: nothing built', async () => {
    expect(await emitFiscalInvoice({ ...igtfInvoice, lines: [] })).toMatchObject({ success: false, commands: [], message: 'La factura no tiene líneas' });
    expect(bench.bridge.calls).toEqual([]);
  });

  test.each([
    { name: 'a price wider than its field', line: { name: 'Equipo', unitPrice: 3_000_000_000, quantity: 1, vatRate: 0 }, says: 'no cabe en su campo de la impresora fiscal: el precio de «Equipo» (Bs. ' },
    { name: 'a negative price', line: { name: 'Ajuste', unitPrice: -1, quantity: 1, vatRate: 0 }, says: 'no admite números negativos: el precio de «Ajuste» (Bs. -' },
    { name: 'a negative quantity', line: { name: 'Gasa', unitPrice: 1, quantity: -2, vatRate: 0 }, says: 'no admite números negativos: la cantidad de «Gasa» (-2).' },
    { name: 'a quantity wider than its field', line: { name: 'Gasa', unitPrice: 0.01, quantity: 100_000, vatRate: 0 }, says: 'no cabe en su campo de la impresora fiscal: la cantidad de «Gasa» (100000).' },
  ])('$name: success false, a Spanish message, nothing sent', async ({ line, says }) => {
    const result = await emitFiscalInvoice({ ...igtfInvoice, cobroIgtf: false, payments: [], lines: [line] });
    expect(result.success).toBe(false);
    expect(result.commands).toEqual([]);
    expect(result.message).toContain(says);
    expect(result.message).toMatch(/No se envió nada a la impresora\.$/);
    expect(bench.bridge.calls).toEqual([]);
  });

  test('a payment wider than its field is refused; a negative one does not count', async () => {
    const huge = await emitFiscalInvoice({
      ...igtfInvoice, cobroIgtf: false,
      payments: [{ method: 'EFECTIVO_BS', amountBs: 10_000_000_000 }, { method: 'TDD', amountBs: 1 }],
    });
    expect(huge).toMatchObject({ success: false, commands: [] });
    expect(huge.message).toContain('no cabe en su campo de la impresora fiscal: un pago de Bs. 10.000.000.000,00.');
    expect(bench.bridge.calls).toEqual([]);
  });

  test('a refusal of the host answers its text with the commands that were sent', async () => {
    bench.bridge.answer(() => { throw 'Tiempo de espera agotado con la impresora fiscal. La venta continúa; la factura queda pendiente de emisión.'; });
    const result = await emitFiscalInvoice({ ...igtfInvoice, cobroIgtf: false, payments: [] });
    expect(result).toMatchObject({
      success: false, invoiceNumber: null, raw: null,
      commands: ['!000003146600001000VITAMINA C 500', '3', '101'],
      message: 'Tiempo de espera agotado con la impresora fiscal. La venta continúa; la factura queda pendiente de emisión.',
    });
  });
});

const creditNote: NoteRequest = {
  port: 'COM3',
  kind: 'credit',
  reference: { affectedInvoiceNumber: 'F-123', affectedInvoiceDate: '05/03/2024', affectedMachineSerial: ' z1a-01 ' },
  customer: { doc: 'MOSTRADOR', name: '' },
  // 1.16 $ at 36.5 = 42.34 Bs with VAT: base 36.50, VAT 5.84.
  lines: [{ name: 'Alcohol 70%', unitPrice: 1.16, quantity: 1, vatRate: 0.16 }],
  exchangeRateUsdBs: 36.5,
};

describe('emitFiscalNote', () => {
  test.each([
    {
      name: 'a credit note for the counter customer',
      settings: { port: 'COM3' },
      request: creditNote,
      commands: ['iF*000000000123', 'iD*05/03/2024', 'iI*Z1A-01', 'iR*V-00000000', 'iS*CONSUMIDOR FINAL', 'd1000000365000001000ALCOHOL 70%', '3', '101'],
    },
    {
      name: 'a debit note with IGTF: 20.00 Bs of foreign currency, the rest 22.34 Bs in medium 1, the IGTF medium closes',
      settings: { port: 'COM3', igtfEnabled: true, igtfFiscalMedium: 8, pairedFiscalSerial: 'Z1A-02' },
      request: {
        ...creditNote, kind: 'debit' as const, divisaBs: 20,
        reference: { affectedInvoiceNumber: 7, affectedInvoiceDate: '2024-03-05', affectedMachineSerial: '' },
        customer: { doc: 'J-12345678-9', name: 'Farmacia Ñandú C.A.' },
      },
      commands: [
        'iF*000000000007', 'iD*20240305', 'iI*Z1A-02', 'iR*J-12345678-9', 'iS*FARMACIA NANDU C.A.',
        '`1000000365000001000ALCOHOL 70%', '220000000002000', '201000000002234', '108', '199',
      ],
    },
    {
      name: 'a credit note without declared bolivars declares no foreign currency',
      settings: { port: 'COM3', igtfEnabled: true, igtfFiscalMedium: 8 },
      request: { ...creditNote, fxPaidUsd: 5, divisaBs: 0 },
      commands: ['iF*000000000123', 'iD*05/03/2024', 'iI*Z1A-01', 'iR*V-00000000', 'iS*CONSUMIDOR FINAL', 'd1000000365000001000ALCOHOL 70%', '101', '199'],
    },
  ])('$name', async ({ settings, request, commands }) => {
    useSettings(settings);
    const result = await emitFiscalNote(request);
    expect(result).toMatchObject({ success: true, invoiceNumber: 124, commands });
    expect(emitted()).toEqual([commands]);
  });

  test('a printed note carries what it declared', async () => {
    const result = await emitFiscalNote(creditNote);
    expect(result.notaBs).toEqual({ exemptBs: 0, taxableBaseBs: 36.5, vatBs: 5.84, taxableBaseByRateBs: { '0.16': 36.5 } });
  });

  test('a printer refusal keeps its message with the printer’s error and status', async () => {
    bench.bridge.answer(() => JSON.stringify({ success: false, invoice_number: null, message: 'Papel', error: 3, status: 4 }));
    const result = await emitFiscalNote(creditNote);
    expect(result).toMatchObject({ success: false, message: 'Papel (error HKA 3, status 4)' });
    expect(result.notaBs).toBeUndefined();
  });

  test('no lines, and a host refusal without text', async () => {
    expect(await emitFiscalNote({ ...creditNote, lines: [] })).toMatchObject({ success: false, message: 'La nota no tiene líneas' });
    bench.bridge.answer(() => { throw new Error(''); });
    expect(await emitFiscalNote(creditNote)).toMatchObject({ success: false, message: expect.any(String) });
  });
});

describe('buildPaymentCommands', () => {
  test.each([
    { name: 'no payment, no IGTF', options: { igtf: false }, out: ['3', '101'] },
    {
      name: 'IGTF, one foreign payment covering everything, no more than the document',
      options: { igtf: true, igtfMedium: 8, documentBs: 100, payments: [{ medium: 2, amountBs: 120, isFx: true }] },
      out: ['3', '220000000010000', '108', '199'],
    },
    {
      name: 'IGTF without a medium: national payments take the rest',
      options: { igtf: true, documentBs: 100, payments: [{ medium: 2, amountBs: 40, isFx: true }, { medium: 4, amountBs: 30, isFx: false }, { medium: 1, amountBs: 30, isFx: false }] },
      out: ['3', '220000000004000', '204000000003000', '101', '199'],
    },
    {
      name: 'IGTF, a declared foreign base above what was paid in foreign currency is not used',
      options: { igtf: true, igtfMedium: 8, documentBs: 100, divisaAplicadaBs: 60, payments: [{ medium: 2, amountBs: 50, isFx: true }, { medium: 1, amountBs: 50, isFx: false }] },
      out: ['3', '220000000005000', '201000000005000', '108', '199'],
    },
    {
      name: 'a note on an IGTF printer with dollars paid: at the rate, capped at the document',
      options: { igtf: true, fxPaidUsd: 1, rate: 36.5, documentBs: 30 },
      out: ['220000000003000', '101', '199'],
    },
  ])('$name', ({ options, out }) => expect(buildPaymentCommands(options)).toEqual(out));
});

test('an invoice on a port the companion could not open: the answer’s message reworded', async () => {
  bench.bridge.answer(() => JSON.stringify({ success: false, invoice_number: 0, message: 'No se pudo abrir el puerto COM3: Access is denied.', error: 1, status: 0 }));
  const result = await emitFiscalInvoice({ ...igtfInvoice, cobroIgtf: false, payments: [] });
  expect(result.message).toBe('Otro programa está usando la impresora fiscal. Ciérrelo y vuelva a intentarlo. (Detalle técnico: COM3, Access is denied.)');
});
