// @vitest-environment jsdom
// The chips as drawn: their texts and colours at both widths, and the pending chip
// only while something waits.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { TopBarChips, type TopBarChipsProps } from './top-bar-chips';

afterEach(cleanup);

const NOW = new Date('2026-12-17T15:00:00Z');
const BASE: TopBarChipsProps = {
  terminal: { code: 'CAJA-01', name: 'Mostrador 1' },
  fiscalSerial: 'Z7C0001234',
  now: NOW,
  usd: { rate: 500, effectiveDate: '2026-12-17', fechaRequerida: '2026-12-17', diaHabil: true, provisional: false },
  eur: null,
  sync: { lastSyncAt: '2026-12-17 14:30:00', online: true, servidorLento: false, now: NOW.getTime() },
  pending: 0,
  wide: true,
  large: true,
};

const chip = (id: string) => screen.getByTestId(id);
const seen = (id: string) => ({ text: chip(id).textContent, color: chip(id).dataset.color });

test.each([
  {
    name: 'the demo till at 1440 px',
    props: {},
    chips: {
      'chip-terminal': { text: 'CAJA-01 · Mostrador 1', color: 'default' },
      'chip-fiscal': { text: 'Z7C0001234', color: 'success' },
      'chip-reloj': { text: 'jueves, 17 dic., 11:00', color: 'default' },
      'chip-tasa': { text: 'Tasa USD 500,00 · EUR — Bs', color: 'warning' },
      'chip-sincronizacion': { text: 'Actualizado', color: 'success' },
    },
  },
  {
    name: 'below the large breakpoint',
    props: { wide: false, large: false },
    chips: {
      'chip-terminal': { text: 'CAJA-01', color: 'default' },
      'chip-fiscal': { text: 'Fiscal', color: 'success' },
      'chip-reloj': { text: '17/12, 11:00', color: 'default' },
      'chip-tasa': { text: '$500,00 · €—', color: 'warning' },
    },
  },
  {
    name: 'no printer, provisional rate, offline',
    props: {
      fiscalSerial: null,
      usd: { ...BASE.usd!, provisional: true },
      sync: { ...BASE.sync, online: false },
    },
    chips: {
      'chip-fiscal': { text: 'Sin impresora fiscal', color: 'error' },
      'chip-tasa': { text: 'Tasa provisional USD 500,00 · EUR — Bs', color: 'error' },
      'chip-sincronizacion': { text: 'Sin conexión', color: 'error' },
    },
  },
  { name: 'no selection', props: { terminal: null, wide: false }, chips: { 'chip-terminal': { text: 'Sin terminal', color: 'default' } } },
])('$name', ({ props, chips }) => {
  render(<TopBarChips {...BASE} {...props} />);
  for (const [id, expected] of Object.entries(chips)) expect(seen(id), id).toEqual(expected);
});

test('the pending chip counts the queue and opens its detail', () => {
  const onPendingClick = vi.fn();
  const { rerender } = render(<TopBarChips {...BASE} onPendingClick={onPendingClick} />);
  expect(screen.queryByTestId('chip-pendientes')).toBeNull();
  rerender(<TopBarChips {...BASE} pending={2} onPendingClick={onPendingClick} />);
  expect(seen('chip-pendientes')).toEqual({ text: '2 pendientes', color: 'warning' });
  fireEvent.click(chip('chip-pendientes'));
  expect(onPendingClick).toHaveBeenCalledTimes(1);
});

test('the rate tooltip explains the provisional rate', async () => {
  render(<TopBarChips {...BASE} usd={{ ...BASE.usd!, provisional: true, effectiveDate: '2026-12-16' }} />);
  fireEvent.mouseOver(chip('chip-tasa'));
  expect((await screen.findByRole('tooltip')).textContent).toMatch(/^TASA PROVISIONAL: la de fecha valor jue 17\/12 todavía no está en la caja/);
});
