import { expect, test } from 'vitest';
import { formatContingencyNumber, formatControlNumber, nextContingencyForm } from './contingency';

const batch = { series: 'B', siguiente: 'B-120', numberFrom: 100, controlFrom: 5000, controlPrefix: '00' };

test.each([
  { name: 'no batch', batch: null, form: { series: '', number: '', control: '' } },
  { name: 'the next form, its control alongside', batch, form: { series: 'B', number: '120', control: '5020' } },
  { name: 'a next form without a number', batch: { ...batch, siguiente: 'B-' }, form: { series: 'B', number: '', control: '' } },
  { name: 'a next form of 0', batch: { ...batch, siguiente: 'B-0' }, form: { series: 'B', number: '', control: '' } },
])('nextContingencyForm: $name', ({ batch: b, form }) => expect(nextContingencyForm(b)).toEqual(form));

test('the numbers are padded to 8; the series in capitals, the prefix only when there is one', () => {
  expect(formatContingencyNumber(' b2 ', '17')).toBe('B2-00000017');
  expect(formatControlNumber('00', 5020)).toBe('00-00005020');
  expect(formatControlNumber('', 5020)).toBe('00005020');
});
