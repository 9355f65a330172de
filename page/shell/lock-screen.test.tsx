// @vitest-environment jsdom
// The lock screen against real SQLite and bcrypt: only the signed-in cashier's own
// password unlocks; another's is "Clave incorrecta." and empties the field; Escape
// does nothing; repeated failures earn a wait.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import bcrypt from 'bcryptjs';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { upsertLocalCashiers } from '../local-db/staff';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { SessionUser } from '../session/session-user';
import { LockScreen, unlockThrottle } from './lock-screen';

useLocalDb();
afterEach(cleanup);

const ana: SessionUser = { id: 'c-ana', username: 'ana', email: 'ana@caja.demo', fullName: 'Ana Pérez', role: { name: 'cajero' }, displayName: 'Ana Pérez' };

beforeEach(async () => {
  unlockThrottle.clearForTests();
  await upsertLocalCashiers([
    { id: 'c-ana', username: 'ana', email: 'ana@caja.demo', fullName: 'Ana Pérez', role: 'cajero', passwordHash: bcrypt.hashSync('clave-ana', 4) },
    { id: 'c-luis', username: 'luis', email: 'luis@caja.demo', fullName: 'Luis Díaz', role: 'cajero', passwordHash: bcrypt.hashSync('clave-luis', 4) },
  ]);
});

function renderLock() {
  const onUnlock = vi.fn();
  const onSwitchCashier = vi.fn();
  render(<LockScreen user={ana} onUnlock={onUnlock} onSwitchCashier={onSwitchCashier} />);
  const field = screen.getByLabelText('Clave') as HTMLInputElement;
  const type = (text: string) => {
    fireEvent.change(field, { target: { value: text } });
    fireEvent.click(screen.getByRole('button', { name: 'Continuar' }));
  };
  return { field, type, onUnlock, onSwitchCashier };
}

test('shows who is locked out, with the field focused and "Continuar" off while empty', () => {
  const { field } = renderLock();
  expect(screen.getByRole('heading', { name: 'Mostrador bloqueado' })).toBeTruthy();
  expect(screen.getByText('Ana Pérez')).toBeTruthy();
  expect(screen.getByText('La venta en curso y la caja siguen abiertas. Ingrese su clave para continuar.')).toBeTruthy();
  expect(document.activeElement).toBe(field);
  expect((screen.getByRole('button', { name: 'Continuar' }) as HTMLButtonElement).disabled).toBe(true);
  fireEvent.keyDown(field, { key: 'Escape' });
  expect(screen.getByRole('heading', { name: 'Mostrador bloqueado' })).toBeTruthy();
});

test('another cashier\'s password does not unlock; the own one does', async () => {
  const { field, type, onUnlock } = renderLock();
  type('clave-luis');
  expect(await screen.findByText('Clave incorrecta.')).toBeTruthy();
  expect(field.value).toBe('');
  expect(onUnlock).not.toHaveBeenCalled();
  type('clave-ana');
  await waitFor(() => expect(onUnlock).toHaveBeenCalledTimes(1));
  expect(field.value).toBe('');
});

test('after three wrong passwords the fourth earns a wait, and the right one is held back during it', async () => {
  const { type, onUnlock } = renderLock();
  for (let i = 1; i <= 3; i += 1) {
    type(`mala-${i}`);
    await waitFor(() => expect(unlockThrottle.remainingMs('c-ana') === 0 && screen.queryByText('Clave incorrecta.')).toBeTruthy());
  }
  type('mala-4');
  expect(await screen.findByText('Clave incorrecta. Por seguridad, espere 1 segundo antes de volver a intentar.')).toBeTruthy();
  type('clave-ana');
  expect(await screen.findByText('Por seguridad, espere 1 segundo antes de volver a intentar.')).toBeTruthy();
  expect(onUnlock).not.toHaveBeenCalled();
});

test('"Cambiar de cajero" hands over', () => {
  const { onSwitchCashier } = renderLock();
  fireEvent.click(screen.getByRole('button', { name: 'Cambiar de cajero' }));
  expect(onSwitchCashier).toHaveBeenCalledTimes(1);
});
