// @vitest-environment jsdom
// Count and serial fields as the cashier types them: digits only, the total, one field per
// bill, and one box with a serial per line past 25 bills.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, expect, test } from 'vitest';
import type { SerialsByDenomination } from './bill-rows';
import { missingSerials } from './bill-rows';
import { BillCountInput } from './bill-count-input';
import { BillSerialsInput, linesToSerials, serialsToLines } from './bill-serials-input';
import type { BillCounts } from './denominations';

afterEach(cleanup);

let seen: { counts: BillCounts; serials: SerialsByDenomination } = { counts: {}, serials: {} };

function Harness({ currency = 'USD', initial = {}, obligatorio = false }: { currency?: string; initial?: BillCounts; obligatorio?: boolean }) {
  const [counts, setCounts] = useState<BillCounts>(initial);
  const [serials, setSerials] = useState<SerialsByDenomination>({});
  seen = { counts, serials };
  return (
    <>
      <BillCountInput currency={currency} counts={counts} onChange={setCounts} label="Billetes que entran a la gaveta" />
      <BillSerialsInput currency={currency} counts={counts} serials={serials} onChange={setSerials} obligatorio={obligatorio} />
    </>
  );
}

test('counts take digits only and show the total; serials appear once a bill is counted', () => {
  render(<Harness />);
  expect(screen.queryByRole('button', { name: 'Seriales de los billetes' })).toBeNull();
  fireEvent.change(screen.getByLabelText('$20'), { target: { value: '2a' } });
  fireEvent.change(screen.getByLabelText('$5'), { target: { value: '1' } });
  expect((screen.getByLabelText('$20') as HTMLInputElement).value).toBe('2');
  expect(screen.getByText('$45,00')).toBeTruthy();

  fireEvent.click(screen.getByRole('button', { name: 'Seriales de los billetes' }));
  expect(screen.getByText('0 de 3 · opcional')).toBeTruthy();
  const twenties = screen.getByRole('group', { name: '$20 · 2 billetes' });
  fireEvent.change(within(twenties).getByLabelText('Serial del billete 2'), { target: { value: 'AB123' } });
  expect(screen.getByRole('group', { name: '$5 · 1 billete' })).toBeTruthy();
  expect(screen.getByText('1 de 3 · opcional')).toBeTruthy();
  expect(seen.serials[20]).toEqual(['', 'AB123']);
});

test('euros are labelled with their symbol, and obligatory serials open from the start', () => {
  render(<Harness currency="EUR" initial={{ 50: '1' }} obligatorio />);
  expect(screen.getByLabelText('€500')).toBeTruthy();
  expect(screen.getByText('€ 50,00')).toBeTruthy();
  expect(screen.getByText('0 de 1 · obligatorio')).toBeTruthy();
  expect(within(screen.getByRole('group', { name: '€50 · 1 billete' })).getByLabelText('Serial del billete 1')).toBeTruthy();
});

test('30 bills of one value share one box; a blank line leaves that bill without serial', () => {
  render(<Harness initial={{ 1: '30' }} obligatorio />);
  const group = screen.getByRole('group', { name: '$1 · 30 billetes' });
  expect(within(group).queryByLabelText('Serial del billete 1')).toBeNull();
  const box = within(group).getByLabelText('Un serial por renglón — 30 billetes');
  expect(screen.getByText('Un renglón por billete, en orden. El renglón en blanco es el billete sin anotar.')).toBeTruthy();
  fireEvent.change(box, { target: { value: ' S1 \n\nS3\n' } });
  expect((box as HTMLTextAreaElement).value).toBe(' S1 \n\nS3\n'); // the new line stays while typing
  expect(seen.serials[1]).toEqual(['S1', '', 'S3', '']);
  expect(screen.getByText('2 de 30 · obligatorio')).toBeTruthy();
  const missing = missingSerials({ tipo: 'carga', currency: 'USD', counts: seen.counts, serials: seen.serials });
  expect(missing).toHaveLength(28);
  expect(missing[0]).toEqual({ key: '1-2', denomination: 1, position: 2 });
});

test('the box shows the serials in order without trailing blank lines', () => {
  expect(serialsToLines(['A', '', 'C', '', ' '])).toBe('A\n\nC');
  expect(linesToSerials(' A \r\n\nC')).toEqual(['A', '', 'C']);
});
