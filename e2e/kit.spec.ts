// The kit in Chromium, on the test host's "/kit" showcase: the dialog Enter rule,
// number fields against the wheel, icons drawing with every outside URL blocked,
// and a screenshot of a kit-built screen in the chain's look.
import type { Page } from '@playwright/test';
import { expect, test, type TestHost } from './fixtures/test-host';

/** Blocks every request that is not for the test host; answers what was blocked. */
async function blockOutside(page: Page, testHost: TestHost): Promise<string[]> {
  const blocked: string[] = [];
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${testHost.origin}/`)) return route.continue();
    blocked.push(url);
    return route.abort();
  });
  return blocked;
}

async function openShowcase(page: Page, testHost: TestHost): Promise<void> {
  await page.goto(`${testHost.origin}/kit?token=${testHost.token}`);
  await expect(page.getByRole('heading', { name: 'Apertura de caja' })).toBeVisible();
}

test('Enter in a dialog clicks its last enabled contained action, and only from a one-line field', async ({
  testHost,
  page,
}) => {
  await openShowcase(page, testHost);
  await page.getByRole('button', { name: 'Abrir diálogo' }).click();
  const dialog = page.getByRole('dialog', { name: 'Datos del cliente' });
  const saves = page.getByTestId('guardados');
  const nombre = dialog.getByLabel('Nombre');

  await nombre.press('Enter');
  await expect(saves).toHaveText('Guardados: 1');

  // A multi-line field takes Enter as a new line.
  const notas = dialog.getByLabel('Notas');
  await notas.click();
  await page.keyboard.type('primera');
  await page.keyboard.press('Enter');
  await page.keyboard.type('segunda');
  await expect(notas).toHaveValue('primera\nsegunda');

  // In an Autocomplete, Enter picks the highlighted option.
  const sucursal = dialog.getByRole('combobox', { name: 'Sucursal' });
  await sucursal.click();
  await page.keyboard.type('Cha');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await expect(sucursal).toHaveValue('Chacao');

  // Neither of those saved: the next Enter on a one-line field is the second save.
  await nombre.press('Enter');
  await expect(saves).toHaveText('Guardados: 2');

  // With the action disabled, Enter does nothing; enabled again, it saves once more.
  await dialog.getByLabel('Bloquear').check();
  await expect(dialog.getByRole('button', { name: 'Guardar' })).toBeDisabled();
  await nombre.press('Enter');
  await dialog.getByLabel('Bloquear').uncheck();
  await nombre.press('Enter');
  await expect(saves).toHaveText('Guardados: 3');
  await expect(dialog).toBeVisible();
});

test('a wheel turn over a focused number field leaves its value', async ({ testHost, page }) => {
  await openShowcase(page, testHost);
  await page.getByRole('button', { name: 'Abrir diálogo' }).click();
  const cantidad = page.getByRole('dialog').getByLabel('Cantidad');
  await cantidad.click();
  await expect(cantidad).toBeFocused();
  await cantidad.hover();
  await page.mouse.wheel(0, -120);
  await page.mouse.wheel(0, 120);
  await page.mouse.wheel(0, 120);
  await expect(cantidad).not.toBeFocused();
  await expect(cantidad).toHaveValue('5');
});

test('a number field of the form kit keeps digits and the first point only', async ({ testHost, page }) => {
  await openShowcase(page, testHost);
  const fondo = page.getByLabel('Fondo inicial');
  await fondo.pressSequentially('12.3.4x');
  await expect(fondo).toHaveValue('12.34');
});

test('icons draw and fonts load with every outside URL blocked', async ({ testHost, page }) => {
  const blocked = await blockOutside(page, testHost);
  await openShowcase(page, testHost);

  const icons = page.locator('.velto__iconify__root svg');
  await expect(icons.first()).toBeVisible();
  const bodies = await icons.evaluateAll((svgs) => svgs.map((svg) => svg.querySelectorAll('path, circle, rect, g').length));
  expect(bodies.length).toBeGreaterThanOrEqual(6);
  expect(bodies.filter((shapes) => shapes === 0)).toEqual([]);

  await page.evaluate(() => document.fonts.ready);
  // Only the faces the screen uses load: the heading's Barlow and the body's Inter.
  const loaded = await page.evaluate(() =>
    [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.family.replace(/"/g, '')),
  );
  expect(new Set(loaded)).toEqual(new Set(['Barlow', 'Inter']));
  expect(blocked).toEqual([]);
});

test('a screen built from the kit has the chain look (screenshot)', async ({ testHost, page }, testInfo) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  await blockOutside(page, testHost);
  await openShowcase(page, testHost);

  // The entry motion has finished: the card rests at full size.
  await expect(page.getByTestId('kit-motion')).toHaveCSS('opacity', '1');
  await expect(page.getByTestId('kit-motion')).toHaveCSS('transform', 'none');
  await page.evaluate(() => document.fonts.ready);

  const heading = page.getByRole('heading', { name: 'Apertura de caja' });
  expect(await heading.evaluate((el) => getComputedStyle(el).fontFamily)).toMatch(/^"?Barlow/);
  const body = page.getByText('Indique el fondo inicial');
  expect(await body.evaluate((el) => getComputedStyle(el).fontFamily)).toMatch(/Inter/);
  await expect(page.getByRole('button', { name: 'Abrir caja' })).toHaveCSS('background-color', 'rgb(255, 48, 48)');
  await expect(page.locator('body')).toHaveCSS('background-color', 'rgb(255, 255, 255)');
  await expect(page.getByRole('link', { name: 'Farmacia La Quorvane' }).locator('img')).toHaveJSProperty('complete', true);

  await page.screenshot({ path: testInfo.outputPath('kit-screen.png'), fullPage: true });
  await page.screenshot({ path: 'test-results/kit-screen.png', fullPage: true });
});
