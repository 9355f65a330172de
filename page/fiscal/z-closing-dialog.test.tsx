// @vitest-environment jsdom
// "Cierre fiscal del día (Z)" as a supervisor uses it, over a real pos.db, the back-end
// simulator on loopback and a printer model behind the bridge stand-in: the button's
// rules, the close and its record, a Z the printer leaves unknown, and the machine
// marked broken.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import bcrypt from 'bcryptjs';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { openCashSession } from '../cash/shift-operations';
import { testOpening, useShiftFixture } from '../cash/testing/shift-fixture';
import { execute } from '../local-db/db';
import { beginEmissionAttempt, markEmissionDone } from '../local-db/emission-journal';
import { findLastLocalFiscalZ, recordarUltimoZDelServidor } from '../local-db/fiscal-journal';
import { leerMarca } from '../local-db/settings';
import { upsertLocalSupervisors } from '../local-db/staff';
import { installBridgeStandIn } from '../platform/testing/bridge-stand-in';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { FISCAL_SETTINGS_FILE, resetFiscalSettingsForTests } from './settings';
import { readPrinterFailureMark } from './printer-failure';
import { Z_EN_CURSO, markZInProgress } from './z-close';
import { ZClosingDialog } from './z-closing-dialog';

const fx = useShiftFixture();
afterEach(cleanup);

const SERIAL = 'Z1A0000001';
const PIN = '2468';
const CUT = 'La impresora no envió el reporte completo. Intente leerlo de nuevo.';

/** The printer as the till sees it through the host: its last Z, the day so far, and how it answers a close. */
interface PrinterModel {
  z: number;
  day: Record<string, number>;
  close: 'confirma' | 'sin-respuesta' | 'rechaza';
  /** Reports stop half way (after a close without an answer). */
  cut: boolean;
  closes: number;
}

const DAY = { free_sales: 10, general_rate1_sale: 100, general_rate1_tax: 16, igtf_base: 50, igtf_value: 1.5, free_devolution: 2 };
let printer: PrinterModel;
let lastZDay: Record<string, number> = {};

const report = (kind: 'X' | 'Z') => JSON.stringify({
  ok: true, report: kind, machine_serial: SERIAL, last_z_number: String(printer.z), last_invoice_number: '120',
  printer_datetime: '17/12/2026 22:00:00', ...(kind === 'X' ? printer.day : lastZDay),
});

function closeTheDay() {
  printer.z += 1;
  lastZDay = printer.day;
  printer.day = {};
}

beforeEach(async () => {
  printer = { z: 41, day: { ...DAY }, close: 'confirma', cut: false, closes: 0 };
  lastZDay = {};
  installBridgeStandIn((cmd, args) => {
    if (cmd === 'hka_report') return printer.cut ? JSON.stringify({ ok: false, report: args.kind, message: CUT }) : report(args.kind as 'X' | 'Z');
    if (cmd !== 'hka_close_z') throw new Error(`orden inesperada: ${cmd}`);
    printer.closes += 1;
    if (printer.close === 'rechaza') return JSON.stringify({ ok: false, message: 'Tapa abierta.' });
    closeTheDay();
    if (printer.close === 'sin-respuesta') {
      printer.cut = true;
      return JSON.stringify({ ok: false, message: 'La impresora rechazó el cierre Z.' });
    }
    return report('Z');
  });
  // The Z before this day is known here, as the server's pre-Z leaves it.
  await recordarUltimoZDelServidor(SERIAL, { zNumber: 41, closedAt: '2026-12-16T23:00:00Z' });
  const settings = await fx.stores.load(FISCAL_SETTINGS_FILE);
  await settings.set('port', 'COM3');
  resetFiscalSettingsForTests();
  await upsertLocalSupervisors([{ id: 's-1', fullName: 'Supervisora', pinHash: bcrypt.hashSync(PIN, 4), permissions: ['cash.adjust'] }]);
});
afterEach(() => {
  resetFiscalSettingsForTests();
  vi.unstubAllGlobals();
});

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, networkMode: 'always' } } });
  const onClose = vi.fn();
  const view = (open: boolean) => (
    <QueryClientProvider client={client}>
      <ZClosingDialog open={open} onClose={onClose} terminalId={TEST_TERMINAL} branchId={TEST_BRANCH} cajeroId="u-1" />
      <Toaster />
    </QueryClientProvider>
  );
  const rendered = render(view(true));
  return { onClose, reopen: () => { rendered.rerender(view(false)); rendered.rerender(view(true)); } };
}

const zButton = () => screen.getByRole('button', { name: 'Cerrar día fiscal (Z)' }) as HTMLButtonElement;
/** The opening sequence is over once the X report (or its failure) is on screen and the shift is known. */
const readingDone = () => waitFor(() => expect(screen.queryByText('Consultando la impresora fiscal…')).toBeNull());

async function authorize() {
  const dialog = await screen.findByRole('dialog', { name: 'Autorización requerida' });
  fireEvent.change(within(dialog).getByLabelText('PIN'), { target: { value: PIN } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Autorizar' }));
  await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Autorización requerida' })).toBeNull());
}

/** A notice whose words run across bold parts. */
const notice = (text: RegExp | string) =>
  screen.findByText((_, el) => el?.getAttribute('role') === 'alert'
    && (typeof text === 'string' ? el.textContent === text : text.test(el.textContent ?? '')));

const records = async () => ((await fx.sim.control('GET', '/records')) as { zReports?: Record<string, unknown>[] }).zReports ?? [];

test('a day with sales, no shift open: the supervisor closes Z 42, recorded here and on the server with the nets', async () => {
  const { onClose } = show();
  await screen.findByText('Se cerrará (Reporte X de hoy)');
  await waitFor(() => expect(zButton().disabled).toBe(false));
  fireEvent.click(zButton());
  await authorize();
  expect(await screen.findByText('Cierre Z N° 42 realizado')).toBeTruthy();
  expect(screen.getByText(`Cierre Z N° 42 · Máquina ${SERIAL}`)).toBeTruthy();
  expect(screen.getByTestId('cierre-z-sincronizacion').textContent).toBe('Sincronizado con el servidor.');
  expect(await records()).toEqual([expect.objectContaining({ machineSerial: SERIAL, zNumber: 42, exemptSales: 8, igtfBase: 50, terminalId: TEST_TERMINAL })]);
  expect(await findLastLocalFiscalZ(SERIAL)).toMatchObject({ zNumber: 42 });
  expect(await leerMarca(Z_EN_CURSO)).toBe('');
  expect(zButton().disabled).toBe(true);
  fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
  expect(onClose).toHaveBeenCalled();
});

test('the server refuses the record: the Z stays here and the refusal is shown', async () => {
  await fx.sim.arm({ route: 'POST /v1/fiscal-z-reports', status: 422, body: { message: 'La máquina no pertenece a esta sucursal.' } });
  show();
  await waitFor(() => expect(zButton().disabled).toBe(false));
  fireEvent.click(zButton());
  await authorize();
  await waitFor(() => expect(screen.getByTestId('cierre-z-sincronizacion').textContent).toBe(
    'El servidor no aceptó el cierre Z: La máquina no pertenece a esta sucursal. Quedó guardado en este equipo; avise a la oficina.'));
  expect(await findLastLocalFiscalZ(SERIAL)).toMatchObject({ zNumber: 42 });
});

const inFlight = async () => {
  await beginEmissionAttempt({
    clientUuid: 'v-1', ticketClientUuid: 'v-1', methodKey: 'hka_fiscal', port: 'COM3', counterBefore: 120, counterKind: 'invoice', machineSerial: SERIAL, salePayload: {},
  });
};

test.each([
  {
    name: 'a day without sales or devolutions',
    arrange: async () => { printer.day = {}; },
    says: 'La máquina no tiene ventas ni devoluciones desde el último Z: no hay día fiscal que cerrar.',
  },
  {
    name: 'one emission in flight',
    arrange: inFlight,
    says: /^Hay 1 factura\(s\) fiscal\(es\) sin imprimir o sin confirmar\. Resuélvalas en Documentos → Ventas por facturar/,
  },
  {
    name: 'the shift still open',
    arrange: async () => { await openCashSession(testOpening()); },
    says: /^La caja de este terminal sigue abierta\. Ciérrela antes del Z/,
  },
  {
    name: 'no port stored on this till',
    arrange: async () => { await (await fx.stores.load(FISCAL_SETTINGS_FILE)).delete('port'); resetFiscalSettingsForTests(); },
    says: 'No hay puerto de impresora fiscal configurado en este equipo.',
  },
])('$name keeps the Z button disabled and says why', async ({ arrange, says }) => {
  await arrange();
  show();
  expect(await notice(says)).toBeTruthy();
  await readingDone();
  expect(zButton().disabled).toBe(true);
  expect(printer.closes).toBe(0);
});

test('an emission in flight blocks the Z until it is resolved', async () => {
  await inFlight();
  const { reopen } = show();
  await readingDone();
  expect(zButton().disabled).toBe(true);
  await markEmissionDone('v-1', '121');
  reopen();
  await readingDone();
  await waitFor(() => expect(zButton().disabled).toBe(false));
});

test('a pre-Z the server refuses offers the box; ticked, the Z may be closed', async () => {
  await fx.sim.arm({ route: 'GET /v1/fiscal-z-reports/pre-z', status: 422, body: { message: 'Máquina desconocida.' } });
  show();
  expect(await notice(/^No se pudo armar el cuadre previo \(Máquina desconocida\)\. Compare el Reporte X/)).toBeTruthy();
  expect(zButton().disabled).toBe(true);
  fireEvent.click(screen.getByLabelText('Revisé el Reporte X y cierro el Z sin el cuadre previo'));
  await waitFor(() => expect(zButton().disabled).toBe(false));
});

test('a Z the printer closes without answering is never asked again until the printer tells; then it is recorded once', async () => {
  printer.close = 'sin-respuesta';
  const { reopen } = show();
  await waitFor(() => expect(zButton().disabled).toBe(false));
  fireEvent.click(zButton());
  await authorize();
  expect(await notice(
    'No se sabe si el cierre Z salió (La impresora rechazó el cierre Z). Revise el papel y vuelva a abrir esta ventana con la impresora '
    + 'conectada: el sistema le pregunta a la máquina. No haga otro Z mientras tanto.')).toBeTruthy();
  expect(zButton().disabled).toBe(true);
  expect(screen.queryByText('Se cerrará (Reporte X de hoy)')).toBeNull();
  const marker = await leerMarca(Z_EN_CURSO);
  expect(JSON.parse(marker ?? '')).toMatchObject({ machineSerial: SERIAL, zAnterior: 41 });

  // Opened again while the printer still cuts its reports: still unknown, still no Z.
  reopen();
  expect(await notice(/^No se sabe si el cierre Z salió \(la impresora no dijo cuál es su último Z\)\./)).toBeTruthy();
  await readingDone();
  expect(zButton().disabled).toBe(true);
  expect(await leerMarca(Z_EN_CURSO)).toBe(marker);

  // The printer answers again: Z 42 is recorded with the attempt's time, the marker goes.
  printer.cut = false;
  reopen();
  expect(await screen.findByText('El cierre Z N° 42 estaba en la máquina y no en este equipo: quedó anotado.')).toBeTruthy();
  await readingDone();
  expect(zButton().disabled).toBe(true);
  expect(await records()).toEqual([expect.objectContaining({ zNumber: 42, closedAt: JSON.parse(marker ?? '').at })]);
  expect(await leerMarca(Z_EN_CURSO)).toBe('');
  expect(printer.closes).toBe(1);
});

test('the marker cannot be written: the printer is not asked for the Z, the day stays open and the Z may be tried again', async () => {
  await execute(`CREATE TRIGGER sin_marca BEFORE INSERT ON sync_marks WHEN NEW.key = '${Z_EN_CURSO}' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END`);
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  show();
  await waitFor(() => expect(zButton().disabled).toBe(false));
  fireEvent.click(zButton());
  await authorize();
  expect(await screen.findByText('No se pudo anotar en esta caja que empieza el cierre Z: no se pidió el Z a la impresora. '
    + 'Intente de nuevo; si se repite, avise a soporte.')).toBeTruthy();
  expect(printer.closes).toBe(0);
  expect(printer.z).toBe(41);
  expect(await records()).toEqual([]);
  expect(await findLastLocalFiscalZ(SERIAL)).toMatchObject({ zNumber: 41 });
  expect(logged).toHaveBeenCalledWith(expect.stringMatching(/^\[fiscal\] /), expect.objectContaining({ message: expect.stringContaining('disco lleno') }));
  logged.mockRestore();
  await waitFor(() => expect(zButton().disabled).toBe(false));

  // Once the marker can be written again, the same dialog closes Z 42.
  await execute('DROP TRIGGER sin_marca');
  fireEvent.click(zButton());
  await authorize();
  expect(await screen.findByText('Cierre Z N° 42 realizado')).toBeTruthy();
  expect(printer.closes).toBe(1);
});

test('a refused close leaves the day open and the Z may be asked again', async () => {
  printer.close = 'rechaza';
  show();
  await waitFor(() => expect(zButton().disabled).toBe(false));
  fireEvent.click(zButton());
  await authorize();
  expect((await screen.findAllByText('Tapa abierta.')).length).toBeGreaterThan(0);
  expect(await leerMarca(Z_EN_CURSO)).toBe('');
  await waitFor(() => expect(zButton().disabled).toBe(false));
});

test('a marker left by an earlier attempt with the printer still at that Z is settled as not printed', async () => {
  await markZInProgress(SERIAL, 41);
  show();
  await screen.findByText('Se cerrará (Reporte X de hoy)');
  await waitFor(() => expect(zButton().disabled).toBe(false));
  expect(await leerMarca(Z_EN_CURSO)).toBe('');
  expect(await records()).toEqual([]);
});

test('"La máquina no imprime": a supervisor marks it broken, the Z waits for the repair', async () => {
  show();
  await readingDone();
  fireEvent.click(screen.getByRole('button', { name: 'La máquina no imprime: marcarla averiada' }));
  await authorize();
  const since = await screen.findByText(/^Z pendiente por avería desde el \d{2}\/\d{2}\/\d{4}, \d{2}:\d{2}/);
  expect(since.tagName).toBe('B');
  expect(screen.getByText(/^La máquina quedó registrada como averiada/).textContent).not.toContain('Sin conexión');
  expect(zButton().disabled).toBe(true);
  expect(screen.queryByRole('button', { name: 'La máquina no imprime: marcarla averiada' })).toBeNull();
  expect(readPrinterFailureMark()).toMatchObject({ enviada: true, autorizadoPor: 's-1' });
});
