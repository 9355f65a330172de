// @vitest-environment jsdom
// The registration form as a cashier uses it: person or company, checks shown once a
// field is left, Enter from field to field and to "Registrar", the e-mail domain chips.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { CustomerRegistrationForm } from './customer-registration-form';

afterEach(cleanup);

test.each([
  { doc: 'V-12345678', title: 'Registrar cliente', docLabel: 'Cédula validada', nameLabel: 'Nombre Completo *' },
  { doc: 'J-305678910', title: 'Registrar empresa', docLabel: 'RIF validado', nameLabel: 'Razón Social *' },
])('$doc: "$title"', ({ doc, title, docLabel, nameLabel }) => {
  render(<CustomerRegistrationForm doc={doc} onSubmit={vi.fn()} onCancel={vi.fn()} />);
  expect(screen.getByRole('heading', { name: title })).toBeTruthy();
  expect((screen.getByLabelText(docLabel) as HTMLInputElement).value).toBe(doc);
  expect(screen.getByLabelText(nameLabel)).toBeTruthy();
});

test('an invalid document shows its reason and cannot be registered', () => {
  render(<CustomerRegistrationForm doc="V-12345" onSubmit={vi.fn()} onCancel={vi.fn()} />);
  fireEvent.change(screen.getByLabelText('Nombre Completo *'), { target: { value: 'Pedro Pérez' } });
  expect(screen.getByText('La cédula debe tener entre 6 y 9 dígitos.')).toBeTruthy();
  expect((screen.getByRole('button', { name: 'Registrar' }) as HTMLButtonElement).disabled).toBe(true);
});

test('checks show after leaving a field; Enter walks the fields and submits from the address', () => {
  const onSubmit = vi.fn();
  render(<CustomerRegistrationForm doc="V-12345678" onSubmit={onSubmit} onCancel={vi.fn()} />);
  const name = screen.getByLabelText('Nombre Completo *');
  fireEvent.change(name, { target: { value: 'Pe' } });
  expect(screen.queryByText('El nombre necesita al menos 3 letras.')).toBeNull();
  fireEvent.blur(name);
  expect(screen.getByText('El nombre necesita al menos 3 letras.')).toBeTruthy();
  fireEvent.keyDown(name, { key: 'Enter' });
  expect(document.activeElement).not.toBe(screen.getByLabelText('Teléfono'));
  fireEvent.change(name, { target: { value: 'pedro pérez' } });
  fireEvent.keyDown(name, { key: 'Enter' });
  expect(document.activeElement).toBe(screen.getByLabelText('Teléfono'));
  fireEvent.change(screen.getByLabelText('Teléfono'), { target: { value: '0414-5551234' } });
  fireEvent.keyDown(screen.getByLabelText('Teléfono'), { key: 'Enter' });
  expect(document.activeElement).toBe(screen.getByLabelText('Correo'));
  fireEvent.keyDown(screen.getByLabelText('Correo'), { key: 'Enter' });
  const address = screen.getByLabelText('Dirección');
  expect(document.activeElement).toBe(address);
  fireEvent.change(address, { target: { value: 'Av. Bolívar' } });
  fireEvent.keyDown(address, { key: 'Enter' });
  expect(onSubmit).toHaveBeenCalledWith({ doc: 'V-12345678', name: 'pedro pérez', phone: '0414-5551234', email: '', address: 'Av. Bolívar' });
});

test.each([
  { typed: 'ana', chip: 'gmail.com', email: 'ana@gmail.com' },
  { typed: 'ana@hot', chip: 'hotmail.com', email: 'ana@hotmail.com' },
])('"$typed" completed with $chip keeps the focus in the field', ({ typed, chip, email }) => {
  render(<CustomerRegistrationForm doc="V-12345678" onSubmit={vi.fn()} onCancel={vi.fn()} />);
  const field = screen.getByLabelText('Correo') as HTMLInputElement;
  field.focus();
  fireEvent.change(field, { target: { value: typed } });
  expect(screen.getByText('Completar con:')).toBeTruthy();
  const button = screen.getByRole('button', { name: chip });
  expect(fireEvent.mouseDown(button)).toBe(false); // the default (moving the focus) is prevented
  fireEvent.click(button);
  expect(field.value).toBe(email);
  expect(document.activeElement).toBe(field);
  expect(screen.queryByText('Completar con:')).toBeNull();
});
