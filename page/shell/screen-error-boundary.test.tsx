// @vitest-environment jsdom
// A zone that fails to draw shows the reload panel in its place; its neighbour stays.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { PANTALLA_CAIDA, ScreenErrorBoundary } from './screen-error-boundary';

afterEach(cleanup);

function Throws(): never {
  throw new Error('se rompió');
}

test('the failing zone shows the panel; the other zone keeps its content', () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  render(
    <>
      <ScreenErrorBoundary zona="barra superior" compact>
        <p>Barra</p>
      </ScreenErrorBoundary>
      <ScreenErrorBoundary zona="pantalla de la caja">
        <Throws />
      </ScreenErrorBoundary>
    </>,
  );
  expect(screen.getByText('Barra')).toBeTruthy();
  const panel = screen.getByRole('alert');
  expect(panel.textContent).toContain(PANTALLA_CAIDA);
  expect(panel.textContent).toContain('Lo ya cobrado queda en este equipo y se sube solo. Recargue la pantalla para seguir.');
  expect(screen.getByRole('button', { name: 'Recargar' })).toBeTruthy();
  expect(logged.mock.calls.some(([first]) => first === '[pantalla] se cayó pantalla de la caja:')).toBe(true);
  logged.mockRestore();
});
