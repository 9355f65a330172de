// @vitest-environment jsdom
// Where the menu opens from, over the real schema: the sales screen's footer offers it for a
// provider with any service and opens it at the counter; installing, only a pin-pad provider
// opens it, in installation mode. No provider, no button.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { setLocalSetting } from '../../local-db/settings';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import { PAYMENT_SERVICES_SETTING, paymentServicesQueryKey } from '../../providers/payment-services';
import { BottomBar } from '../../sales/bottom-bar';
import { useProviderMenu } from './use-provider-menu';

useLocalDb();
afterEach(cleanup);

function Footer({ instalacion }: { instalacion: boolean }) {
  const menu = useProviderMenu({ instalacion });
  return (
    <>
      <BottomBar terminalDriver={menu.driver} onProviderMenu={menu.open} />
      {menu.dialog}
    </>
  );
}

async function show(servicios: string[] | null, instalacion = false) {
  if (servicios) await setLocalSetting(PAYMENT_SERVICES_SETTING, JSON.stringify({ proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios }));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <Footer instalacion={instalacion} />
    </QueryClientProvider>,
  );
  // The configuration read: from here on, the footer shows what it will show.
  await waitFor(() => expect(client.getQueryState(paymentServicesQueryKey)?.status).toBe('success'));
}

test.each([
  { servicios: ['validar_pago_movil'], instalacion: false, title: 'Menú del punto de venta', first: 'Validar Pago Móvil' },
  { servicios: ['pinpad'], instalacion: true, title: 'Pinpad del punto de venta', first: 'Pruebas de comunicación' },
])('with $servicios (installing: $instalacion) the button opens "$title"', async ({ servicios, instalacion, title, first }) => {
  await show(servicios, instalacion);
  fireEvent.click(await screen.findByRole('button', { name: 'Menú del punto de venta' }));
  const menu = await screen.findByRole('dialog', { name: new RegExp(title) });
  expect(within(menu).getAllByRole('region')[0]?.querySelector('button')?.textContent).toBe(first);
});

test.each([
  { name: 'no configuration', servicios: null, instalacion: false },
  { name: 'no service', servicios: [], instalacion: false },
  { name: 'bank services only, installing', servicios: ['validar_pago_movil'], instalacion: true },
])('$name: no menu to open', async ({ servicios, instalacion }) => {
  await show(servicios, instalacion);
  expect(screen.getByRole('button', { name: 'Medios X' })).toBeTruthy();
  expect(screen.queryByRole('button', { name: 'Menú del punto de venta' })).toBeNull();
});
