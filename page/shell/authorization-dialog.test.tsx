// @vitest-environment jsdom
// The PIN dialog's wiring over real SQLite and bcrypt: an operation naming no
// permission is refused whatever the PIN; an accepted PIN reaches the caller once
// and the dialog stays open for the caller to close.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import bcrypt from 'bcryptjs';
import { afterEach, expect, test, vi } from 'vitest';
import { upsertLocalSupervisors } from '../local-db/staff';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { TEXTO_SIN_PERMISO_INDICADO } from './authorization';
import { AuthorizationDialogFor } from './authorization-dialog';

useLocalDb();
afterEach(cleanup);

function submit(pin: string) {
  fireEvent.change(screen.getByLabelText('PIN'), { target: { value: pin } });
  fireEvent.click(screen.getByRole('button', { name: 'Autorizar' }));
}

test('a caller naming no permission gets a refusal for any PIN, loudly', async () => {
  await upsertLocalSupervisors([{ id: 's-1', fullName: 'S', pinHash: bcrypt.hashSync('2468', 4), permissions: ['pos.void'] }]);
  const loud = vi.spyOn(console, 'error').mockImplementation(() => {});
  const onSuccess = vi.fn();
  render(<AuthorizationDialogFor open reason="hacer algo" cashierId="u-1" onCancel={() => {}} onSuccess={onSuccess} />);
  submit('2468');
  await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(TEXTO_SIN_PERMISO_INDICADO));
  expect(onSuccess).not.toHaveBeenCalled();
  expect(loud).toHaveBeenCalled();
  expect(loud.mock.calls.flat().join(' ')).not.toContain('2468');
  loud.mockRestore();
});

test('an accepted PIN is handed to the caller with the authoriser, and the dialog stays open', async () => {
  await upsertLocalSupervisors([{ id: 's-1', fullName: 'S', pinHash: bcrypt.hashSync('2468', 4), permissions: ['pos.void'] }]);
  const onSuccess = vi.fn();
  render(
    <AuthorizationDialogFor open reason="anular el ticket" requiredPermission="pos.void" cashierId="u-1" onCancel={() => {}} onSuccess={onSuccess} />,
  );
  expect(screen.getByText('Ingrese el PIN de supervisor para anular el ticket.')).toBeTruthy();
  submit('2468');
  await waitFor(() => expect(onSuccess).toHaveBeenCalledWith('s-1', '2468'));
  expect(onSuccess).toHaveBeenCalledTimes(1);
  expect(screen.getByRole('dialog')).toBeTruthy();
});
