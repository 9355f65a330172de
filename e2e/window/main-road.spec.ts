// Today's main road in the till's own window, as an installer and a cashier walk
// it: a fresh till pairs with the demo code, finishes the device set-up and
// restarts into the sign-in page; the cashier signs in, the till restarts onto
// the counter, the idle lock (a short limit set for this test) takes only the
// cashier's own password, "Cambiar de cajero" signs out, and a restart opens on
// the sign-in page. No route the till reaches shows "Página no encontrada".
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { demoData } from '../../simulators/backend/demo-data';
import { startTestBackend, type TestBackend } from '../../simulators/backend/testing';
import { OUTCOME_MS, WindowDriver, field, findAll, notFoundShown, pathOf, press, restart, seeHeading, seeText, selectInTill, withScreenshot } from './till';

const SIGN_IN = '/auth/jwt/sign-in';
const IDLE_LIMIT_MS = 3_000;

let sim: TestBackend;
let driver: WindowDriver;
let till: WebDriver | undefined;

before(async () => {
  sim = await startTestBackend(demoData());
  driver = new WindowDriver(sim.url);
  await driver.start();
});
after(async () => {
  await till?.quit().catch(() => {});
  await driver?.stop();
  await sim?.close();
});

async function signIn(user: string, password: string): Promise<void> {
  await (await field(till!, 'Usuario')).sendKeys(user);
  await (await field(till!, 'Contraseña')).sendKeys(password);
  await press(till!, 'Iniciar sesión');
}

async function onSignInPage(): Promise<void> {
  await seeHeading(till!, 'Inicie sesión');
  assert.equal(await pathOf(till!), SIGN_IN);
  assert.equal(await notFoundShown(till!), false);
}

async function onCounter(): Promise<void> {
  await till!.wait(async () => (await pathOf(till!)) === '/dashboard', OUTCOME_MS, 'the counter did not open');
  const named = async () => {
    const [cashier] = await findAll(till!, By.css('[data-testid="cajero-en-sesion"]'));
    return cashier !== undefined && (await cashier.getText().catch(() => '')) === 'Ana Lucía Perdomo';
  };
  await till!.wait(named, OUTCOME_MS, 'the counter does not name the cashier');
  assert.equal(await notFoundShown(till!), false);
}

test('a fresh till pairs, signs a cashier in, locks when idle and restarts where it should', () => withScreenshot('main-road', () => till, async () => {
  till = await driver.open();
  await seeHeading(till, 'Emparejar este equipo');

  const code = await field(till, 'Código de emparejamiento');
  await code.sendKeys('DEM-CAJ-A22', Key.ENTER);
  await seeText(till, 'Equipo emparejado a terminal CAJA-01');
  await seeHeading(till, 'Equipo emparejado');
  await seeText(till, 'Impresora fiscal');
  await press(till, 'Terminar e iniciar la caja');
  await onSignInPage();

  // A reload on a route the page knows lands where the guards send it; only an
  // unknown path shows the not-found page.
  await till.get('velto://app/dashboard');
  await onSignInPage();
  await till.get('velto://app/no-existe');
  await seeHeading(till, 'Página no encontrada');
  await till.get('velto://app/');
  await onSignInPage();

  await till.executeScript(`localStorage.setItem('velto.prueba.bloqueo-ms', '${IDLE_LIMIT_MS}');`);
  await signIn('cajero1', 'caja1234');
  await onCounter();
  // The cashier-list refresh keeps the hashes the lock checks the password against.
  await till.wait(
    async () => (await selectInTill(till!, "SELECT username FROM local_cashiers WHERE username = 'cajero1'")).length === 1,
    30_000,
    'the cashier list never reached pos.db',
  );

  // A restart with the cashier's shift mark keeps the session: the counter again.
  till = await restart(driver, till);
  await onCounter();

  await seeHeading(till, 'Mostrador bloqueado');
  await (await field(till, 'Clave')).sendKeys('caja5678', Key.ENTER); // cajero2's password
  await seeText(till, 'Clave incorrecta.');
  await (await field(till, 'Clave')).sendKeys('caja1234', Key.ENTER);
  await till.wait(async () => (await findAll(till!, By.xpath("//*[normalize-space()='Clave incorrecta.']"))).length === 0, OUTCOME_MS, 'the lock stayed');

  // Left idle again, it locks again; "Cambiar de cajero" signs the cashier out.
  await seeHeading(till, 'Mostrador bloqueado');
  await press(till, 'Cambiar de cajero');
  await onSignInPage();

  till = await restart(driver, till);
  await onSignInPage();
}));
