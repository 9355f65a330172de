// @vitest-environment jsdom
// The charge dialog as the cashier meets it: the holder's document, the account only when
// the terminal does not ask it, one charge however often "Cobrar" is pressed, and a
// refusal that leaves the form for another try.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { CardChargeDialog, NO_HOLDER_DOC, WAITING, type CardChargeDialogProps, type CardChargeRecord } from './card-charge-dialog';

afterEach(cleanup);

function show(over: Partial<CardChargeDialogProps> = {}) {
  const props = {
    open: true, amountBs: 1234.5, cardType: 'debito' as const, terminalLabel: 'Punto de prueba', asksAccountOnScreen: false,
    suggestedDoc: 'V-12.345.678', onClose: vi.fn(), onApproved: vi.fn(),
    onCharge: vi.fn<CardChargeDialogProps['onCharge']>(async () => ({ approved: true, message: 'Cobro aprobado.' })),
    ...over,
  };
  render(<CardChargeDialog {...props} />);
  return props;
}

const cobrar = () => screen.getByRole('button', { name: 'Cobrar' });

test('a double "Cobrar" sends one charge, and the dialog waits on the pin pad without a way out', async () => {
  let answer: (r: CardChargeRecord) => void = () => {};
  const props = show({ onCharge: vi.fn(() => new Promise<CardChargeRecord>((resolve) => (answer = resolve))) });
  const button = cobrar();
  fireEvent.click(button);
  fireEvent.click(button);
  fireEvent.dblClick(button);
  expect(await screen.findByText(WAITING)).toBeTruthy();
  expect(screen.getByRole('button', { name: 'Cobrando…' }).hasAttribute('disabled')).toBe(true);
  expect(screen.getByRole('button', { name: 'Cancelar' }).hasAttribute('disabled')).toBe(true);
  fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
  expect(props.onClose).not.toHaveBeenCalled();
  expect(props.onCharge).toHaveBeenCalledTimes(1);
  expect(props.onCharge).toHaveBeenCalledWith({ accountType: 'corriente', customerDoc: '12345678' });

  answer({ approved: true, message: 'Cobro aprobado.' });
  await waitFor(() => expect(props.onApproved).toHaveBeenCalledWith({ approved: true, message: 'Cobro aprobado.' }));
  expect(props.onClose).toHaveBeenCalledTimes(1);
});

test('Enter in the document field charges once, with the account chosen for a debit card', async () => {
  const props = show({ suggestedDoc: null });
  fireEvent.click(screen.getByLabelText('Ahorro'));
  const field = screen.getByLabelText('Cédula del titular de la tarjeta');
  fireEvent.change(field, { target: { value: 'V-9.876.543' } });
  fireEvent.submit(field.closest('form')!);
  fireEvent.submit(field.closest('form') ?? document.body);
  await waitFor(() => expect(props.onApproved).toHaveBeenCalled());
  expect(props.onCharge).toHaveBeenCalledTimes(1);
  expect(props.onCharge).toHaveBeenCalledWith({ accountType: 'ahorro', customerDoc: '9876543' });
});

test.each([
  { name: 'debit, the terminal asks', cardType: 'debito' as const, asks: true, shown: false },
  { name: 'debit, the terminal does not ask', cardType: 'debito' as const, asks: false, shown: true },
  { name: 'credit', cardType: 'credito' as const, asks: false, shown: false },
])('"Cuenta a debitar" for $name: shown $shown', async ({ cardType, asks, shown }) => {
  const props = show({ cardType, asksAccountOnScreen: asks });
  expect(screen.queryByText('Cuenta a debitar') !== null).toBe(shown);
  expect(screen.getByText(new RegExp(`^Tarjeta de ${cardType === 'credito' ? 'crédito' : 'débito'} · la naturaleza real`))).toBeTruthy();
  fireEvent.click(cobrar());
  await waitFor(() => expect(props.onCharge).toHaveBeenCalledWith({ accountType: 'corriente', customerDoc: '12345678' }));
});

test('without the holder\'s document nothing is sent', () => {
  const props = show();
  fireEvent.click(screen.getByLabelText('Otra cédula'));
  expect((screen.getByLabelText('Cédula del titular de la tarjeta') as HTMLInputElement).value).toBe('');
  fireEvent.click(cobrar());
  expect(screen.getByText(NO_HOLDER_DOC)).toBeTruthy();
  expect(props.onCharge).not.toHaveBeenCalled();
  // "Mismo cliente" puts the suggested digits back.
  fireEvent.click(screen.getByLabelText('Mismo cliente'));
  expect((screen.getByLabelText('Cédula del titular de la tarjeta') as HTMLInputElement).value).toBe('12345678');
});

test('a refusal shows its message and gives the form back; nothing is approved', async () => {
  const message = 'El punto de venta no respondió a tiempo (cobro). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.';
  const props = show({ onCharge: vi.fn(async () => ({ approved: false, message })) });
  fireEvent.click(cobrar());
  expect(await screen.findByText(message)).toBeTruthy();
  expect(cobrar().hasAttribute('disabled')).toBe(false);
  expect(props.onApproved).not.toHaveBeenCalled();
  expect(props.onClose).not.toHaveBeenCalled();
  expect(screen.getByText('Bs. 1.234,50')).toBeTruthy();
});
