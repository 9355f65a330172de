// @vitest-environment jsdom
// DateField shows DD/MM/YYYY and hands "YYYY-MM-DD" texts to its owner.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { DateField } from './date-field';

afterEach(cleanup);

const shown = (container: HTMLElement) => container.querySelector<HTMLInputElement>('input')?.value;

test.each([
  { value: '2024-05-02', text: '02/05/2024' },
  { value: '2024-05-02T13:45:00Z', text: '02/05/2024' },
  { value: '2024-02-30', text: '' },
  { value: 'ayer', text: '' },
  { value: '', text: '' },
])('value $value shows "$text"', ({ value, text }) => {
  const { container } = render(<DateField label="Fecha" value={value} onChange={() => {}} />);
  expect(shown(container)).toBe(text);
});

test('picking a day emits YYYY-MM-DD', async () => {
  const onChange = vi.fn();
  render(<DateField label="Fecha" value="2024-05-02" onChange={onChange} />);
  fireEvent.click(screen.getByRole('button', { name: /^Elige fecha/ }));
  const calendar = await screen.findByRole('grid');
  fireEvent.click(within(calendar).getByRole('gridcell', { name: '15' }));
  expect(onChange).toHaveBeenLastCalledWith('2024-05-15');
});

test('clearing emits an empty text', () => {
  const onChange = vi.fn();
  render(<DateField label="Fecha" value="2024-05-02" onChange={onChange} />);
  fireEvent.click(screen.getByRole('button', { name: /limpiar|clear|borrar/i }));
  expect(onChange).toHaveBeenLastCalledWith('');
});
