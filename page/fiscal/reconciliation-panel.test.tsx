// @vitest-environment jsdom
// The panel "Cuadre con el sistema" as the supervisor reads it before the Z.
import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { preZFromDocuments, preZSchema, type PreZDocument } from './pre-z';
import { ReconciliationPanel } from './reconciliation-panel';
import { toFiscalReport } from './reports';

afterEach(cleanup);

const sale = (over: Partial<PreZDocument>): PreZDocument => ({
  createdAt: '2026-12-17T14:00:00Z', exchangeRateUsdBs: 40, fiscalDocumentNumber: 1, igtfAmountUsd: 0, igtfBaseBs: null, igtfRate: null,
  subtotalExemptBs: 0, subtotalTaxableBs: 100, taxableBaseByRateBs: null, totalBs: 112, type: 'sale', vatAmountBs: 12, ...over,
});

test('all rows within the bound, some by rounding: the chip, the period, the ✓ with its difference and the rounding note', () => {
  const data = preZFromDocuments([sale({})], null, 'Z1A0000001');
  const report = toFiscalReport({ general_rate1_sale: 100, general_rate1_tax: 12.01, last_invoice_number: '1' });
  const { container } = render(<ReconciliationPanel data={data} report={report} />);
  const panel = screen.getByRole('region', { name: 'Cuadre con el sistema' });
  expect(within(panel).getByText('Cuadra')).toBeTruthy();
  expect(within(panel).getByText('Sin cierre Z previo guardado en este equipo: incluye todo lo que tiene guardado.')).toBeTruthy();
  const iva = within(panel).getByRole('row', { name: /^IVA/ });
  expect(iva.textContent).toBe('IVA12,0012,01✓-0,01');
  const text = container.textContent ?? '';
  expect(text).toContain('Facturas 1–1 · 1 doc. · Máquina: última 1');
  expect(text).toContain('Ventas netas, Base imponible + IVA, IVA difieren por Bs -0,01 / -0,01 / -0,01: es el redondeo del acumulador');
  expect(text).toContain('así que el margen queda acotado a Bs 0,01 con 1 documento. La base imponible y el exento cuadran exactos, que es el control');
  expect(screen.getByText('La base imponible y el exento cuadran exactos').tagName).toBe('B');
  expect(text).toContain('Sin conexión: el cuadre se armó con lo que guarda este equipo');
});

test('the back end\'s answer: its last Z, a failed row in red, shifts and media with their IGTF row', () => {
  const data = preZSchema.parse({
    lastZ: { closedAt: '2026-12-16T23:00:00Z', lastInvoiceNumber: '00000009', zNumber: 6 },
    machineSerial: 'Z1A0000001',
    period: { invoiceCount: 2, firstInvoice: 10, lastInvoice: 11, creditNoteCount: 1, debitNoteCount: 0 },
    system: { salesGrossBs: 232, salesNetBs: 232, taxableBaseBs: 200, vatBs: 32, igtfBs: 3, igtfExacto: true },
    byMedium: [{ medium: 1, methods: ['EFECTIVO_BS'], amountBs: 229 }, { medium: 20, methods: ['IGTF'], amountBs: 3 }],
    bySession: [
      { sessionId: 's-1', cashierName: 'Ana Pérez', status: 'closed', invoiceCount: 1, totalBs: 116 },
      { sessionId: 's-2', cashierName: null, status: 'open', invoiceCount: 1, totalBs: 116 },
    ],
  });
  const report = toFiscalReport({ general_rate1_sale: 200, general_rate1_tax: 32, igtf_value: 3.5, last_invoice_number: '11' });
  const { container } = render(<ReconciliationPanel data={data} report={report} />);
  const text = container.textContent ?? '';
  expect(screen.getByText('1 diferencia')).toBeTruthy();
  expect(screen.getByText('Desde el Z N° 6 (factura 00000009)')).toBeTruthy();
  expect(screen.getByRole('row', { name: /^IGTF/ }).textContent).toBe('IGTF3,003,50-0,50');
  expect(text).toContain('IGTF no cuadra: la diferencia pasa lo que puede aportar el redondeo (Bs 0,02 con 3 documentos).');
  expect(text).toContain('Facturas 10–11 · 2 doc. · 1 NC · Máquina: última 11');
  expect(text).not.toContain('Sin conexión');
  expect(screen.getByText('Por sesión de caja')).toBeTruthy();
  expect(screen.getByRole('row', { name: /Sin cajero · abierta/ }).textContent).toBe('Sin cajero · abierta1 doc.116,00');
  expect(screen.getByRole('row', { name: /Suma de turnos/ }).textContent).toBe('Suma de turnos232,00');
  expect(screen.getByRole('row', { name: /DIVISA 1/ }).textContent).toBe('DIVISA 1IGTF3,00');
  expect(text).toContain('El IGTF tiene su propio renglón: en el papel sale con el nombre de fábrica de ese medio.');
  expect(text).not.toContain('son IGTF, no mercancía');
});
