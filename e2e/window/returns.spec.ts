// A return started in the till's own window: "#123" in the search box, the supervisor's PIN,
// the chooser of the two sales numbered 123, and the return banner over this till's sale.
import { after, before, test } from 'node:test';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { TEST_BRANCH, TEST_OTHER_TERMINAL, TEST_TERMINAL } from '../../simulators/backend/testing';
import { pressKeys, signInToSell, typeAsPerson } from './keys';
import { OUTCOME_MS, press, seeDialog, seeText, withScreenshot } from './till';
import { oneProductSeed, startTillWithPrinter, stopTill, type TillWithPrinter } from './till-with-printer';
import { RETURNS_SUPERVISOR, SUPERVISOR_PIN } from '../fixtures/return-sales';


const sold = (id: string, terminalId: string) => ({
  id, terminalId, branchId: TEST_BRANCH, ticketNumber: 123, exchangeRateUsdBs: 450, totalUsd: 2.32, totalBs: 1044,
  createdAt: new Date(Date.now() - 86_400_000).toISOString(), subtotalExemptBs: 0, subtotalTaxableBs: 900, vatAmountBs: 144,
  items: [{ id: `${id}-i1`, productId: 'p-gasa', productSku: 'GASA-1', productName: 'Gasa estéril', unitPriceUsd: 1.16, vatRate: 0.16, discountPercent: 0, quantity: 2, lotId: 'l-1' }],
  payments: [{ paymentMethod: 'EFECTIVO_BS', amountUsd: 2.32, amountBs: 1044 }],
  customer: { documentType: 'V', documentNumber: '12345678', fullName: 'José Pérez' },
  fiscalDocumentNumber: id === 'v-own' ? '00000801' : '00000802', fiscalDocumentDate: new Date(Date.now() - 86_400_000).toISOString(),
});

let setUp: TillWithPrinter;
let till: WebDriver | undefined;

before(async () => {
  const seed = oneProductSeed();
  seed.users.push(RETURNS_SUPERVISOR);
  setUp = await startTillWithPrinter({ readyToSell: true, seed });
  await setUp.sim.control('POST', '/sales-tickets', { tickets: [sold('v-own', TEST_TERMINAL), sold('v-other', TEST_OTHER_TERMINAL)] });
});
after(() => stopTill(till, setUp));

test('"#123", the supervisor\'s PIN, this till\'s sale chosen: the return banner', () => withScreenshot('returns', () => till, async () => {
  till = await setUp.driver.open();
  await signInToSell(till);

  await typeAsPerson(till, '#123');
  await seeText(till, 'Iniciar Devolución para Factura #123');
  await pressKeys(till, Key.ENTER);
  await seeText(till, 'Ingrese el PIN de supervisor para iniciar la devolución del ticket #123.');
  await (await till.wait(until.elementLocated(By.css('input[aria-label="PIN"]')), OUTCOME_MS, 'no PIN field')).sendKeys(SUPERVISOR_PIN);
  await press(till, 'Autorizar');

  await seeDialog(till, '¿Cuál venta?');
  await seeText(till, 'El número 123 es de 2 ventas de esta sucursal. Elija la que el cliente tiene en la mano: la devolución sólo se hace en la caja de la máquina que imprimió la factura.');
  const own = await till.wait(
    until.elementLocated(By.xpath("//*[@role='option'][.//*[normalize-space()='Esta caja']]")), OUTCOME_MS, 'no option of this till',
  );
  await own.click();
  await seeText(till, 'MODO DEVOLUCIÓN ACTIVO — TICKET #123');
  await seeText(till, 'Gasa estéril');
}));
