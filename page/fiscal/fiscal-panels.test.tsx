// @vitest-environment jsdom
// The report card and the table of fiscal payment media, as the cashier reads them.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { FiscalMediumPanel, fiscalMediumRows } from './fiscal-medium-panel';
import { FiscalReportSummary } from './fiscal-report-summary';
import { toFiscalReport } from './reports';

afterEach(cleanup);

describe('FiscalReportSummary', () => {
  test('the lines of an X report; the reduced and additional rates and IGTF only when above 0', () => {
    const report = toFiscalReport({
      report: 'X', machine_serial: 'Z1A0000001', last_z_number: '41', last_invoice_number: '', free_sales: '10.5',
      general_rate1_sale: 1234.5, general_rate1_tax: 197.52, general_rate_devolution: 100, printer_datetime: '17/12/2026 06:50',
    });
    const { container } = render(<FiscalReportSummary report={report} />);
    const text = container.textContent ?? '';
    expect(screen.getByText('Reporte X · Máquina Z1A0000001')).toBeTruthy();
    expect(text).toContain('Último Z: 41 · Última factura: —');
    expect(text).toContain('Exento: Bs. 10,50');
    expect(text).toContain('Base 16%: Bs. 1.234,50 · IVA: Bs. 197,52');
    expect(text).not.toContain('Base 8%');
    expect(text).not.toContain('Base 31%');
    expect(text).not.toContain('IGTF');
    expect(text).toContain('IVA total: Bs. 197,52');
    expect(text).toContain('Devoluciones: Bs. 100,00');
    expect(text).toContain('Ventas netas: Bs. 1.342,52');
    expect(text).toContain('Fecha impresora: 17/12/2026 06:50');
  });

  test('a given title, and the lines that show only when above 0', () => {
    const report = toFiscalReport({ report: 'Z', reduced_rate2_sale: 50, reduced_rate2_tax: 4, additional_rate3_sale: 10, additional_rate3_tax: 3.1, igtf_value: 1.5 });
    const { container } = render(<FiscalReportSummary report={report} title="Cierre del día" />);
    const text = container.textContent ?? '';
    expect(screen.getByText('Cierre del día')).toBeTruthy();
    expect(text).toContain('Base 8%: Bs. 50,00 · IVA: Bs. 4,00');
    expect(text).toContain('Base 31%: Bs. 10,00 · IVA: Bs. 3,10');
    expect(text).toContain('IGTF: Bs. 1,50');
    expect(text).not.toContain('Fecha impresora');
  });
});

describe('FiscalMediumPanel', () => {
  const methods = [
    { name: 'Tarjeta de débito', method: 'TDD' },
    { name: 'Dólares en efectivo', method: 'EFECTIVO_USD', isFx: true },
    { name: 'Bolívares', method: 'EFECTIVO_BS' },
    { name: 'Cheque viejo', method: 'CHEQUE', isActive: false },
  ];

  test('active methods sorted by medium, with the IGTF row when the printer is programmed for it', () => {
    expect(fiscalMediumRows(methods, true, 8)).toEqual([
      { label: 'Bolívares', medium: 1, mediumLabel: 'EFECTIVO 1' },
      { label: 'IGTF (divisas)', medium: 8, mediumLabel: 'CHEQUE 2' },
      { label: 'Tarjeta de débito', medium: 13, mediumLabel: 'TARJETA 1' },
      { label: 'Dólares en efectivo', medium: 20, mediumLabel: 'DIVISA 1' },
    ]);
    expect(fiscalMediumRows(methods, false, 8).map((r) => r.mediumLabel)).toEqual(['EFECTIVO 1', 'EFECTIVO 2', 'TARJETA 1']);
  });

  test('shows its heading, rows and footnote; nothing at all without methods', () => {
    const { container, rerender } = render(<FiscalMediumPanel methods={methods} igtfEnabled igtfMedium={8} />);
    expect(screen.getByText('Correspondencia con el Reporte X (medio de pago fiscal):')).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Bolívares → EFECTIVO 1', 'IGTF (divisas) → CHEQUE 2', 'Tarjeta de débito → TARJETA 1', 'Dólares en efectivo → DIVISA 1',
    ]);
    expect(screen.getByText('Los nombres (EFECTIVO 1, TARJETA 1…) son los de fábrica de la impresora; se pueden reprogramar.')).toBeTruthy();
    rerender(<FiscalMediumPanel methods={[]} igtfEnabled igtfMedium={8} />);
    expect(container.innerHTML).toBe('');
  });
});
