// @vitest-environment jsdom
// push/replace start the progress bar only toward another path; the router
// finishing on the new location ends it.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterAll, afterEach, expect, test, vi } from 'vitest';
import { MemoryRouter } from 'react-router';
import { finishProgress, progressStarted, targetPathname } from './progress';
import { RouteProgressDone } from './route-progress';
import { usePathname, useRouteSearchParams } from './use-pathname';
import { useRouter, type AppRouter } from './use-router';

afterEach(() => {
  cleanup();
  finishProgress();
});

// The bar fades out on timers of its own; on a slow machine they outlive the last test
// and then touch a document that is gone. Wait for the bar to leave the page.
afterAll(async () => {
  await vi.waitFor(() => expect(document.getElementById('nprogress')).toBeNull(), { timeout: 5_000, interval: 50 });
});

let router: AppRouter;
function Probe({ finish = false }: { finish?: boolean }) {
  router = useRouter();
  const params = useRouteSearchParams();
  return (
    <>
      {finish && <RouteProgressDone />}
      <p data-testid="where">{`${usePathname()}?${params.toString()}`}</p>
    </>
  );
}

const renderAt = (path: string, finish = false) =>
  render(
    <MemoryRouter initialEntries={[path]}>
      <Probe finish={finish} />
    </MemoryRouter>,
  );

test.each([
  { from: '/ventas', to: '/ventas?pagina=2', starts: false },
  { from: '/ventas', to: '/ventas#arriba', starts: false },
  { from: '/ventas?pagina=2', to: '/ventas', starts: false },
  { from: '/ventas', to: '/caja', starts: true },
  { from: '/ventas', to: '/caja?turno=1', starts: true },
])('push $to from $from starts the bar: $starts', ({ from, to, starts }) => {
  renderAt(from);
  act(() => router.push(to));
  expect(progressStarted()).toBe(starts);
  const [path, query = ''] = to.split('#')[0]!.split('?');
  expect(screen.getByTestId('where').textContent).toBe(`${path}?${query}`);
});

test('replace to another path starts the bar; the router settling ends it', () => {
  renderAt('/ventas', true);
  act(() => router.replace('/caja'));
  expect(screen.getByTestId('where').textContent).toBe('/caja?');
  expect(progressStarted()).toBe(false);
});

test('a target that cannot be parsed counts as an empty path', () => {
  expect(targetPathname('http://[::1', 'http://x/')).toBe('');
  expect(targetPathname('/caja?x=1#y', 'http://127.0.0.1:9/ventas')).toBe('/caja');
});
