// A till's window with the simulators a sale needs: the back-end simulator, the
// fiscal printer on its pseudo-terminal (reached through the companion program's
// stand-in) and the WebDriver server, all this test's own. Unpaired, or paired to
// the test terminal with the printer bound and a shift open: ready to sell.
import { join } from 'node:path';
import { By, type WebDriver, type WebElement } from 'selenium-webdriver';
import { todayInCaracas } from '../../page/model/caracas-date';
import { fechaRequeridaPara } from '../../page/payments/governing-rate';
import type { SeedData, SeedPaymentMethod } from '../../simulators/backend/state';
import { TEST_BRANCH, TEST_TERMINAL, TEST_TERMINAL_KEY, startTestBackend, testSeed, type TestBackend } from '../../simulators/backend/testing';
import { SimulatedFiscalPrinter } from '../fixtures/fiscal-printer-sim';
import { OUTCOME_MS, REPO_ROOT, WindowDriver, findAll, press, seeDialog } from './till';

/** The simulated fiscal printer's own serial. */
export const PRINTER_SERIAL = 'ZPA2000343';

/** The barcode of the one product the seed below sells. */
export const GAUZE_BARCODE = '7591234500031';

/** Cash in bolivars: the one payment method most walks need. */
export const BOLIVAR_CASH: SeedPaymentMethod = { id: 'pm-bs', code: 'EFECTIVO_BS', name: 'Efectivo (Bs)', currency: 'VES', appliesIgtf: false, isActive: true };

/** A back end with one product (Bs. 580,00 at today's rate of 500), the customer V12345678 and `paymentMethods`. */
export function oneProductSeed(paymentMethods: SeedPaymentMethod[] = [BOLIVAR_CASH]): SeedData {
  return testSeed({
    products: [{
      id: 'p-gasa', sku: 'GASA-1', name: 'Gasa estéril', activeIngredient: '', presentation: 'Sobre', maker: 'Lab', barcodes: [GAUZE_BARCODE],
      priceUsd: 1.16, taxType: 'general', requiresPrescription: false, isControlled: false, isActive: true,
    }],
    lots: [{ id: 'l-1', productId: 'p-gasa', branchId: TEST_BRANCH, lotNumber: 'B1', expiresOn: '2030-01-31', quantity: 40 }],
    rates: [{ rate: 500, effectiveDate: fechaRequeridaPara(todayInCaracas(), new Set()), source: 'BCV' }],
    paymentMethods,
    customers: [{ id: 'c-1', documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez', customerType: 'retail', isActive: true }],
  });
}

/** The simulators of the build whose window runs (scripts/window-webdriver builds them). */
export const windowSimulatorsBin = (): string => join(REPO_ROOT, process.env.VELTO_WINDOW_BUILD ?? 'build/test', 'simulators/bin');

export interface TillWithPrinterOptions {
  /** What the back-end simulator starts with; its test seed when absent. */
  seed?: SeedData;
  /** Paired to the test terminal, the printer bound to it and a shift open. */
  readyToSell?: boolean;
  /** More for every till the driver starts (a card agent's address, say). */
  env?: Record<string, string>;
  /** More store files written before the till starts, by name. */
  storeFiles?: Record<string, Record<string, unknown>>;
  /** The open shift's opening cash (none when absent). */
  opening?: { bs: number; usd: number };
}

export interface TillWithPrinter {
  sim: TestBackend;
  printer: SimulatedFiscalPrinter;
  driver: WindowDriver;
  /** Ends the driver (and any till it started), the printer and the back end. */
  stop(): Promise<void>;
}

export async function startTillWithPrinter(options: TillWithPrinterOptions = {}): Promise<TillWithPrinter> {
  const started: Partial<TillWithPrinter> = {};
  const stop = async () => {
    await started.driver?.stop();
    await started.printer?.stop();
    await started.sim?.close();
  };
  try {
    const sim = (started.sim = await startTestBackend(options.seed));
    if (options.readyToSell) {
      await sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: PRINTER_SERIAL } });
      await sim.control('POST', '/records/cashSessions', {
        id: 'cs-ventana-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: options.opening?.usd ?? 0, openingAmountBs: options.opening?.bs ?? 0,
      });
    }
    const printer = (started.printer = await SimulatedFiscalPrinter.start(windowSimulatorsBin()));
    const driver = (started.driver = new WindowDriver(sim.url, { ...printer.hostEnv, ...options.env }));
    if (options.readyToSell) {
      driver.writeStoreFile('.pairing.dat', {
        apiKey: TEST_TERMINAL_KEY, terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, terminalCode: 'CAJA-T1', pairedAt: '2026-01-05T13:00:00.000Z',
      });
      driver.writeStoreFile('.fiscal.dat', { enabled: true, port: printer.port, pairedFiscalSerial: PRINTER_SERIAL });
    }
    for (const [name, content] of Object.entries(options.storeFiles ?? {})) driver.writeStoreFile(name, content);
    await driver.start();
    return { sim, printer, driver, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** The top bar's menu `menu`, its item `item` chosen, and the dialog titled `dialog` that it opens. */
/** The one-product till most walks start from: paired, its printer bound, its shift open, cash in bolivars. */
export const startOneProductTill = (): Promise<TillWithPrinter> => startTillWithPrinter({ readyToSell: true, seed: oneProductSeed() });

/** The walk's window closed, then the till and its simulators stopped. */
export async function stopTill(till: WebDriver | undefined, setUp: TillWithPrinter | undefined): Promise<void> {
  await till?.quit().catch(() => {});
  await setUp?.stop();
}

export async function openFromMenu(till: WebDriver, menu: string, item: string, dialog = item): Promise<WebElement> {
  await press(till, menu);
  const entry = await till.wait(
    async () => (await findAll(till, By.xpath(`//*[@role='menuitem'][contains(normalize-space(), '${item}')]`)))[0] ?? null, OUTCOME_MS, `no menu item "${item}"`);
  await entry!.click();
  return seeDialog(till, dialog);
}
