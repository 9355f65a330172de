// @vitest-environment jsdom
// The F1 help lists every shortcut and closes with "Cerrar".
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { SHORTCUTS } from './shortcuts';
import { ShortcutsDialog } from './shortcuts-dialog';

afterEach(cleanup);

test('lists the 17 shortcuts and closes', () => {
  const onClose = vi.fn();
  render(<ShortcutsDialog open onClose={onClose} />);
  const dialog = screen.getByRole('dialog', { name: 'Atajos de teclado' });
  expect(within(dialog).getAllByRole('listitem')).toHaveLength(17);
  expect(SHORTCUTS).toHaveLength(17);
  expect(within(dialog).getByText('Buscar un ticket por número para devolución')).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Cerrar' }));
  expect(onClose).toHaveBeenCalledTimes(1);
});
