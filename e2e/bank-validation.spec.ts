// The bank validation and the mobile-payment refund in the payment entry, through the test
// host and the back-end simulator's bank: a retry after the bank's silence asks about the same
// payment, the cent of tolerance, the manual route with the back end down, and the refund's cap,
// its resend after no answer and the one the return refuses after it left.
import type { Page } from '@playwright/test';
import { ROUTES } from '../simulators/backend/server';
import type { BackendFixture } from './fixtures/backend';
import { expect, test } from './fixtures/backend';
import { cashierToken, harnessUrl, pairTill, sql } from './fixtures/paired-till';

const SERVICES = {
  datos: {}, proveedor: { clave: 'sitef', nombre: 'SiTef' }, servicios: ['validar_pago_movil', 'validar_transferencia', 'vuelto_pago_movil'], vuelto: { pidePin: false },
};
const PAYER = { banco: '0102', telefono: '04141234567', tipo: 'pago_movil' };

test.beforeEach(async ({ backend, request, page }) => {
  await pairTill(backend, request);
  const token = await cashierToken(backend);
  await page.addInitScript((t) => localStorage.setItem('pos-jwt-access-token', t), token);
  await sql(backend, request, "INSERT INTO app_settings (key, value) VALUES ('pos_servicios_de_pago', ?)", [JSON.stringify(SERVICES)]);
});

const receive = (backend: BackendFixture, payment: Record<string, unknown>) => backend.sim.control('POST', '/bank/pagos', payment);
const script = (backend: BackendFixture, next: string) => backend.sim.control('POST', '/bank', { next });
const posted = async (backend: BackendFixture, route: string) => (await backend.sim.requests())
  .filter((r) => r.method === 'POST' && r.path === `/v1/payment-validations/${route}`).map((r) => r.body as Record<string, unknown>);
const taken = async (page: Page) => (await page.getByTestId('pago').allTextContents()).map((t) => JSON.parse(t) as Record<string, unknown>);

async function openValidation(backend: BackendFixture, page: Page, restante: string) {
  await page.goto(harnessUrl(backend, '/__prueba/validacion', { servicio: 'pago_movil', metodo: 'PAGO_MOVIL', restante, tasa: '40' }));
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByRole('heading', { name: 'Validar pago móvil' })).toBeVisible();
  await expect(dialog.getByText('Conectado')).toBeVisible();
  await expect(dialog.getByLabel('Monto en Bs')).toHaveValue(restante);
  return dialog;
}

test('after the bank\'s silence the same figures keep their client UUID; another amount takes a new one', async ({ backend, page }) => {
  await receive(backend, { ...PAYER, referencia: '004500112233', montoBs: 100 });
  const dialog = await openValidation(backend, page, '100.00');
  await dialog.getByLabel('Referencia').fill('00112233');
  await dialog.getByLabel('Teléfono de quien pagó').fill(PAYER.telefono);
  const validate = dialog.getByRole('button', { name: 'Validar con SiTef y agregar' });
  for (let i = 0; i < 2; i++) {
    await script(backend, 'sin_respuesta');
    await validate.click();
    await expect(dialog.getByText('SiTef no respondió a la consulta del pago. Puede reintentar: no se consulta dos veces el mismo pago.')).toBeVisible();
    await expect.poll(async () => (await posted(backend, 'validar')).length).toBe(i + 1);
  }
  await dialog.getByLabel('Monto en Bs').fill('99,99');
  await validate.click();
  await expect.poll(async () => (await posted(backend, 'validar')).length).toBe(3);

  const [first, second, third] = (await posted(backend, 'validar')).map((b) => b.clientUuid);
  expect(second).toBe(first);
  expect(third).not.toBe(first);
  const records = (await backend.sim.control('GET', '/records')) as { paymentValidations: { clientUuid: string; montoBs: number }[] };
  expect(records.paymentValidations.map((r) => [r.clientUuid, r.montoBs])).toEqual([[first, 100], [third, 99.99]]);
  expect(await taken(page)).toEqual([]);
});

test('Bs 100.01 against 100.00 owed is added with its validation id; 100.02 is refused', async ({ backend, page }) => {
  await receive(backend, { ...PAYER, referencia: '778899001122', montoBs: 100.01 });
  const dialog = await openValidation(backend, page, '100.00');
  await dialog.getByLabel('Referencia').fill('778899001122');
  await dialog.getByLabel('Teléfono de quien pagó').fill(PAYER.telefono);
  await dialog.getByLabel('Monto en Bs').fill('100,02');
  await expect(dialog.getByText('Para validar: Faltan Bs. 100,00: con este medio no se puede pagar de más.')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Validar con SiTef y agregar' })).toBeDisabled();

  await dialog.getByLabel('Monto en Bs').fill('100,01');
  await dialog.getByRole('button', { name: 'Validar con SiTef y agregar' }).click();
  await expect(page.getByText('Pago confirmado por el banco: Bs. 100,01, ref. 778899001122.')).toBeVisible();
  const [validation] = (await backend.sim.control('GET', '/records') as { paymentValidations: { id: string; ok: boolean }[] }).paymentValidations;
  expect(validation?.ok).toBe(true);
  expect(await taken(page)).toEqual([{
    method: 'PAGO_MOVIL', amountUSD: 2.5003, details: 'Bs. 100,01 | Ref: 778899001122 | Validado con SiTef',
    enteredBs: 100.01, paymentValidationId: validation?.id, referenceNumber: '778899001122',
  }]);
});

test('with the back end down: "Sin conexión", the manual route, a payment without validation', async ({ backend, page }) => {
  for (const { method, pattern } of ROUTES) await backend.sim.arm({ route: `${method} ${pattern}`, name: 'sin red', drop: true });
  await page.goto(harnessUrl(backend, '/__prueba/validacion', { servicio: 'pago_movil', restante: '250.00', tasa: '40' }));
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByText('Sin conexión', { exact: true })).toBeVisible();
  await expect(dialog.getByText('Sin conexión con el servidor: la validación con SiTef no se puede usar ahora.')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Validar con SiTef y agregar' })).toBeDisabled();
  await dialog.getByRole('button', { name: 'Registrar a mano, sin validar' }).click();
  await expect(dialog.getByText('Registro a mano: sin conexión, el pago queda «sin validar» hasta que alguien lo confirme contra el banco.')).toBeVisible();
  await dialog.getByLabel('Referencia (mín. 8 dígitos)').fill('004512345678');
  await dialog.getByLabel('Monto Bs').fill('250');
  await dialog.getByRole('button', { name: 'Agregar' }).click();
  await expect(page.getByTestId('pago')).toHaveCount(1);
  const [payment] = await taken(page);
  expect(payment).toMatchObject({ method: 'PAGO_MOVIL', enteredBs: 250, referenceNumber: '004512345678' });
  expect(payment).not.toHaveProperty('paymentValidationId');
  expect(await posted(backend, 'validar')).toEqual([]);
});

async function openRefund(backend: BackendFixture, page: Page, params: Record<string, string> = {}) {
  await page.goto(harnessUrl(backend, '/__prueba/reembolso', { restante: '50.00', tasa: '40', doc: 'V12345678', ...params }));
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByText('Conectado')).toBeVisible();
  await expect(dialog.getByLabel('Cédula del cliente')).toHaveValue('V12345678');
  await dialog.getByLabel('Teléfono del cliente').fill(PAYER.telefono);
  return dialog;
}

test('refund: 50.01 of 50.00 is refused, 50.00 leaves and joins the return', async ({ backend, page }) => {
  const dialog = await openRefund(backend, page);
  await dialog.getByLabel('Monto en Bs').fill('50,01');
  await expect(dialog.getByText('Falta reembolsar Bs. 50,00: no se reembolsa más que eso.')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Enviar Bs. 50,01 por SiTef' })).toBeDisabled();
  await dialog.getByLabel('Monto en Bs').fill('50,00');
  await dialog.getByRole('button', { name: 'Enviar Bs. 50,00 por SiTef' }).click();
  await expect(page.getByText('Reembolso enviado por SiTef: Bs. 50,00.')).toBeVisible();
  const [payment] = await taken(page);
  expect(payment).toMatchObject({ method: 'PAGO_MOVIL', amountUSD: 1.25, enteredBs: 50, paymentValidationId: expect.any(String) });
  expect(((await backend.sim.control('GET', '/bank')) as { transferencias: number }).transferencias).toBe(1);
});

test('refund: a send without answer is sent again with the same client UUID, and leaves once', async ({ backend, page }) => {
  // Every answer lost until the fault is cleared (the browser may itself resend a request whose connection closed).
  await backend.sim.arm({ route: 'POST /v1/payment-validations/vueltos', dropAfter: true });
  const dialog = await openRefund(backend, page);
  const send = dialog.getByRole('button', { name: 'Enviar Bs. 50,00 por SiTef' });
  await send.click();
  await expect(dialog.getByText('El servidor no respondió: el reembolso pudo haber salido. Envíe de nuevo para saberlo; no se manda dos veces.')).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'A mano, con la referencia' })).toHaveCount(0);
  await backend.sim.control('DELETE', '/faults');
  await send.click();
  await expect(page.getByTestId('pago')).toHaveCount(1);
  const uuids = (await posted(backend, 'vueltos')).map((b) => b.clientUuid);
  expect(uuids.length).toBeGreaterThanOrEqual(2);
  expect(new Set(uuids).size).toBe(1);
  expect(((await backend.sim.control('GET', '/bank')) as { transferencias: number }).transferencias).toBe(1);
});

test('refund: one the return refuses after it left shows the toast that stays', async ({ backend, page }) => {
  await page.clock.install();
  const dialog = await openRefund(backend, page, { rechazar: '1' });
  await dialog.getByRole('button', { name: 'Enviar Bs. 50,00 por SiTef' }).click();
  const toast = page.getByText(/^El reembolso de Bs\. 50,00 salió por SiTef \(ref\. \d+\), pero no quedó en la devolución\. No lo mande otra vez: avísele al administrador con esa referencia\.$/);
  await expect(toast).toBeVisible();
  // A minute of the page's clock later, long after a passing toast would have gone.
  await page.clock.runFor(60_000);
  await expect(toast).toBeVisible();
  expect(await taken(page)).toEqual([]);
});
