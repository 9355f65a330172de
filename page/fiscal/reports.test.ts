// Reports and counters read through a bridge stand-in: the mapping of the answers, the
// readers' fallbacks, and every kind of printer call reaching the host one at a time.
import { describe, expect, test } from 'vitest';
import { emitFiscalInvoice, emitFiscalNote } from './emit';
import { closeZReport, printXReport, readFiscalReport, readFiscalStatus, toFiscalReport } from './reports';
import { programTaxRates } from './tax-rates';
import { useFiscalBench } from './testing/fiscal-bench';

const bench = useFiscalBench();

describe('toFiscalReport', () => {
  test.each([
    { report: 'Z', kind: 'Z' }, { report: 'z', kind: 'X' }, { report: 'ZZ', kind: 'X' },
    { report: undefined, kind: 'X' }, { report: 'X', kind: 'X' },
  ])('report $report reads as kind $kind', ({ report, kind }) => expect(toFiscalReport({ report }).kind).toBe(kind));

  test('texts and amounts by key; missing or non-numeric amounts read 0', () => {
    const raw = {
      ok: true, report: 'X', machine_serial: 'Z1A0000001', rif: 'J-12345678-9', last_z_number: '0041', last_invoice_number: 123,
      free_sales: '10.50', general_rate1_sale: 100, general_rate1_tax: '16.00', reduced_rate2_sale: 'n/a',
      general_rate_devolution: 20, general_rate_tax_devolution: 3.2, igtf_base: 50, igtf_value: 1.5, igtf_base_debit: 5,
      igtf_value_debit: 0.15, igtf_base_devolution: 10, igtf_value_devolution: 0.3,
    };
    const report = toFiscalReport(raw);
    expect(report).toMatchObject({
      kind: 'X', machineSerial: 'Z1A0000001', rif: 'J-12345678-9', lastZNumber: '0041', lastInvoiceNumber: '123',
      printerDateTime: '', zReportDate: '', lastCreditNoteNumber: '',
      exemptSales: 10.5, generalRate1Sale: 100, generalRate1Tax: 16, reducedRate2Sale: 0, additionalRate3Tax: 0,
      igtfBaseNet: 45, igtfValueNet: 1.35, exemptNet: 10.5, totalTax: 12.8,
      totalSalesGross: 126.5, totalDevolution: 23.2, totalSalesNet: 103.3,
    });
    expect(report.raw).toBe(raw);
  });

  test('the nets are rounded once, from unrounded sums', () => {
    const report = toFiscalReport({ free_sales: 0.005, free_devolution: 0.004 });
    expect(report.totalSalesGross).toBe(0.01);
    expect(report.totalDevolution).toBe(0);
    expect(report.totalSalesNet).toBe(0);
  });
});

describe('the report readers', () => {
  const readers = [
    { name: 'readFiscalReport', cmd: 'hka_report', run: () => readFiscalReport('COM3'), refused: 'La impresora no devolvió el reporte', failed: 'Error al leer el reporte fiscal' },
    { name: 'printXReport', cmd: 'hka_print_x', run: () => printXReport('COM3'), refused: 'La impresora rechazó imprimir el Reporte X', failed: 'Error al imprimir el Reporte X' },
    { name: 'closeZReport', cmd: 'hka_close_z', run: () => closeZReport('COM3'), refused: 'La impresora rechazó el cierre Z', failed: 'Error al ejecutar el cierre Z' },
  ];

  test.each(readers)('$name: the report, its two fallbacks, and a message kept', async ({ cmd, run, refused, failed }) => {
    bench.bridge.answer(() => JSON.stringify({ ok: true, report: 'Z', machine_serial: 'Z1A01', free_sales: '12.34' }));
    const read = await run();
    expect(read).toMatchObject({ ok: true, report: { kind: 'Z', machineSerial: 'Z1A01', exemptSales: 12.34 } });
    expect(bench.bridge.calls.map((c) => c.cmd)).toEqual([cmd]);

    bench.bridge.answer(() => JSON.stringify({ ok: false }));
    expect(await run()).toEqual({ ok: false, message: refused });
    bench.bridge.answer(() => JSON.stringify({ ok: false, message: 'Tapa abierta' }));
    expect(await run()).toEqual({ ok: false, message: 'Tapa abierta' });
    bench.bridge.answer(() => { throw ''; }); // a refusal without text
    expect(await run()).toEqual({ ok: false, message: failed });
    bench.bridge.answer(() => { throw 'No se pudo abrir el puerto COM3: Access is denied.'; });
    expect(await run()).toEqual({
      ok: false,
      message: 'Otro programa está usando la impresora fiscal. Ciérrelo y vuelva a intentarlo. (Detalle técnico: COM3, Access is denied.)',
    });
  });

  test('a port the host could not open, answered without rejecting, reaches the operator reworded', async () => {
    bench.bridge.answer(() => JSON.stringify({ ok: false, report: 'X', error: 0, message: 'No se pudo abrir el puerto /dev/ttyUSB9: No such file or directory' }));
    const read = await readFiscalReport('/dev/ttyUSB9');
    expect(read.ok === false && read.message).toBe(
      'La impresora fiscal no responde. Revise que esté encendida y que su cable esté conectado a esta computadora, y vuelva a intentarlo. (Detalle técnico: /dev/ttyUSB9, No such file or directory)',
    );
  });

  test('readFiscalReport asks for the kind it is given', async () => {
    bench.bridge.answer(() => JSON.stringify({ ok: true, report: 'Z' }));
    await readFiscalReport('/dev/ttyUSB0', 'Z');
    expect(bench.bridge.calls).toEqual([{ cmd: 'hka_report', args: { port: '/dev/ttyUSB0', kind: 'Z' } }]);
  });
});

describe('readFiscalStatus', () => {
  test('the counters, 0 and "" when absent', async () => {
    bench.bridge.answer(() => JSON.stringify({ ok: true, last_invoice: 123, z_counter: 41, serial: 'Z1A01', invoices_today: 7 }));
    expect(await readFiscalStatus('COM3')).toEqual({
      invoicesToday: 7, lastCreditNote: 0, lastDebitNote: 0, lastInvoice: 123, lastNonFiscal: 0, zCounter: 41, rif: '', serial: 'Z1A01',
    });
  });

  test('null on an answer with ok false or a refused call', async () => {
    bench.bridge.answer(() => JSON.stringify({ ok: false, message: 'La impresora no respondió al status S1.' }));
    expect(await readFiscalStatus('COM3')).toBeNull();
    bench.bridge.answer(() => { throw 'Fallo interno: cancelado'; });
    expect(await readFiscalStatus('COM3')).toBeNull();
  });
});

test('readers, status, emitters and programming started together reach the host one at a time', async () => {
  bench.bridge.answer((cmd) => {
    if (cmd === 'hka_emit') return JSON.stringify({ success: true, invoice_number: 1, message: '' });
    if (cmd === 'hka_config') return JSON.stringify({ ok: true, sent: 4, message: '' });
    return JSON.stringify({ ok: true });
  });
  const line = { name: 'Gasa', unitPrice: 1, quantity: 1, vatRate: 0 };
  await Promise.all([
    readFiscalReport('COM3'),
    readFiscalStatus('COM3'),
    emitFiscalInvoice({ port: 'COM3', lines: [line], exchangeRateUsdBs: 36.5 }),
    printXReport('COM3'),
    emitFiscalNote({ port: 'COM3', kind: 'credit', reference: {}, lines: [line], exchangeRateUsdBs: 36.5 }),
    programTaxRates('COM3'),
    closeZReport('COM3'),
  ]);
  // The emitters read the settings before they queue: the order among them may differ.
  expect(bench.bridge.calls.map((c) => c.cmd).sort()).toEqual(['hka_close_z', 'hka_config', 'hka_emit', 'hka_emit', 'hka_print_x', 'hka_report', 'hka_status']);
  expect(bench.bridge.mostAtOnce).toBe(1);
});
