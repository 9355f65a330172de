// The receipt printer end to end: the host's print queues against a private CUPS
// scheduler, then the installer's «Impresora de recibos» in Chromium through the test
// host, the back-end simulator and the receipt printer simulator on loopback.
import { readFileSync, statSync } from 'node:fs';
import { TEST_OTHER_TERMINAL } from '../simulators/backend/testing';
import { expect, test as base } from './fixtures/backend';
import { startCupsSim, startReceiptPrinterSim, type CupsSim, type ReceiptPrinterSim } from './fixtures/printers';

type Scheduler = CupsSim | { unavailable: string };

const test = base.extend<{ printer: ReceiptPrinterSim }, { scheduler: Scheduler }>({
  scheduler: [
    async ({}, use) => {
      const scheduler = await startCupsSim();
      if ('unavailable' in scheduler) console.warn(`\n*** SIN COLA DE IMPRESIÓN: las pruebas de la cola se saltan. ${scheduler.unavailable}\n`);
      await use(scheduler);
      if ('stop' in scheduler) await scheduler.stop();
    },
    { scope: 'worker' },
  ],
  hostEnv: async ({ scheduler }, use) => use('server' in scheduler ? { CUPS_SERVER: scheduler.server } : {}),
  printer: async ({}, use) => {
    const printer = await startReceiptPrinterSim();
    await use(printer);
    await printer.stop();
  },
});

function needScheduler(scheduler: Scheduler): CupsSim {
  test.skip('unavailable' in scheduler, `no private CUPS scheduler: ${'unavailable' in scheduler ? scheduler.unavailable : ''}`);
  return scheduler as CupsSim;
}

test.describe('print queues through the host', () => {
  test('list_printers names the queue; a RAW job reaches its file byte for byte; names compare exactly', async ({ backend, request, scheduler }) => {
    const cups = needScheduler(scheduler);
    const host = backend.host;
    expect(await host.ipc(request, 'list_printers', {})).toEqual({ ok: [cups.queue] });

    const before = statSync(cups.out).size;
    const data = [27, 64, ...Array.from({ length: 256 }, (_, i) => i), 10, 29, 86, 66, 0];
    expect(await host.ipc(request, 'raw_print', { mode: 'printer', target: cups.queue, data })).toEqual({ ok: 'ok' });
    await expect.poll(() => statSync(cups.out).size).toBe(before + data.length);
    expect([...readFileSync(cups.out).subarray(before)]).toEqual(data);

    for (const name of ['velto_recibos', 'VELTO_Recibos ']) {
      expect(await host.ipc(request, 'raw_print', { mode: 'printer', target: name, data: [65] }), name).toEqual({
        error: `No se encontró la impresora '${name}'`,
      });
    }
    expect(statSync(cups.out).size).toBe(before + data.length);
  });
});

test.describe('«Impresora de recibos» at the device set-up', () => {
  test.use({ viewport: { width: 1280, height: 800 } });

  test('pairing, then a network printer saved, reported and printing the test receipt; the queue mode offers the queue', async ({ backend, page, printer, scheduler }, testInfo) => {
    await backend.sim.control('POST', '/seed', { pairingCodes: [{ code: 'ABC-DEF-GHJ', terminalId: TEST_OTHER_TERMINAL }] });
    await page.goto(backend.pageUrl);
    const code = page.getByLabel('Código de emparejamiento');
    await code.fill('ABC-DEF-GHJ');
    await code.press('Enter');
    await expect(page.getByRole('heading', { name: 'Equipo emparejado' })).toBeVisible();

    const step = page.getByRole('listitem', { name: 'Impresora de recibos' });
    await step.getByRole('button', { name: 'Configurar' }).click();
    const dialog = page.getByRole('dialog', { name: 'Impresora de recibos' });
    await expect(dialog.getByText(/^Sale de la ficha de la sucursal de esta caja\./)).toBeVisible();

    await dialog.getByRole('combobox', { name: 'Conexión' }).click();
    await page.getByRole('option', { name: 'Red (IP)' }).click();
    await dialog.getByRole('textbox', { name: 'Destino' }).fill(printer.address);
    await dialog.getByRole('switch', { name: 'Emitir por la ticketera (no fiscal)' }).check();
    await dialog.getByRole('button', { name: 'Guardar configuración' }).click();
    await expect(dialog.getByText('Comprobante no fiscal por la ticketera ACTIVADO en este equipo.')).toBeVisible();
    await expect
      .poll(async () => ((await backend.sim.control('GET', '/records')) as { equipo?: { thermalPrinterName?: string; terminalId?: string }[] }).equipo ?? [])
      .toEqual([expect.objectContaining({ thermalPrinterName: `Red (IP): ${printer.address}`, terminalId: TEST_OTHER_TERMINAL })]);

    await dialog.getByRole('button', { name: 'Imprimir recibo de prueba' }).click();
    await expect(dialog.getByText('Recibo de prueba enviado.')).toBeVisible();
    await expect.poll(async () => (await printer.tcpBytes()).length).toBeGreaterThan(0);
    const printed = (await printer.tcpBytes()).toString('utf8');
    for (const line of ['IMPRESION DE PRUEBA', 'Sucursal de prueba', 'RIF: J-00000000-0', 'TOTAL                              Bs 432,00', 'PRUEBA: SIN VALIDEZ']) {
      expect(printed, line).toContain(`${line}\n`);
    }
    expect(printed.startsWith('\x1b@')).toBe(true);
    expect(printed.endsWith('\x1bd\x03\x1dVB\x00')).toBe(true);
    // The branch came from the back end and now lives in pos.db.
    await expect(dialog.getByLabel('Vista previa del encabezado')).toHaveText(/J-00000000-0\s*Sucursal de prueba/);

    await page.screenshot({ path: testInfo.outputPath('impresora-de-recibos.png') });

    if (!('unavailable' in scheduler)) {
      await dialog.getByRole('combobox', { name: 'Conexión' }).click();
      await page.getByRole('option', { name: 'Cola de Windows' }).click();
      const queue = dialog.getByRole('combobox', { name: 'Impresora' });
      await expect(queue).toHaveValue('');
      await queue.click();
      await expect(page.getByRole('option', { name: scheduler.queue })).toBeVisible();
    }

    await dialog.getByRole('button', { name: 'Cerrar' }).click();
    await expect(step.getByText(printer.address)).toBeVisible();
  });
});
