// @vitest-environment jsdom
// Bound text fields: the number typing rule, what leaving stores, and the error
// message taking the hint's place.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useForm, type UseFormReturn } from 'react-hook-form';
import { afterEach, expect, test } from 'vitest';
import { FieldKit } from './field-kit';
import { FormShell } from './form-shell';
import { numberToText, sanitizeNumberText, textToNumber } from './number-text';

afterEach(cleanup);

test.each([
  ['12.3.4', '12.34'],
  ['1a2b', '12'],
  ['..5', '.5'],
  ['-3,50', '350'],
  ['', ''],
])('typing %j keeps %j', (typed, kept) => expect(sanitizeNumberText(typed)).toBe(kept));

test.each([
  ['12.34', 12.34],
  ['', ''],
  ['.', ''],
  ['7.', 7],
])('leaving with %j stores %j', (text, stored) => expect(textToNumber(text)).toBe(stored));

test.each([
  [undefined, ''],
  [Number.NaN, ''],
  [0, '0'],
  [2.5, '2.5'],
])('value %j shows %j', (value, shown) => expect(numberToText(value)).toBe(shown));

type Values = { monto: number | ''; nombre: string };
let form: UseFormReturn<Values>;

function Harness() {
  form = useForm<Values>({ defaultValues: { monto: '', nombre: '' } });
  return (
    <FormShell methods={form}>
      <FieldKit.Text name="monto" label="Monto" type="number" helperText="En dólares" />
      <FieldKit.Text name="nombre" label="Nombre" />
    </FormShell>
  );
}

test('a number field keeps one point while typing and stores a number on leaving', () => {
  render(<Harness />);
  const input = screen.getByLabelText('Monto') as HTMLInputElement;
  expect(input).toHaveProperty('type', 'text');
  expect(input.getAttribute('inputmode')).toBe('decimal');
  expect(input.getAttribute('autocomplete')).toBe('new-password');

  fireEvent.change(input, { target: { value: '12.3.4' } });
  expect(input.value).toBe('12.34');
  fireEvent.blur(input);
  expect(form.getValues('monto')).toBe(12.34);

  fireEvent.change(input, { target: { value: '' } });
  fireEvent.blur(input);
  expect(form.getValues('monto')).toBe('');
  expect(input.value).toBe('');
});

test('the form error replaces the hint and marks the field invalid', () => {
  render(<Harness />);
  expect(screen.getByText('En dólares')).toBeTruthy();
  act(() => form.setError('monto', { message: 'Indique un monto.' }));
  expect(screen.getByText('Indique un monto.')).toBeTruthy();
  expect(screen.queryByText('En dólares')).toBeNull();
  expect(screen.getByLabelText('Monto').getAttribute('aria-invalid')).toBe('true');
  expect(document.querySelector('form')?.noValidate).toBe(true);
});
