// @vitest-environment jsdom
// The customer chip: empty, a registered customer, one attached by document alone, with
// profile alerts, and in a return, where the customer cannot be removed.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { CustomerChip, NO_CUSTOMER_TEXT, RETURN_LOCK_TEXT, type CustomerChipProps } from './customer-chip';
import type { CartCustomer } from './customers-at-counter';

afterEach(cleanup);

const COMPANY: CartCustomer = { id: 'c-empresa', doc: 'J-305678910', name: 'Clínica Los Samanes, C.A.', type: 'Corporativo' };
const BY_DOCUMENT: CartCustomer = { doc: 'V-12345678', name: 'Nuevo Cliente', type: 'Nuevo' };

test.each<{ name: string; props: Omit<CustomerChipProps, 'onRemove' | 'onViewProfile'>; profile?: boolean; texts: string[];
  profileButton: boolean; end: 'quitar' | 'candado' | 'nada'; alert: boolean }>([
  { name: 'no customer', props: { customer: null }, profile: true,
    texts: ['Cliente Actual:', NO_CUSTOMER_TEXT], profileButton: false, end: 'nada', alert: false },
  { name: 'a registered customer', props: { customer: COMPANY }, profile: true,
    texts: ['Cliente Actual:', 'J-30567891-0', 'Clínica Los Samanes, C.A.', '· Corporativo'], profileButton: true, end: 'quitar', alert: false },
  { name: 'a registered customer, no profile yet', props: { customer: COMPANY }, profile: false,
    texts: ['J-30567891-0'], profileButton: false, end: 'quitar', alert: false },
  { name: 'a customer attached by document alone', props: { customer: BY_DOCUMENT }, profile: true,
    texts: ['V-12345678', 'Nuevo Cliente', '· Nuevo'], profileButton: false, end: 'quitar', alert: false },
  { name: 'profile alerts', props: { customer: COMPANY, hasAlerts: true }, profile: true,
    texts: ['Clínica Los Samanes, C.A.'], profileButton: true, end: 'quitar', alert: true },
  { name: 'alerts without a customer stay plain', props: { customer: null, hasAlerts: true },
    texts: [NO_CUSTOMER_TEXT], profileButton: false, end: 'nada', alert: false },
  { name: 'a return', props: { customer: COMPANY, returnMode: true }, profile: true,
    texts: ['Clínica Los Samanes, C.A.'], profileButton: true, end: 'candado', alert: false },
])('$name', ({ props, profile, texts, profileButton, end, alert }) => {
  const onRemove = vi.fn();
  const onViewProfile = vi.fn();
  render(<CustomerChip {...props} onRemove={onRemove} onViewProfile={profile ? onViewProfile : undefined} />);
  const chip = screen.getByRole('group', { name: 'Cliente Actual' });
  for (const text of texts) expect(within(chip).getByText(text)).toBeTruthy();
  expect(chip.getAttribute('data-alerta')).toBe(alert ? 'si' : null);

  const ver = within(chip).queryByRole('button', { name: 'VER PERFIL' });
  expect(Boolean(ver)).toBe(profileButton);
  if (ver) {
    fireEvent.click(ver);
    expect(onViewProfile).toHaveBeenCalledWith('c-empresa');
  }

  const quitar = within(chip).queryByRole('button', { name: 'quitar cliente' });
  expect(Boolean(quitar)).toBe(end === 'quitar');
  expect(Boolean(within(chip).queryByRole('img', { name: RETURN_LOCK_TEXT }))).toBe(end === 'candado');
  if (quitar) {
    fireEvent.click(quitar);
    expect(onRemove).toHaveBeenCalledTimes(1);
  }
});
