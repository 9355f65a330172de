// A till's window with the simulators a sale needs: the back-end simulator, the
// fiscal printer on its pseudo-terminal (reached through the companion program's
// stand-in) and the WebDriver server, all this test's own. Unpaired, or paired to
// the test terminal with the printer bound and a shift open: ready to sell.
import { join } from 'node:path';
import type { SeedData } from '../../simulators/backend/state';
import { TEST_BRANCH, TEST_TERMINAL, TEST_TERMINAL_KEY, startTestBackend, type TestBackend } from '../../simulators/backend/testing';
import { SimulatedFiscalPrinter } from '../fixtures/fiscal-printer-sim';
import { REPO_ROOT, WindowDriver } from './till';

/** The simulated fiscal printer's own serial. */
export const PRINTER_SERIAL = 'ZPA2000343';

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
        id: 'cs-ventana-1', terminalId: TEST_TERMINAL, branchId: TEST_BRANCH, status: 'open', openedAt: new Date().toISOString(), openingAmountUsd: 0, openingAmountBs: 0,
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
