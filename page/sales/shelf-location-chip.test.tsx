// @vitest-environment jsdom
// The shelf-location chip: its text and label from the usual location and the others.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { ShelfLocationChip, shelfLocationText, type ShelfLocations } from './shelf-location-chip';

afterEach(cleanup);

test.each<[string, ShelfLocations, { chip: string; label: string } | null]>([
  ['usual and two others', { ubicaciones: ['A-01', 'B-02', 'C-03'], ubicacionHabitual: 'A-01' },
    { chip: 'A-01 +2', label: 'Habitual: A-01 · También en: B-02, C-03' }],
  ['usual not among the codes', { ubicaciones: ['B-02'], ubicacionHabitual: 'A-01' },
    { chip: 'A-01 +1', label: 'Habitual: A-01 · También en: B-02' }],
  ['usual alone', { ubicaciones: ['A-01'], ubicacionHabitual: 'A-01' }, { chip: 'A-01', label: 'Habitual: A-01' }],
  ['no usual one', { ubicaciones: ['B-02', ' C-03 ', ''], ubicacionHabitual: null }, { chip: 'B-02 +1', label: 'En: B-02, C-03' }],
  ['one code, no usual one', { ubicaciones: ['B-02'] }, { chip: 'B-02', label: 'En: B-02' }],
  ['nothing', { ubicaciones: [], ubicacionHabitual: ' ' }, null],
  ['absent', {}, null],
])('%s', (_name, locations, wanted) => {
  expect(shelfLocationText(locations)).toEqual(wanted);
});

test('the chip carries its label for assistive technology, and nothing shows without locations', () => {
  const { container, rerender } = render(<ShelfLocationChip ubicaciones={['A-01', 'B-02']} ubicacionHabitual="A-01" />);
  expect(screen.getByLabelText('Habitual: A-01 · También en: B-02').textContent).toContain('A-01 +1');
  rerender(<ShelfLocationChip ubicaciones={[]} />);
  expect(container.textContent).toBe('');
});
