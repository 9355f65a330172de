// @vitest-environment jsdom
// The contingency form as the cashier fills it: numbers read from the branch's next form,
// the checks in the order of the fields, and the two ways out.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import type { Contingencia as ContingencyContext } from '../fiscal/contingency';
import { ContingencyInvoiceDialog } from './contingency-invoice-dialog';

afterEach(cleanup);

const context: ContingencyContext = {
  lotes: [{ series: 'b', siguiente: 'b-120', numberFrom: 100, controlFrom: 5000, controlPrefix: '00' }],
  maquina: { registro: 'Z1A0000001' },
};

function open(read: ContingencyContext | null) {
  const onResult = vi.fn();
  render(<ContingencyInvoiceDialog open provisionalNumber="1000007" loadContingencia={async () => read} onResult={onResult} />);
  return onResult;
}
const field = (name: string) => screen.getByRole('textbox', { name });
const register = () => fireEvent.click(screen.getByRole('button', { name: 'Registrar factura de contingencia' }));

test('fills the next form of the first batch and returns it in capitals with the prefix, cause and machine', async () => {
  const onResult = open(context);
  expect(screen.getByRole('dialog', { name: 'Factura de contingencia' })).toBeTruthy();
  expect(screen.getByText(/La impresora fiscal no emitió la factura de la venta 1000007\. Llene un formato/)).toBeTruthy();
  await waitFor(() => expect((field('Número') as HTMLInputElement).value).toBe('120'));
  expect((field('Número de control') as HTMLInputElement).value).toBe('5020');
  register();
  expect(onResult).toHaveBeenCalledExactlyOnceWith({
    series: 'B', number: '120', control: '5020', controlPrefix: '00', reason: 'maquina_inoperante',
    emittedAt: expect.any(String), machineRegistration: 'Z1A0000001',
  });
});

test.each([
  { name: 'empty series', series: ' ', number: '1', control: '1', text: 'Escriba la «Serie» que trae impresa el formato.' },
  { name: 'number 0', series: 'A', number: '0', control: '1', text: 'El «Número» del formato debe ser un entero mayor que cero.' },
  { name: 'no control', series: 'A', number: '3', control: '', text: 'El «Número de control» del formato debe ser un entero mayor que cero.' },
])('refuses an $name with its text', async ({ series, number, control, text }) => {
  const onResult = open(null);
  await screen.findByText(/Sin conexión con el servidor: escriba los números tal como vienen impresos/);
  fireEvent.change(field('Serie'), { target: { value: series } });
  fireEvent.change(field('Número'), { target: { value: number } });
  fireEvent.change(field('Número de control'), { target: { value: control } });
  register();
  expect(screen.getByText(text)).toBeTruthy();
  expect(onResult).not.toHaveBeenCalled();
});

test('only digits enter the numbers; a branch without forms is told so', async () => {
  open({ lotes: [] });
  await screen.findByText(/La sucursal no tiene formatos de contingencia disponibles/);
  fireEvent.change(field('Número'), { target: { value: '12-a3' } });
  expect((field('Número') as HTMLInputElement).value).toBe('123');
});

test('"Facturar después" gives no result', async () => {
  const onResult = open(context);
  fireEvent.click(screen.getByRole('button', { name: 'Facturar después' }));
  expect(onResult).toHaveBeenCalledExactlyOnceWith(null);
});
