// Charges and voids over the real schema with a small provider of the contract's shape:
// the row written before the sale leaves, each answer's row, the voucher on the receipt
// printer (through a bridge stand-in) and the void's return mark.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { execute, select } from '../local-db/db';
import { markTerminalChargeAccounted, markTerminalChargeNotCharged, type TerminalChargeRow } from '../local-db/card-journal';
import { useLocalDb } from '../local-db/testing/use-local-db';
import type { CardPaymentProvider, SaleRequest, TerminalResult, VoidRequest } from '../providers/types';
import {
  CHARGE_IN_FLIGHT, CHARGE_NOT_JOURNALED, cardTypeFromTxType, chargeStatusOf, chargeWithTerminal, reprintLastVoucher, voidTerminalCharge,
  type TerminalChargeRequest,
} from './card-charge';
import { printedTexts, usePrinterTill } from './testing/printer-till';

useLocalDb();

const bridge = usePrinterTill();
beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const APPROVED: TerminalResult = {
  approved: true, outcome: 'approved', message: 'Cobro aprobado.', reference: '000123', authCode: 'A1', batch: '12',
  cardLast4: '4321', cardBrand: 'VISA DEBITO', cardBank: 'BANCO UNO', acquirerBank: 'BANCO DOS', txType: 'DEBITO',
  voucher: 'COMPRA\nAPROBADA\nBs. 150,00', raw: { codigo: '0', resultado: 'APROBADA', nroperac: '000123' },
};

/** A provider of the contract's shape that answers what the test sets and records what it was asked. */
function agent(answer: (request: SaleRequest) => TerminalResult | Promise<TerminalResult>) {
  const sales: SaleRequest[] = [];
  const voids: VoidRequest[] = [];
  let voidAnswer: TerminalResult = { ...APPROVED, voucher: 'ANULADA' };
  const provider: CardPaymentProvider = {
    key: 'sitef',
    brand: { logoUrl: '/logo-sitef.png', name: 'SiTef' },
    checkTerminal: async () => ({ connected: true, message: 'ok', raw: null }),
    sale: async (request) => {
      sales.push(request);
      return answer(request);
    },
    voidSale: async (request) => {
      voids.push(request);
      return voidAnswer;
    },
    reprint: async () => ({ approved: true, outcome: 'approved', message: 'Comprobante reimpreso.', voucher: 'COPIA' }),
  };
  const find = (key: string | null | undefined) => (key?.trim().toLowerCase() === 'sitef' ? provider : null);
  return { provider, find, sales, voids, answerVoid: (r: TerminalResult) => (voidAnswer = r) };
}

const REQUEST: TerminalChargeRequest = {
  provider: 'sitef', amountBs: 150, cardType: 'debito', methodCode: 'TDD', invoiceNumber: '0042', customerDoc: 'V-12.345.678',
};

const rows = () => select<TerminalChargeRow>('SELECT * FROM terminal_charges ORDER BY created_at, rowid');
const printed = () => bridge().calls.filter((c) => c.cmd === 'raw_print');
const printedText = () => printedTexts(bridge());

describe('chargeWithTerminal', () => {
  test('the row is "in_flight" with the request before the sale leaves', async () => {
    let seen: TerminalChargeRow[] = [];
    const { find, sales } = agent(async () => {
      seen = await rows();
      return APPROVED;
    });
    const { chargeId } = await chargeWithTerminal(REQUEST, find);
    expect(sales).toHaveLength(1);
    expect(sales[0]).toMatchObject({ amountBs: 150, cardType: 'debito', customerDoc: 'V-12.345.678', accountType: 'corriente', invoiceNumber: '0042' });
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({
      id: chargeId, status: 'in_flight', provider: 'sitef', method_code: 'TDD', card_type: 'debito', amount_bs: 150,
      provisional_number: '0042', client_uuid: null, reference: null,
    });
  });

  test('no row, no charge: a journal that refuses the row sends nothing and says so', async () => {
    await execute("CREATE TRIGGER no_room BEFORE INSERT ON terminal_charges BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    const { find, sales } = agent(() => APPROVED);
    const answer = await chargeWithTerminal(REQUEST, find);
    expect(sales).toEqual([]);
    expect(answer.result).toMatchObject({ approved: false, outcome: 'bad_request', message: CHARGE_NOT_JOURNALED });
    expect(answer.result.message).toMatch(/^No se pudieron guardar los datos en esta caja/);
    expect(answer.voucherPrinted).toBeNull();
    expect(await rows()).toEqual([]);
    expect(printed()).toEqual([]);
  });

  test.each([
    {
      name: 'approved: the reference and card data, the voucher printed',
      answer: APPROVED,
      row: { status: 'approved', outcome: 'approved', reference: '000123', auth_code: 'A1', batch: '12', card_last4: '4321', card_brand: 'VISA DEBITO', card_bank: 'BANCO UNO', acquirer_bank: 'BANCO DOS', tx_type: 'DEBITO', message: 'Cobro aprobado.' },
      prints: 1,
    },
    {
      name: 'refused by the bank: failed, nothing printed',
      answer: { approved: false, outcome: 'rejected', message: 'Fondos insuficientes en la cuenta del cliente.', detail: 'NEGADA 116', raw: { codigo: '116', resultado: 'NEGADA 116' } } as TerminalResult,
      row: { status: 'failed', outcome: 'rejected', reference: null, message: 'Fondos insuficientes en la cuenta del cliente.' },
      prints: 0,
    },
    {
      name: 'agent unreachable: failed',
      answer: { approved: false, outcome: 'terminal_error', message: 'No se pudo contactar el punto de venta (cobro). Revise que la API Merchant esté corriendo.', raw: { error: 'ECONNREFUSED' } } as TerminalResult,
      row: { status: 'failed', outcome: 'terminal_error', reference: null },
      prints: 0,
    },
    {
      name: 'no answer: stays in flight, for it may have been charged',
      answer: { approved: false, outcome: 'unknown', message: 'El punto de venta no respondió a tiempo (cobro). Verifique en el pinpad si la operación se procesó ANTES de intentar de nuevo.', raw: { error: 'AbortError' } } as TerminalResult,
      row: { status: 'in_flight', outcome: 'unknown', reference: null },
      prints: 0,
    },
  ])('$name', async ({ answer, row, prints }) => {
    const { find } = agent(() => answer);
    const result = await chargeWithTerminal(REQUEST, find);
    expect(result.result).toEqual(answer);
    const [stored] = await rows();
    expect(stored).toMatchObject({ id: result.chargeId, ...row });
    expect(JSON.parse(stored!.raw_json!)).toEqual(answer.raw);
    expect(printed()).toHaveLength(prints);
    expect(result.voucherPrinted).toEqual(prints ? { success: true, message: 'ok' } : null);
    if (prints) expect(printedText()[0]).toContain('APROBADA');
  });

  test('an approved charge whose voucher does not print is still approved, with the printer\'s reason', async () => {
    bridge().answer(() => {
      throw 'La impresora no respondió.'; // the host refuses with its Spanish text
    });
    const { find } = agent(() => APPROVED);
    const { result, voucherPrinted } = await chargeWithTerminal(REQUEST, find);
    expect(result.approved).toBe(true);
    expect(voucherPrinted).toEqual({ success: false, message: 'La impresora no respondió.' });
    expect((await rows())[0]).toMatchObject({ status: 'approved' });
  });

  test('an update refused after the answer still hands the answer to the cashier', async () => {
    await execute("CREATE TRIGGER stuck BEFORE UPDATE ON terminal_charges BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
    const { find } = agent(() => APPROVED);
    const { result } = await chargeWithTerminal(REQUEST, find);
    expect(result).toEqual(APPROVED);
    expect((await rows())[0]).toMatchObject({ status: 'in_flight' });
  });

  describe('a sale whose charge got no answer', () => {
    const NO_ANSWER: TerminalResult = {
      approved: false, outcome: 'unknown', message: 'El punto de venta no respondió a tiempo (cobro).', raw: { error: 'AbortError' },
    };

    test('is not charged again while that charge is unresolved: nothing is sent, no row is added', async () => {
      const { find, sales } = agent(() => NO_ANSWER);
      const first = await chargeWithTerminal(REQUEST, find);
      const again = await chargeWithTerminal({ ...REQUEST, amountBs: 75 }, find);
      expect(sales).toHaveLength(1);
      expect(again.result).toMatchObject({ approved: false, outcome: 'bad_request', message: CHARGE_IN_FLIGHT });
      expect(again.voucherPrinted).toBeNull();
      expect((await rows()).map((r) => [r.id, r.status])).toEqual([[first.chargeId, 'in_flight']]);
    });

    test.each([
      { name: 'another sale is charged', resolve: async () => {}, request: { ...REQUEST, invoiceNumber: '0043' } },
      { name: 'after "No se cobró" the sale is charged', resolve: (id: string) => markTerminalChargeNotCharged(id, 'no'), request: REQUEST },
      { name: 'after "Ya está registrado" the sale is charged', resolve: (id: string) => markTerminalChargeAccounted(id, 'sí'), request: REQUEST },
    ])('$name', async ({ resolve, request }) => {
      let answer = NO_ANSWER;
      const { find, sales } = agent(() => answer);
      const first = await chargeWithTerminal(REQUEST, find);
      await resolve(first.chargeId);
      answer = APPROVED;
      const { result } = await chargeWithTerminal(request, find);
      expect(result).toEqual(APPROVED);
      expect(sales).toHaveLength(2);
    });
  });

  test('a key of no provider answers without a row and without a request', async () => {
    const { find, sales } = agent(() => APPROVED);
    const { result } = await chargeWithTerminal({ ...REQUEST, provider: 'otro' }, find);
    expect(result).toEqual({ approved: false, outcome: 'bad_request', message: 'No hay ningún punto de venta "otro" instalado en este equipo.', raw: 'otro' });
    expect(sales).toEqual([]);
    expect(await rows()).toEqual([]);
  });
});

describe('voidTerminalCharge', () => {
  async function approvedCharge() {
    const a = agent(() => APPROVED);
    const { chargeId } = await chargeWithTerminal(REQUEST, a.find);
    bridge().calls.length = 0;
    return { ...a, chargeId };
  }
  const voidOf = (chargeId: string, awaitingReturn?: boolean) => ({
    chargeId, provider: 'sitef', amountBs: 150, cardType: 'debito' as const, reference: '000123', ...(awaitingReturn === undefined ? {} : { awaitingReturn }),
  });

  test.each([
    { from: 'the dialog of charges without a sale', awaitingReturn: undefined, flag: 0 },
    { from: 'a return', awaitingReturn: true, flag: 1 },
  ])('a void from $from leaves awaiting_return $flag', async ({ awaitingReturn, flag }) => {
    const { find, voids, chargeId } = await approvedCharge();
    const result = await voidTerminalCharge(voidOf(chargeId, awaitingReturn), find);
    expect(result.approved).toBe(true);
    expect(voids).toEqual([{ amountBs: 150, cardType: 'debito', reference: '000123' }]);
    expect((await rows())[0]).toMatchObject({ status: 'voided', awaiting_return: flag });
    expect(printedText()[0]).toContain('ANULACION');
  });

  test('a void the terminal refuses leaves the row as it was and prints nothing', async () => {
    const { find, chargeId, answerVoid } = await approvedCharge();
    answerVoid({ approved: false, outcome: 'rejected', message: 'No se encontró esa transacción en el lote abierto.' });
    const result = await voidTerminalCharge(voidOf(chargeId, true), find);
    expect(result.approved).toBe(false);
    expect((await rows())[0]).toMatchObject({ status: 'approved', awaiting_return: 0 });
    expect(printed()).toEqual([]);
  });

  test('a provider without voids answers "no permite anular" and marks nothing', async () => {
    const { provider, chargeId } = await approvedCharge();
    const noVoids: CardPaymentProvider = { ...provider, voidSale: undefined };
    const result = await voidTerminalCharge(voidOf(chargeId), () => noVoids);
    expect(result).toEqual({ approved: false, outcome: 'bad_request', message: 'El punto de venta "sitef" no permite anular desde el sistema.', raw: 'sitef' });
    expect((await rows())[0]).toMatchObject({ status: 'approved' });
  });
});

test('reprintLastVoucher prints the copy with its title; a provider without it answers "no permite"', async () => {
  const { find, provider } = agent(() => APPROVED);
  expect((await reprintLastVoucher('sitef', find)).approved).toBe(true);
  expect(printedText()[0]).toContain('REIMPRESION');
  expect(await reprintLastVoucher('sitef', () => ({ ...provider, reprint: undefined }))).toMatchObject({
    approved: false, outcome: 'bad_request', message: 'El punto de venta "sitef" no permite reimprimir el comprobante desde el sistema.',
  });
});

test.each([
  { txType: 'CREDITO', type: 'credito' },
  { txType: 'Tarjeta de Débito', type: null },
  { txType: 'VENTA DEBITO MAESTRO', type: 'debito' },
  { txType: 'credit card', type: 'credito' },
  { txType: '', type: null },
  { txType: null, type: null },
])('cardTypeFromTxType($txType) = $type', ({ txType, type }) => expect(cardTypeFromTxType({ txType })).toBe(type));

test.each([
  { approved: true, outcome: 'approved', status: 'approved' },
  { approved: false, outcome: 'unknown', status: 'in_flight' },
  { approved: false, outcome: 'timeout', status: 'failed' },
  { approved: false, outcome: 'cancelled', status: 'failed' },
  { approved: false, outcome: 'bad_request', status: 'failed' },
] as const)('chargeStatusOf($outcome) = $status', ({ approved, outcome, status }) =>
  expect(chargeStatusOf({ approved, outcome })).toBe(status));
