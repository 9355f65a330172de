// @vitest-environment jsdom
// "Reimprimir factura" through a bridge stand-in: the last invoice read from the X report,
// the reprint command sent, and the texts the cashier reads.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { FiscalReprintDialog, reprintCommand } from './fiscal-reprint-dialog';
import { useFiscalBench } from './testing/fiscal-bench';

const bench = useFiscalBench((cmd) => cmd === 'hka_report'
  ? JSON.stringify({ ok: true, report: 'X', last_invoice_number: '00000123' })
  : JSON.stringify({ ok: true, printer_connected: true, port_opened: true, status: 4, error: 0, send_result: true, message: 'Impresora conectada.' }),
{ port: '/dev/ttyUSB0' });
afterEach(cleanup);

test.each([['123', 'RS00001230000123'], ['12345678', 'RS23456782345678'], ['0', 'RS00000000000000']])(
  'reprintCommand(%s) = %s', (number, command) => expect(reprintCommand(number)).toBe(command));

test('"Última" fills the last invoice; "Reimprimir" sends RS with it twice and closes', async () => {
  const onClose = vi.fn();
  render(<FiscalReprintDialog open onClose={onClose} />);
  fireEvent.click(screen.getByRole('button', { name: 'Última' }));
  expect(await screen.findByText('Última factura: N° 123. Revise y presione Reimprimir.')).toBeTruthy();
  expect((screen.getByLabelText('N° de factura a reimprimir') as HTMLInputElement).value).toBe('123');
  fireEvent.click(screen.getByRole('button', { name: 'Reimprimir' }));
  await waitFor(() => expect(onClose).toHaveBeenCalled());
  expect(bench.bridge.calls).toEqual([
    { cmd: 'hka_report', args: { port: '/dev/ttyUSB0', kind: 'X' } },
    { cmd: 'hka_run', args: { port: '/dev/ttyUSB0', cmd: 'RS00001230000123' } },
  ]);
});

test('a blank number, a printer that reported no invoice, and a refused reprint', async () => {
  render(<FiscalReprintDialog open onClose={() => {}} />);
  fireEvent.click(screen.getByRole('button', { name: 'Reimprimir' }));
  expect(await screen.findByText('Ingrese el número de factura a reimprimir.')).toBeTruthy();
  expect(bench.bridge.calls).toEqual([]);

  bench.bridge.answer((cmd) => cmd === 'hka_report'
    ? JSON.stringify({ ok: true, report: 'X', last_invoice_number: '0' })
    : JSON.stringify({ ok: false, printer_connected: false, port_opened: true, status: 0, error: 0, send_result: null, message: 'La impresora no responde.' }));
  fireEvent.click(screen.getByRole('button', { name: 'Última' }));
  expect(await screen.findByText('La impresora no reportó una última factura.')).toBeTruthy();
  fireEvent.change(screen.getByLabelText('N° de factura a reimprimir'), { target: { value: '45a' } });
  fireEvent.keyDown(screen.getByLabelText('N° de factura a reimprimir'), { key: 'Enter' });
  expect(await screen.findByText('No se pudo reimprimir: La impresora no responde.')).toBeTruthy();
  expect(bench.bridge.calls.at(-1)).toEqual({ cmd: 'hka_run', args: { port: '/dev/ttyUSB0', cmd: 'RS00000450000045' } });
});
