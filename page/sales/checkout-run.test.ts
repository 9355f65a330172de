// @vitest-environment jsdom
// The checkout's sale branch on a real, migrated pos.db, the fiscal printer as a small model
// behind the bridge, the receipt printer keeping its papers, and the back-end simulator on
// loopback. The dialogs answer as the cashier would.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { TEST_BRANCH, TEST_TERMINAL } from '../../simulators/backend/testing';
import { useClientFixture } from '../backend/testing/client-fixture';
import { FISCAL_SETTINGS_FILE } from '../fiscal/settings';
import type { DocumentChoice } from '../fiscal/methods/document-choice-dialog';
import { EVENT_OPEN_EMISSION_RECOVERY } from '../fiscal/methods/events';
import { MODEL_SERIAL, ModelPrinter } from '../fiscal/methods/testing/model-printer';
import { execute } from '../local-db/db';
import { beginEmissionAttempt, emissionOfSale, markEmissionOrphan } from '../local-db/emission-journal';
import { anotarFacturaTermica, guardarSerieDeFacturacion, sembrarFacturasTermicas } from '../local-db/thermal-numbers';
import { PULLED_PRODUCT_COLUMNS, writePulledPage } from '../local-db/pulled-catalogue';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { SaleTicketPayload } from '../model/ticket-payload';
import { installBridgeStandIn, type BridgeStandIn } from '../platform/testing/bridge-stand-in';
import type { Payment } from '../payments/payment';
import { resetThermalSettingsForTests, THERMAL_SETTINGS_FILE } from '../receipts/settings';
import { readable } from '../receipts/testing/paper';
import type { CartLine } from './cart-state';
import { computeCartTotals } from './cart-totals';
import type { ChangeByMobileSender, ChangeRequest } from './checkout-change';
import { runSaleCheckout, singleFlight, type CheckoutPorts, type CheckoutSale, type FinishedTicket, type PostingAnswer } from './checkout-run';
import type { CheckoutNotice } from './checkout-stops';
import type { ContingencyResult } from './contingency-invoice-dialog';
import { registerSale } from './register-sale';
import type { SaleIdentity } from './sale-identity';

useLocalDb();
const fixture = useClientFixture();
const RATE = 36.5;

let printer: ModelPrinter;
let bridge: BridgeStandIn;
let notices: CheckoutNotice[];
let posted: SaleTicketPayload[];
let choices: DocumentChoice['kind'][];
let contingencyAsked: string[];
let recoveryOpened: number;

beforeEach(async () => {
  fixture.stores.saved.set(FISCAL_SETTINGS_FILE, { port: 'COM3' });
  fixture.stores.saved.set(THERMAL_SETTINGS_FILE, { enabled: true, mode: 'network', target: '127.0.0.1:9100' });
  resetThermalSettingsForTests();
  await fixture.sim.control('POST', `/terminals/${TEST_TERMINAL}`, { devices: { fiscalPrinterSerial: MODEL_SERIAL } });
  printer = new ModelPrinter();
  bridge = installBridgeStandIn((cmd) => (cmd === 'raw_print' || cmd === 'hka_config' ? 'ok' : printer.answer(cmd)));
  notices = [];
  posted = [];
  choices = [];
  contingencyAsked = [];
  recoveryOpened = 0;
  window.addEventListener(EVENT_OPEN_EMISSION_RECOVERY, countRecovery);
  await execute("INSERT INTO products (id, description) VALUES ('p-vitc', 'Vitamina C 500')");
  await execute(`INSERT INTO inventory_lots (id, product_id, branch_id, lot_number, quantity_available, status)
                 VALUES ('lot-1', 'p-vitc', '${TEST_BRANCH}', 'L1', 10, 'available')`);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  window.removeEventListener(EVENT_OPEN_EMISSION_RECOVERY, countRecovery);
  resetThermalSettingsForTests();
});
const countRecovery = () => { recoveryOpened += 1; };

const line = (over: Partial<CartLine> = {}): CartLine => ({
  productId: 'p-vitc', sku: 'VITC', name: 'Vitamina C 500', shortName: null, presentation: 'caja', unitPrice: 10, vatRate: 0.16,
  promoDiscount: 0, discount: 0, quantity: 1, scanRequired: false, decimales: 0, targetQuantity: null, targetLocked: false,
  requiresRx: false, isControlled: false, ...over,
});
const cash = (amountUSD: number, over: Partial<Payment> = {}): Payment =>
  ({ id: 1, method: 'EFECTIVO_BS', methodLabel: 'Efectivo Bs', amountUSD, isFx: false, details: '', ...over });

function saleOf(over: Partial<CheckoutSale> & { lines?: CartLine[]; payments?: Payment[] } = {}): CheckoutSale {
  const lines = over.lines ?? [line()];
  const payments = over.payments ?? [cash(10)];
  const totals = computeCartTotals({ lines, payments, returnMode: { active: false, invoiceId: null } },
    { rate: RATE, paymentMethods: [], percibeIgtf: true, tasaReposicion: null, igtfRate: 0.03 });
  return {
    lines, payments, totals, isPayable: true,
    customer: { doc: 'V-12345678', name: 'José Pérez', type: 'Frecuente' },
    till: { terminalId: TEST_TERMINAL, terminalCode: 'CAJA-01', cashSessionId: 'cs-1', branchId: TEST_BRANCH, cashierUserId: 'u-1' },
    rate: { value: RATE, effectiveDate: '2026-12-17' },
    methods: [],
    change: null,
    online: true,
    ...over,
  };
}

const identity: SaleIdentity = { clientUuid: '8d7f3c1e-2b4a-4c6d-9e8f-0a1b2c3d4e5f', provisionalNumber: '1000007' };

function ports(over: Partial<CheckoutPorts> & { choose?: DocumentChoice; contingency?: ContingencyResult | null } = {}): CheckoutPorts {
  return {
    notify: (n) => notices.push(n),
    focusSearch: vi.fn(),
    takeIdentity: async () => identity,
    chooseDocument: async () => {
      const choice = over.choose ?? { kind: 'method', key: 'hka_fiscal' };
      choices.push(choice.kind);
      return choice;
    },
    askContingency: async (n) => {
      contingencyAsked.push(n);
      return over.contingency ?? null;
    },
    postingRunning: () => false,
    registerSale: async (p): Promise<PostingAnswer> => {
      posted.push(p);
      return registerSale(p);
    },
    finishSale: vi.fn(),
    changeMemory: { sent: null, pending: null },
    ...over,
  };
}

const printed = () => bridge.calls.filter((c) => c.cmd === 'hka_emit').length;
const papers = () => bridge.calls.filter((c) => c.cmd === 'raw_print').map((c) => readable(c.args.data as number[]).join('\n'));
const texts = () => notices.map((n) => n.text);
const salesOnServer = async () => ((await fixture.sim.control('GET', '/sales')) as { perClientUuid: Record<string, number> }).perClientUuid;

describe('stops before anything is processed', () => {
  test.each([
    { name: 'an unpaid cart', sale: { isPayable: false }, text: 'Complete el pago para facturar.' },
    { name: 'no customer', sale: { customer: null }, text: 'Seleccione el cliente antes de facturar. Búsquelo por cédula en el buscador.' },
    { name: 'no open shift', sale: { till: { ...saleOf().till, cashSessionId: null } }, text: 'No hay sesión de caja abierta.' },
    { name: 'no rate', sale: { rate: null }, text: 'No hay tasa USD/Bs vigente. Espere a que cargue antes de facturar.' },
  ])('$name', async ({ sale, text }) => {
    const p = ports();
    await runSaleCheckout(saleOf(sale), p);
    expect(texts()).toEqual([text]);
    expect({ choices, posted, printed: printed() }).toEqual({ choices: [], posted: [], printed: 0 });
    expect(p.focusSearch).toHaveBeenCalledTimes(text.startsWith('Seleccione') ? 1 : 0);
  });

  test('a price above the regulated maximum stops only while online', async () => {
    const row = PULLED_PRODUCT_COLUMNS.map((c) => ({
      id: 'p-vitc', description: 'Vitamina C 500', tax_type: 'general', pmvp: 10, requires_recipe: 0, is_controlled: 0, is_antibiotic: 0,
      unit_of_measure: 'UND', is_active: 1, total_stock: 5, sells_fractioned: 0, is_chronic_use: 0, sells_without_scan: 0,
    } as Record<string, unknown>)[c] ?? null);
    await writePulledPage({ products: [row as never], productIds: ['p-vitc'], prices: [], barcodes: [] }, 10);
    const sale = saleOf({ lines: [line({ unitPrice: 12 })], payments: [cash(12)] });
    await runSaleCheckout(sale, ports());
    expect(texts()).toEqual(['No se puede cobrar por encima del precio máximo de venta al público (Ley Orgánica de Precios Justos, art. 49): '
      + '«Vitamina C 500» a $ 12,00, y con el IVA se puede hasta $ 11,60. Pida que se ajuste el precio.']);
    expect(posted).toEqual([]);

    await runSaleCheckout({ ...sale, online: false }, ports());
    expect(posted).toHaveLength(1);
  });
});

describe('the document', () => {
  test('"Factura": one invoice printed, its number posted and the emission row closed', async () => {
    await runSaleCheckout(saleOf(), ports());
    expect(printer.lastInvoice).toBe(101);
    expect(posted[0]).toMatchObject({
      clientUuid: identity.clientUuid, provisionalNumber: '1000007',
      emittedDocuments: [expect.objectContaining({ methodKey: 'hka_fiscal', documentNumber: '101' })],
    });
    expect(await emissionOfSale(identity.clientUuid)).toMatchObject({ status: 'done', document_number: '101' });
    expect(texts()).toEqual(['Ticket #V-CAJA-T1-00000001 procesado · $10,00']);
    expect(await salesOnServer()).toEqual({ [identity.clientUuid]: 1 });
  });

  test('"Facturar después" posts the sale without a document and prints nothing', async () => {
    await runSaleCheckout(saleOf(), ports({ choose: { kind: 'deferred' } }));
    expect(printed()).toBe(0);
    expect(posted).toHaveLength(1);
    expect(posted[0]).not.toHaveProperty('emittedDocuments');
  });

  test('a second F2 while the document is being chosen does nothing', async () => {
    let answer: (c: DocumentChoice) => void = () => {};
    const p = ports({ chooseDocument: () => new Promise((resolve) => { choices.push('method'); answer = resolve; }) });
    const f2 = singleFlight(() => runSaleCheckout(saleOf(), p));
    const first = f2();
    await vi.waitFor(() => expect(choices).toHaveLength(1));
    await f2();
    expect(choices).toHaveLength(1);
    answer({ kind: 'method', key: 'hka_fiscal' });
    await first;
    expect({ posted: posted.length, printed: printed() }).toEqual({ posted: 1, printed: 1 });
  });

  const form: ContingencyResult = {
    series: 'B', number: '120', control: '5020', controlPrefix: '00', reason: 'maquina_inoperante', emittedAt: '2026-12-17T15:00:00.000Z', machineRegistration: null,
  };

  test('a printer that certainly failed asks for a contingency form and posts it', async () => {
    printer.next = { kind: 'fails', lastInvoice: 100 };
    await runSaleCheckout(saleOf(), ports({ contingency: form }));
    expect(contingencyAsked).toEqual(['1000007']);
    expect(posted[0]?.emittedDocuments).toEqual([expect.objectContaining({
      methodKey: 'contingencia', documentType: 'factura_contingencia', documentNumber: 'B-00000120', controlNumber: '00-00005020',
    })]);
    expect(await emissionOfSale(identity.clientUuid)).toMatchObject({ status: 'done', document_number: 'B-00000120' });
  });

  test('a fiscal failure that may have printed opens no contingency form', async () => {
    printer.next = { kind: 'fails', lastInvoice: 100 };
    bridge.answer((cmd) => {
      const answer = printer.answer(cmd);
      if (cmd === 'hka_emit') printer.answersStatus = false; // the printer goes silent after the failed print
      return answer;
    });
    await runSaleCheckout(saleOf(), ports({ contingency: form }));
    expect(contingencyAsked).toEqual([]);
    expect(posted[0]).not.toHaveProperty('emittedDocuments');
  });
});

describe("the sale's own emission row, decided before the document step", () => {
  const attempt = () => beginEmissionAttempt({
    clientUuid: identity.clientUuid, ticketClientUuid: identity.clientUuid, methodKey: 'hka_fiscal', port: 'COM3',
    counterBefore: 100, counterKind: 'invoice', machineSerial: MODEL_SERIAL, salePayload: { documentNumber: '1000007', lines: [] },
  });

  test.each([
    { name: 'printed: registered with that number, nothing printed', lastInvoice: 101, answers: true, posts: '101', choose: 0, recovery: 0 },
    { name: 'not printed: discarded, the checkout goes on and prints', lastInvoice: 100, answers: true, posts: '101', choose: 1, recovery: 0 },
    { name: 'unknown: stopped with the recovery open, nothing printed', lastInvoice: 100, answers: false, posts: null, choose: 0, recovery: 1 },
  ])('$name', async ({ lastInvoice, answers, posts, choose, recovery }) => {
    await attempt();
    printer.lastInvoice = lastInvoice;
    printer.answersStatus = answers;
    await runSaleCheckout(saleOf(), ports());
    expect(choices).toHaveLength(choose);
    expect(recoveryOpened).toBe(recovery);
    expect(posted[0]?.emittedDocuments?.[0]?.documentNumber ?? null).toBe(posts);
    expect(printer.lastInvoice).toBe(101 - recovery);
    expect(printed()).toBe(choose);
  });

  test('after a restart between the print and the post, the same identity posts the printed invoice and prints nothing', async () => {
    // The first F2 printed, then the page died while posting: its answer never came.
    void runSaleCheckout(saleOf(), ports({ registerSale: () => new Promise(() => {}) }));
    await vi.waitFor(async () => expect(await emissionOfSale(identity.clientUuid)).toMatchObject({ status: 'orphan' }));
    notices = [];
    await runSaleCheckout(saleOf(), ports());
    expect(texts()[0]).toBe('Esta venta ya imprimió la factura N° 101: se registra con ese número, sin imprimir otro papel.');
    expect({ printed: printed(), lastInvoice: printer.lastInvoice, choices }).toEqual({ printed: 1, lastInvoice: 101, choices: ['method'] });
    expect(posted[0]).toMatchObject({ clientUuid: identity.clientUuid, emittedDocuments: [expect.objectContaining({ documentNumber: '101' })] });
  });
});

describe("another sale's receipt left unconfirmed", () => {
  /** Receipt A1-00000007 of another sale, reserved with `lines` in its snapshot; printed or not yet confirmed. */
  async function otherReceipt(lines: unknown[] | undefined, status: 'in_flight' | 'orphan') {
    await guardarSerieDeFacturacion(TEST_TERMINAL, 'A1');
    await sembrarFacturasTermicas(TEST_TERMINAL, 'factura', 6);
    await anotarFacturaTermica({ clientUuid: 'otra-venta', terminalId: TEST_TERMINAL, venta: { documentNumber: '1000003', ...(lines ? { lines } : {}) } });
    if (status === 'orphan') await markEmissionOrphan('otra-venta', 'A1-00000007');
  }
  const cartLines = [{ name: 'Vitamina C 500', quantity: 1, unitPrice: 10 }];

  test.each([
    { name: 'printed with the same lines: registered with its number, nothing printed', lines: cartLines, status: 'orphan' as const, posts: 'A1-00000007', recovery: 0, printed: 0 },
    { name: 'unconfirmed with the same lines: stopped, the recovery opens', lines: cartLines, status: 'in_flight' as const, posts: null, recovery: 1, printed: 0 },
    { name: 'a snapshot that lists no lines matches no cart: the sale prints its own', lines: undefined, status: 'orphan' as const, posts: '101', recovery: 0, printed: 1 },
    { name: 'an empty list of lines matches no cart either', lines: [], status: 'orphan' as const, posts: '101', recovery: 0, printed: 1 },
  ])('$name', async ({ lines, status, posts, recovery, printed: prints }) => {
    await otherReceipt(lines, status);
    await runSaleCheckout(saleOf(), ports());
    expect(posted[0]?.emittedDocuments?.[0]?.documentNumber ?? null).toBe(posts);
    expect(recoveryOpened).toBe(recovery);
    expect(printed()).toBe(prints);
    expect(papers()).toEqual([]);
    if (recovery) {
      expect(texts()).toEqual(['Esta venta ya tiene el comprobante no fiscal N° A1-00000007 por la ticketera, sin confirmar: indique si salió o reimprímalo como COPIA. No se le toma otro número.']);
    }
  });
});

describe('the finished ticket', () => {
  test.each([
    { name: 'posted', dropped: false },
    { name: 'queued after a dropped post', dropped: true },
  ])('$name: carries the client UUID and the lots to hand out', async ({ dropped }) => {
    if (dropped) await fixture.sim.arm({ route: 'POST /v1/sales/tickets', drop: true });
    const finished: FinishedTicket[] = [];
    await runSaleCheckout(saleOf({ lines: [line({ quantity: 3 })], payments: [cash(30)] }), ports({ onFinished: (t) => finished.push(t) }));
    expect(finished.map((t) => t.isPending === true)).toEqual([dropped]);
    expect(finished[0]).toMatchObject({
      clientUuid: identity.clientUuid,
      entregasDeLaCopia: { 'p-vitc': { lotes: [{ lote: 'L1', vence: null, cantidad: 3 }], falta: 0 } },
    });
  });
});

test('a sale on credit prints its "COMPROBANTE DE DEUDA" on the receipt printer', async () => {
  await runSaleCheckout(saleOf({ payments: [cash(4), cash(6, { id: 2, method: 'CREDITO', methodLabel: 'Crédito' })] }), ports({ choose: { kind: 'deferred' } }));
  await vi.waitFor(() => expect(papers()).toHaveLength(1));
  const slip = papers()[0] ?? '';
  for (const text of ['COMPROBANTE DE DEUDA', 'Venta a credito', 'Referencia', '1000007', 'Queda debiendo', '$6,00', 'Este comprobante no es una factura.',
    'Pendiente de emision de documento fiscal.']) expect(slip).toContain(text);
  expect(texts()).toContain('Venta a crédito de $6,00 registrada. Si la ticketera no imprimió, el cliente se va sin comprobante de su deuda.');
});

test('a change by mobile payment that got no answer is asked again under the same client UUID, and sent once', async () => {
  const requests: ChangeRequest[] = [];
  const answers = [{ outcome: 'no_answer' as const }, { outcome: 'sent' as const, change: { id: 'v-1', amountBs: 18.25, state: 'enviado', message: '' } }];
  const sender: ChangeByMobileSender = { mode: 'proveedor', problem: () => null, send: async (r) => { requests.push(r); return answers.shift() as never; } };
  const change = {
    changeUsd: 0.5, usdGiven: 0, restMethod: 'PAGO_MOVIL', owedBs: 18.25, roundingBs: 0, denominaciones: [], chosenBillIds: [], restBsExact: 18.25, restUsd: 0.5,
  };
  const p = ports({ changeByMobile: sender });
  const sale = saleOf({ payments: [cash(10.5)], change });
  await runSaleCheckout(sale, p);
  expect(texts()).toContain('El servidor no respondió: el vuelto pudo haber salido. Cobre de nuevo para saberlo; no se manda dos veces.');
  expect(posted).toEqual([]);
  await runSaleCheckout(sale, p);
  expect(requests.map((r) => r.clientUuid)).toEqual([requests[0]?.clientUuid, requests[0]?.clientUuid]);
  expect(texts()).toContain('Vuelto enviado por SiTef: Bs. 18,25.');
  expect(posted[0]).toMatchObject({ changeValidationId: 'v-1', changeRestMethod: 'PAGO_MOVIL' });
});
