// The card provider's menu through the real test host, its HTTP client and the simulated
// card agent and pin pad: which groups a till sees where, the form that holds "Continuar",
// the confirmation of a dangerous action, one action at a time, a test charge journalled
// without a sale, and the pin pad's port found and repaired from the installation menu.
import { readFileSync, readdirSync } from 'node:fs';
import type { APIRequestContext, Page } from '@playwright/test';
import { TEST_SUPERVISOR, bankTestSeed } from '../simulators/backend/testing';
import { expect, test, type CardTillFixture } from './fixtures/card-agent';
import { cashierToken, pairTill, sql } from './fixtures/paired-till';

function menuScreen({ host, sim, agent }: CardTillFixture, params: Record<string, string>): string {
  const query = new URLSearchParams({ token: host.token, backend: sim.url, agente: agent.url, ...params });
  return `${host.origin}/__prueba/menu-punto?${query.toString()}`;
}

const ALL_SERVICES = 'pinpad,validar_pago_movil,validar_transferencia,vuelto_pago_movil';

const groupTitles = (menu: ReturnType<Page['getByRole']>) => menu.getByRole('heading', { level: 3 });
const actionButtons = (menu: ReturnType<Page['getByRole']>) => menu.getByRole('region').getByRole('button');

test('installation mode with the pin pad shows only the connection test and the installation; the counter never the latter', async ({ page, cardTill }) => {
  await page.goto(menuScreen(cardTill, { servicios: 'pinpad', instalacion: '1' }));
  const installing = page.getByRole('dialog', { name: 'Pinpad del punto de venta' });
  await expect(groupTitles(installing)).toHaveText(['Pruebas de Conexión', 'Instalación del equipo']);
  await expect(actionButtons(installing)).toHaveText(['Pruebas de comunicación', 'Detectar el puerto del pinpad', 'Corregir el puerto del pinpad']);

  await page.goto(menuScreen(cardTill, { servicios: ALL_SERVICES }));
  const counter = page.getByRole('dialog', { name: 'Menú del punto de venta' });
  await expect(groupTitles(counter)).toHaveText([
    'Transaccionales', 'Pruebas de Conexión', 'Consultas y Reportes', 'Cierres y Liquidaciones',
    'Pago Móvil y Transferencias', 'Pruebas de Conexión — Pagos', 'Reportes y Cierres — Pagos',
  ]);
  await expect(counter.getByText('Instalación del equipo')).toHaveCount(0);
});

test('a till with only the mobile-payment validation sees exactly its six actions', async ({ page, cardTill }) => {
  await page.goto(menuScreen(cardTill, { servicios: 'validar_pago_movil' }));
  const menu = page.getByRole('dialog', { name: 'Menú del punto de venta' });
  await expect(actionButtons(menu)).toHaveText([
    'Validar Pago Móvil', 'Pagos validados sin usar', 'Prueba de comunicación', 'Reporte Total', 'Reporte Detallado', 'Cierre por Banco',
  ]);
});

test('"Continuar" waits under "Para continuar: …" until the form is right', async ({ page, cardTill }) => {
  await page.goto(menuScreen(cardTill, { servicios: 'pinpad' }));
  await page.getByRole('button', { name: 'Venta Transacción PinPad' }).click();
  const form = page.getByRole('dialog', { name: 'Venta Transacción PinPad' });
  const go = form.getByRole('button', { name: 'Continuar' });
  await expect(form.getByText('Para continuar: Falta «Monto en Bs».')).toBeVisible();
  await expect(go).toBeDisabled();
  await form.getByLabel('Monto en Bs').fill('9,99');
  await expect(form.getByText('«Monto en Bs» no puede ser menos de Bs 10.', { exact: true })).toBeVisible();
  await expect(form.getByText('Para continuar: «Monto en Bs» no puede ser menos de Bs 10.')).toBeVisible();
  await expect(go).toBeDisabled();
  await form.getByLabel('Monto en Bs').fill('12.3456');
  await expect(form.getByLabel('Monto en Bs')).toHaveValue('12.34');
  await form.getByLabel('Cédula del titular').fill('V-12.345.678');
  await expect(form.getByLabel('Cédula del titular')).toHaveValue('12345678');
  await expect(form.getByText(/^Para continuar/)).toHaveCount(0);
  await expect(go).toBeEnabled();
  await form.getByRole('button', { name: 'Cancelar' }).click();
  await expect(form).toBeHidden();
  expect((await cardTill.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion')).toEqual([]);
});

test('a dangerous action asks first; "Volver" sends nothing, "Continuar" runs it', async ({ page, cardTill }) => {
  await page.goto(menuScreen(cardTill, { servicios: 'pinpad' }));
  await page.getByRole('button', { name: 'Cierre de Lote — Platco' }).click();
  const ask = page.getByRole('dialog', { name: 'Cierre de Lote — Platco' });
  await expect(ask.getByText('Después del cierre, los cobros de ese lote ya no se anulan.')).toBeVisible();
  await ask.getByRole('button', { name: 'Volver' }).click();
  await expect(ask).toBeHidden();
  expect(await cardTill.agent.requests()).toEqual([]);

  await page.getByRole('button', { name: 'Cierre de Lote — Platco' }).click();
  await ask.getByRole('button', { name: 'Continuar' }).click();
  await expect(page.getByTestId('resultado-del-menu')).toContainText('Cierre de Lote — Platco —');
  expect((await cardTill.agent.requests()).map((r) => r.body)).toEqual(['{"opmenu":"5","doc":""}']);
});

test('while one action runs, every action and "Cerrar" wait for it', async ({ page, cardTill }) => {
  await cardTill.agent.armFault({ on: '1', name: 'prueba retenida', lateMs: 600_000, times: 1 });
  await page.goto(menuScreen(cardTill, { servicios: ALL_SERVICES }));
  const menu = page.getByRole('dialog', { name: 'Menú del punto de venta' });
  const buttons = actionButtons(menu);
  await expect(buttons).toHaveCount(25 - 2); // the installation group's two are not at the counter
  await menu.getByRole('button', { name: 'Pruebas de comunicación' }).click();
  await expect(menu.getByRole('button', { name: 'Cerrar' })).toBeDisabled();
  for (const button of await buttons.all()) await expect(button).toBeDisabled();
  await cardTill.agent.release();
  await expect(page.getByTestId('resultado-del-menu')).toContainText('Pruebas de comunicación — SiTef activo: el servicio responde.');
  for (const button of await buttons.all()) await expect(button).toBeEnabled();
  await expect(menu.getByRole('button', { name: 'Cerrar' })).toBeEnabled();
});

test('a test charge at 00:00:05 goes as invoice 5, is journalled "MENU_PUNTO_VENTA" and waits as charged without a sale', async ({ page, request, cardTill }) => {
  await page.clock.setFixedTime(new Date(2026, 11, 17, 0, 0, 5));
  await page.goto(menuScreen(cardTill, { servicios: 'pinpad' }));
  await page.getByRole('button', { name: 'Venta Transacción PinPad' }).click();
  const form = page.getByRole('dialog', { name: 'Venta Transacción PinPad' });
  await form.getByLabel('Monto en Bs').fill('10');
  await form.getByLabel('Cédula del titular').fill('12345678');
  await form.getByRole('button', { name: 'Continuar' }).click();
  await expect(page.getByTestId('resultado-del-menu')).toContainText('Venta Transacción PinPad — Cobro aprobado.');
  await expect(page.getByText('Cobrado desde el menú, sin factura que lo respalde.', { exact: false })).toBeVisible();

  const [sent] = (await cardTill.agent.requests()).filter((r) => r.path === '/api/ventaTransaccion');
  expect(JSON.parse(sent?.body ?? '{}')).toMatchObject({ saleInvoice: '5', value: 10, cedula: '12345678', tarjeta: '2', tipo: '1' });
  const rows = await sql(cardTill, request, 'SELECT method_code, status, provisional_number, reference FROM terminal_charges');
  expect(rows).toEqual([expect.objectContaining({ method_code: 'MENU_PUNTO_VENTA', status: 'approved', provisional_number: '5' })]);

  const query = new URLSearchParams({ token: cardTill.host.token, agente: cardTill.agent.url });
  await page.goto(`${cardTill.host.origin}/__prueba/cobros-sin-respaldo?${query.toString()}`);
  const charged = page.getByRole('group', { name: `Cobro ${rows[0]!.reference as string}` });
  await expect(charged.getByText('Cobrado sin venta')).toBeVisible();
});

test('the installation menu finds the pin pad on another port, repairs it and restarts the agent', async ({ page, request, cardTill }) => {
  const { agent } = cardTill;
  // The till remembers its own agent's path: other tests' agents run on this machine at the same time.
  await sql(cardTill, request, "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('pos_sitef_agente', ?, datetime('now'))", [agent.exe]);
  const pinpadPort = agent.pinpad.port;
  const stalePort = '/dev/ttyVELTO0';
  await agent.restartWithIni(stalePort);
  const pidBefore = (await agent.state()).pid;

  await page.goto(menuScreen(cardTill, { servicios: 'pinpad', instalacion: '1' }));
  const menu = page.getByRole('dialog', { name: 'Pinpad del punto de venta' });
  const result = page.getByTestId('resultado-del-menu');
  await menu.getByRole('button', { name: 'Detectar el puerto del pinpad' }).click();
  await expect(result).toContainText(`El pinpad está en ${pinpadPort}, pero SiTef lo busca en ${stalePort}. Use «Corregir el puerto del pinpad».`);
  await expect(result.getByLabel('Comprobante')).toContainText(`${pinpadPort} — Gertec PPC930 PinPad  ← pinpad`);

  await menu.getByRole('button', { name: 'Corregir el puerto del pinpad' }).click();
  await page.getByRole('dialog', { name: 'Corregir el puerto del pinpad' }).getByRole('button', { name: 'Continuar' }).click();
  await expect(result).toContainText(`Listo: SiTef ahora busca el pinpad en ${pinpadPort}.`);
  const backups = readdirSync(agent.folder).filter((f) => f.startsWith('CliSitef.ini.antes-'));
  expect(backups).toHaveLength(1);
  await expect(result.getByLabel('Comprobante')).toContainText('Copia del .ini anterior:');
  await expect(result.getByLabel('Comprobante')).toContainText(backups[0]!);
  expect(readFileSync(agent.ini, 'latin1')).toContain(`Porta=${pinpadPort}\r\n`);

  // The agent the till restarted is another process, and it answers once it listens.
  await expect.poll(async () => (await agent.state().catch(() => ({ pid: pidBefore }))).pid, { timeout: 30_000 }).not.toBe(pidBefore);
  await expect(async () => {
    await menu.getByRole('button', { name: 'Pruebas de comunicación' }).click();
    await expect(result).toContainText('SiTef activo: el servicio responde.', { timeout: 2_000 });
  }).toPass({ timeout: 30_000 });
});

test.describe('the bank services, against the back-end simulator', () => {
  test.use({ seed: async ({}, use) => use(bankTestSeed([])) });

  /** A paired till, the test cashier's token and the till's configuration as the start-up download writes it. */
  async function bankTill(till: CardTillFixture, page: Page, request: APIRequestContext) {
    await pairTill(till, request);
    const token = await cashierToken(till);
    await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
    const services = { datos: {}, proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['vuelto_pago_movil', 'validar_pago_movil'], vuelto: { pidePin: true } };
    await sql(till, request, "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('pos_servicios_de_pago', ?, datetime('now'))", [JSON.stringify(services)]);
  }

  test('"Prueba de comunicación" asks the back end and shows its answer', async ({ page, request, cardTill }) => {
    await bankTill(cardTill, page, request);
    await page.goto(menuScreen(cardTill, { usuario: 'u-1' }));
    await page.getByRole('button', { name: 'Prueba de comunicación' }).click();
    await expect(page.getByTestId('resultado-del-menu')).toContainText('Prueba de comunicación — SiTef respondió: la conexión con el servicio de pagos funciona.');
    expect((await cardTill.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/payment-validations/prueba'))).toHaveLength(1);
  });

  test('"Vuelto por Pago Móvil" leaves only with a supervisor\'s PIN, which the back end checks', async ({ page, request, cardTill }) => {
    await bankTill(cardTill, page, request);
    await page.goto(menuScreen(cardTill, { usuario: 'u-1' }));
    await page.getByRole('button', { name: 'Vuelto por Pago Móvil' }).click();
    const form = page.getByRole('dialog', { name: 'Vuelto por Pago Móvil' });
    await form.getByLabel('Monto en Bs').fill('25,50');
    await form.getByLabel('Teléfono del cliente').fill('04141234567');
    await form.getByLabel('Cédula del cliente').fill('V12345678');
    await form.getByRole('button', { name: 'Continuar' }).click();

    const pin = page.getByRole('dialog').filter({ has: page.getByLabel('PIN') });
    await expect(pin.getByText('Ingrese el PIN de supervisor para mandar un vuelto por Pago Móvil de Bs. 25,50.')).toBeVisible();
    const changes = async () => (await cardTill.sim.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/payment-validations/vueltos'));
    expect(await changes()).toEqual([]);
    await pin.getByLabel('PIN').fill(TEST_SUPERVISOR.pin);
    await pin.getByRole('button', { name: 'Autorizar' }).click();

    await expect(page.getByTestId('resultado-del-menu')).toContainText('Vuelto por Pago Móvil —');
    await expect(page.getByTestId('resultado-del-menu').getByRole('alert')).toHaveClass(/Success/);
    const [sent] = await changes();
    expect(sent?.body).toMatchObject({ autorizacion: { usuarioId: TEST_SUPERVISOR.id }, origen: 'menu', monto: 25.5, telefono: '04141234567' });
  });
});
