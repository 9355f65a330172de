// @vitest-environment jsdom
// The menu dialog over the real schema, the real SiTef tree and the real PIN dialog: the form
// that holds "Continuar" under its first problem, the confirmation of a dangerous action, and
// the change by mobile payment that asks a supervisor's PIN by the configuration's rule and
// sends the authorisation with it. The bank actions are a recorder (the back end is not here).
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import bcrypt from 'bcryptjs';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setLocalSetting } from '../../local-db/settings';
import { upsertLocalSupervisors } from '../../local-db/staff';
import { useLocalDb } from '../../local-db/testing/use-local-db';
import { PAYMENT_SERVICES_SETTING } from '../../providers/payment-services';
import { usePrinterTill } from '../testing/printer-till';
import { ProviderMenuDialog } from './provider-menu-dialog';

const sent = vi.hoisted(() => ({ changes: [] as unknown[][] }));

vi.mock('../bank-menu-actions', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../bank-menu-actions')>()),
  menuSendChange: async (...args: unknown[]) => {
    sent.changes.push(args);
    return { approved: true, message: 'Vuelto enviado.', outcome: 'approved', raw: null, voucher: 'VUELTO POR PAGO MOVIL - SiTef' };
  },
}));

useLocalDb();
usePrinterTill();
beforeEach(() => {
  sent.changes = [];
});
afterEach(cleanup);

async function configure(servicios: string[], pidePin?: boolean) {
  await setLocalSetting(PAYMENT_SERVICES_SETTING, JSON.stringify({
    datos: {}, proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios, ...(pidePin === undefined ? {} : { vuelto: { pidePin } }),
  }));
}

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <ProviderMenuDialog open driver="sitef" onClose={() => {}} cajeroId="u-1" />
    </QueryClientProvider>,
  );
}

const type = (label: RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

async function fillChange() {
  fireEvent.click(await screen.findByRole('button', { name: 'Vuelto por Pago Móvil' }));
  const form = await screen.findByRole('dialog', { name: 'Vuelto por Pago Móvil' });
  type(/Monto en Bs/, '9,5');
  expect(within(form).getByRole('button', { name: 'Continuar' })).toHaveProperty('disabled', true);
  expect(within(form).getByText('Para continuar: Falta «Teléfono del cliente».')).toBeTruthy();
  type(/Teléfono del cliente/, '0414-123.45.6');
  type(/Cédula del cliente/, 'v-12.345.678');
  expect(within(form).getByText('Para continuar: «Teléfono del cliente» son 11 dígitos y empieza por 04 (ej. 04141234567).')).toBeTruthy();
  type(/Teléfono del cliente/, '04141234567');
  const go = within(form).getByRole('button', { name: 'Continuar' });
  expect(go).toHaveProperty('disabled', false);
  fireEvent.click(go);
}

describe('change by mobile payment from the menu', () => {
  beforeEach(async () => {
    await upsertLocalSupervisors([{ id: 's-1', fullName: 'Supervisora', pinHash: bcrypt.hashSync('2468', 4), permissions: ['pos.vuelto'] }]);
  });

  test.each([
    { name: 'by default', pidePin: undefined },
    { name: 'when the configuration asks it', pidePin: true },
  ])('asks a supervisor\'s PIN $name and sends the authorisation with it', async ({ pidePin }) => {
    await configure(['vuelto_pago_movil'], pidePin);
    show();
    await fillChange();
    expect(await screen.findByText('Ingrese el PIN de supervisor para mandar un vuelto por Pago Móvil de Bs. 9,50.')).toBeTruthy();
    expect(sent.changes).toEqual([]);
    fireEvent.change(screen.getByLabelText('PIN'), { target: { value: '2468' } });
    fireEvent.click(screen.getByRole('button', { name: 'Autorizar' }));
    await waitFor(() => expect(sent.changes).toHaveLength(1));
    expect(sent.changes[0]).toEqual([
      expect.objectContaining({ monto: '9,5', telefono: '04141234567', documento: 'V12345678', banco: '0102', emisor: '0102', factura: '' }),
      'u-1',
      { pin: '2468', usuarioId: 's-1' },
    ]);
    expect(await screen.findByText('Vuelto enviado.', { exact: false })).toBeTruthy();
  });

  test('a cancelled PIN sends nothing', async () => {
    await configure(['vuelto_pago_movil']);
    show();
    await fillChange();
    await screen.findByLabelText('PIN');
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await waitFor(() => expect(screen.queryByLabelText('PIN')).toBeNull());
    expect(sent.changes).toEqual([]);
  });

  test('a configuration that asks no PIN sends at once, without an authorisation', async () => {
    await configure(['vuelto_pago_movil'], false);
    show();
    await fillChange();
    await waitFor(() => expect(sent.changes).toHaveLength(1));
    expect(sent.changes[0]?.[2]).toBeNull();
    expect(screen.queryByLabelText('PIN')).toBeNull();
  });
});

test('a dangerous action without fields asks first, and "Volver" runs nothing', async () => {
  await configure(['pinpad']);
  show();
  fireEvent.click(await screen.findByRole('button', { name: 'Cierre de Lote — Consorcio' }));
  const ask = await screen.findByRole('dialog', { name: 'Cierre de Lote — Consorcio' });
  expect(within(ask).getByText('Esta operación no se puede deshacer.')).toBeTruthy();
  fireEvent.click(within(ask).getByRole('button', { name: 'Volver' }));
  await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Cierre de Lote — Consorcio' })).toBeNull());
  expect(screen.queryByTestId('resultado-del-menu')).toBeNull();
});
