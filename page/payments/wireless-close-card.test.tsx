// @vitest-environment jsdom
// The wireless terminal's close card as the cashier uses it, over a real pos.db and the
// back-end simulator on loopback: the form's warning, the comparison's texts and table,
// the close on the server, the save in the till when the server is out of reach (and its
// upload), and a refusal that keeps nothing.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useClientFixture } from '../backend/testing/client-fixture';
import { select } from '../local-db/db';
import { useLocalDb } from '../local-db/testing/use-local-db';
import { writeCachedUser } from '../session/session-user';
import { ToastArea } from '../shell/toast-area';
import { resetConnectivityForTests } from '../sync/connectivity';
import { rememberBatch, rememberedBatch } from './batch-voucher';
import { OFFLINE_TEXT, OFFLINE_TITLE, savedInTillText, WirelessBatchCloseCard, WirelessBatchCloseCards } from './wireless-close-card';
import { CHECK_VOUCHERS, SPLIT_WARNING, TERMINAL_CHARGED_MORE } from './wireless-close-comparison';

const fx = useClientFixture();
useLocalDb();
afterEach(cleanup);
beforeEach(() => {
  resetConnectivityForTests();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  writeCachedUser({ id: 'u-1', displayName: 'Ana' });
});

const PUNTO = 'PUNTO_INALAMBRICO';
const NOMBRE = 'Punto inalámbrico';
const SUMMARY = `GET /v1/control-de-caja/lote-del-punto/:code`;
const CLOSE = 'POST /v1/control-de-caja/lote-del-punto';

async function sold(debitBs: number, creditBs: number) {
  const payments = [
    { paymentMethod: PUNTO, amountUsd: debitBs / 40, amountBs: debitBs, cardType: 'debito', posTerminalCode: PUNTO },
    { paymentMethod: PUNTO, amountUsd: creditBs / 40, amountBs: creditBs, cardType: 'credito', posTerminalCode: PUNTO },
  ];
  expect((await fx.sim.asTill('POST', '/v1/sales/tickets', { clientUuid: 'venta-1', payments })).status).toBe(201);
}

function show() {
  render(<><ToastArea /><WirelessBatchCloseCard codigo={PUNTO} nombre={NOMBRE} /></>);
  return screen.getByRole('region', { name: NOMBRE });
}

function type(card: HTMLElement, figures: { lote?: string; cantidad?: string; debito?: string; credito?: string }) {
  const fields = [['Número de lote', figures.lote], ['Cantidad de transacciones', figures.cantidad],
    ['Total de débito (Bs)', figures.debito], ['Total de crédito (Bs)', figures.credito]] as const;
  for (const [label, value] of fields) if (value !== undefined) fireEvent.change(within(card).getByLabelText(label), { target: { value } });
}

const press = (card: HTMLElement, name: string) => fireEvent.click(within(card).getByRole('button', { name }));
const rows = () => select<{ id: string; batch: string; synced_at: string | null }>('SELECT id, batch, synced_at FROM terminal_batches');
const serverRecords = async () => (await fx.sim.control('GET', '/records')) as Record<string, Record<string, unknown>[] | undefined>;
const tableRow = (card: HTMLElement, label: string) =>
  within(card).getByRole('rowheader', { name: label }).closest('tr')!.textContent;

test('a missing figure is named in a warning and nothing is asked of the server', async () => {
  const card = show();
  expect(within(card).getByText('Inalámbrico · se cierra en el aparato')).toBeTruthy();
  expect(within(card).getByText('Cierre el lote en el aparato y copie lo que imprime el comprobante del cierre.')).toBeTruthy();
  type(card, { lote: '42', cantidad: '3', credito: '0' });
  press(card, 'Comparar con el sistema');
  expect(await within(card).findByText('Escriba el «Total de débito (Bs)»; si no hubo, ponga 0.')).toBeTruthy();
  expect((within(card).getByLabelText('Número de lote') as HTMLInputElement).disabled).toBe(false);
  expect((await fx.sim.requests()).filter((r) => r.path.startsWith('/v1/control-de-caja/lote-del-punto'))).toEqual([]);
});

test('squares with the split crossed: the warning, the table, the close on the server and another batch', async () => {
  await sold(500, 500);
  rememberBatch(PUNTO, '42', 's-1');
  const card = show();
  type(card, { lote: '42', cantidad: '4', debito: '600,00', credito: '400' });
  press(card, 'Comparar con el sistema');
  expect(await within(card).findByText(`Cuadra.${SPLIT_WARNING}`)).toBeTruthy();
  expect(within(card).getByText('Lo cobrado por este punto en todas las cajas de la sucursal desde que se configuró.')).toBeTruthy();
  expect(tableRow(card, 'Débito')).toBe('DébitoBs. 600,00Bs. 500,00Bs. 100,00');
  expect(tableRow(card, 'Crédito')).toBe('CréditoBs. 400,00Bs. 500,00Bs. -100,00');
  expect(tableRow(card, 'Total')).toBe('TotalBs. 1.000,00Bs. 1.000,00—');
  expect(within(card).getByText(/^Transacciones: 4 en el aparato · 2 cobro\(s\) en el sistema\./)).toBeTruthy();
  expect((within(card).getByLabelText('Número de lote') as HTMLInputElement).disabled).toBe(true);

  press(card, 'Guardar cierre de lote');
  expect(await screen.findByText(`Lote 42 de «${NOMBRE}» cerrado: cuadra con el sistema.`)).toBeTruthy();
  expect(within(card).getByText('Lote 42 guardado')).toBeTruthy();
  const [close] = (await serverRecords()).wirelessBatchCloses ?? [];
  expect(close).toMatchObject({ metodo: PUNTO, lote: '42', cantidad: 4, debitoBs: 600, creditoBs: 400, cajeroId: 'u-1' });
  expect(await rows()).toEqual([{ id: close!.id, batch: '42', synced_at: expect.any(String) }]);
  expect(rememberedBatch(PUNTO)).toBe('');

  press(card, 'Cerrar otro lote');
  expect((within(card).getByLabelText('Número de lote') as HTMLInputElement).value).toBe('');
  type(card, { lote: '43', cantidad: '1', debito: '0', credito: '0' });
  press(card, 'Comparar con el sistema');
  expect(await within(card).findByText(/desde el último cierre \(.+\), que fue el lote 42\.$/)).toBeTruthy();
  press(card, 'Guardar cierre de lote');
  await within(card).findByText('Lote 43 guardado');
  // A new form, a new id: two closes on the server, two rows in the till.
  expect((await serverRecords()).wirelessBatchCloses).toHaveLength(2);
  expect(await rows()).toHaveLength(2);
});

test('a cent more on the terminal does not square: the difference, its reading and the button that says so', async () => {
  await sold(600, 400);
  const card = show();
  type(card, { lote: '42', cantidad: '2', debito: '600,01', credito: '400' });
  press(card, 'Comparar con el sistema');
  expect(await within(card).findByText('Diferencia de Bs. 0,01')).toBeTruthy();
  expect(within(card).getByText(`${TERMINAL_CHARGED_MORE}${CHECK_VOUCHERS}`)).toBeTruthy();
  press(card, 'Guardar con la diferencia');
  expect(await screen.findByText(`Lote 42 de «${NOMBRE}» cerrado con una diferencia de Bs. 0,01.`)).toBeTruthy();
});

test('without the server: saved in the till unsent, then it goes up with the till\'s upload', async () => {
  await fx.sim.arm({ route: SUMMARY, drop: true });
  await fx.sim.arm({ route: CLOSE, drop: true });
  const card = show();
  type(card, { lote: '42', cantidad: '2', debito: '1.000,50', credito: '0' });
  press(card, 'Comparar con el sistema');
  expect(await within(card).findByText(OFFLINE_TITLE)).toBeTruthy();
  expect(within(card).getByText(OFFLINE_TEXT)).toBeTruthy();

  press(card, 'Guardar en la caja');
  expect(await screen.findByText(
    `Lote 42 de «${NOMBRE}» guardado en la caja. Se compara con lo cobrado en todas las cajas cuando vuelva la conexión.`)).toBeTruthy();
  expect(within(card).getByText('Lote 42 guardado en la caja')).toBeTruthy();
  expect(within(card).getByText(savedInTillText('42'))).toBeTruthy();
  expect(within(card).getByRole('button', { name: 'Cerrar otro lote' })).toBeTruthy();
  // Offline the close is not tried on the server; the upload takes it to the journal route.
  expect((await fx.sim.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/control-de-caja/lote-del-punto')).toEqual([]);
  await waitFor(async () =>
    expect((await serverRecords()).cardBatches).toEqual([expect.objectContaining({ provider: 'manual', batch: '42', debitBs: 1000.5 })]));
});

test('a refusal of the close is shown and keeps nothing; the comparison stays for another try', async () => {
  await fx.sim.arm({ route: CLOSE, status: 400, body: { message: 'La «cantidad» es un número entero.' } });
  const card = show();
  type(card, { lote: '42', cantidad: '2', debito: '0', credito: '0' });
  press(card, 'Comparar con el sistema');
  fireEvent.click(await within(card).findByRole('button', { name: 'Guardar cierre de lote' }));
  expect(await screen.findByText('La «cantidad» es un número entero.')).toBeTruthy();
  expect(await rows()).toEqual([]);
  expect(within(card).getByRole('button', { name: 'Corregir lo escrito' })).toBeTruthy();
  press(card, 'Corregir lo escrito');
  expect((within(card).getByLabelText('Número de lote') as HTMLInputElement).disabled).toBe(false);
});

test('the batch dialog\'s section: one card per terminal the till does not drive, none without them', () => {
  render(<WirelessBatchCloseCards methods={[
    { code: PUNTO, label: NOMBRE, kind: 'punto_venta', posDriver: null },
    { code: 'PUNTO_SITEF', label: 'Pin pad', kind: 'punto_venta', posDriver: 'sitef' },
    { code: 'PUNTO_2', label: 'Punto del mostrador', kind: 'punto_venta', posDriver: '' },
    { code: 'EFECTIVO_BS', label: 'Efectivo', kind: 'efectivo', posDriver: null },
  ]} />);
  expect(screen.getByRole('heading', { name: 'Puntos inalámbricos' })).toBeTruthy();
  expect(screen.getAllByRole('region').map((r) => r.getAttribute('aria-label'))).toEqual([NOMBRE, 'Punto del mostrador']);
  cleanup();
  expect(render(<WirelessBatchCloseCards methods={[{ code: 'PUNTO_SITEF', label: 'Pin pad', kind: 'punto_venta', posDriver: 'sitef' }]} />).container.innerHTML).toBe('');
});
