// The card agent and pin-pad simulators as the till meets them: the built
// executables, real loopback HTTP and a real pseudo-terminal between them.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readlinkSync } from 'node:fs';
import { basename, join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { SimulatedCardAgent } from '../../e2e/fixtures/card-agent-sim';

const REPO = join(__dirname, '../..');
const BUILD = process.env.VELTO_SIM_BUILD ?? join(REPO, 'build/test');
const BIN = join(BUILD, 'simulators/bin');

type Answer = Record<string, unknown>;

let agent: SimulatedCardAgent;

beforeAll(() => {
  // The simulators are C++: bring them up to date in the build the suite runs against.
  if (existsSync(join(BUILD, 'build.ninja'))) {
    try {
      execFileSync('ninja', ['-C', BUILD, 'velto_card_agent_sim', 'velto_pinpad_sim'], { stdio: 'ignore' });
    } catch {
      // A build already running in that folder: the binaries there are the ones to test.
    }
  }
  if (!existsSync(join(BIN, 'e-sitef'))) throw new Error(`no simulators in ${BIN}: build the host first`);
}, 120_000);

beforeEach(async () => {
  agent = await SimulatedCardAgent.start(BIN);
});

afterEach(async () => {
  await agent.stop();
});

async function post(path: string, body: unknown): Promise<{ status: number; text: string }> {
  const res = await fetch(`${agent.url}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(15_000),
  });
  return { status: res.status, text: await res.text() };
}

function saleBody(invoice: string, value = 1234.5, tarjeta = '2') {
  return {
    continuityFlag: 0, transferBuffer: '', sitefFunction: 0, value, saleInvoice: invoice,
    invoiceDate: '261217', invoiceTime: '101500', tarjeta, cedula: '12345678', tipo: '1',
  };
}

async function charge(invoice: string, value = 1234.5, tarjeta = '2'): Promise<Answer> {
  return JSON.parse((await post('/api/ventaTransaccion', saleBody(invoice, value, tarjeta))).text) as Answer;
}

async function menu(body: Record<string, unknown>): Promise<Answer> {
  return JSON.parse((await post('/api/menuTransaccion', body)).text) as Answer;
}

describe('charges', () => {
  test('an approved charge answers the keys the till reads, with its voucher, reference and batch, and lands in the ledger', async () => {
    agent.pinpad.control('card 4111111111119876 credito');
    const answer = await charge('000123', 1234.5, '3');
    expect(Object.keys(answer)[0]).toBe('codigo');
    expect(answer).toMatchObject({
      codigo: '0', resultado: 'TRANSACCION APROBADA', nroperac: '100001', numerotarjeta: '************9876',
      tipotarjeta: 'VISA CREDITO', lote: '1', bancoadquiriente: 'PLATCO', tipotrx: 'COMPRA CREDITO',
    });
    expect(answer.nrautor).toMatch(/^\d{6}$/);
    expect(answer.bancotarjeta).toBeTruthy();
    const ticket = answer.ticket as string;
    expect(ticket).toContain('NRO. OPERACION: 100001');
    expect(ticket).toContain('MONTO Bs: 1.234,50');
    expect(ticket).toContain('TRANSACCION APROBADA');
    expect(ticket).not.toMatch(/rechaz|denegad|error|cancelad/i);
    expect(await agent.ledger()).toMatchObject([
      { invoiceNumber: '000123', amountBs: 1234.5, reference: '100001', batch: '1', cardType: 'credito', cardLast4: '9876', voided: false, duplicate: false },
    ]);
    // The pin pad was asked for the amount and the requested nature.
    expect((await agent.pinpad.state()).received).toContain('TARJETA 1234.50 CREDITO');
  });

  test.each([
    { event: 'next cancel', codigo: '-2', resultado: 'OPERACION ANULADA' },
    { event: 'next wrongpin', codigo: '55', resultado: 'CLAVE INVALIDA' },
    { event: 'next silent', codigo: '-43', resultado: 'ERROR PINPAD' },
  ])('the customer at the pin pad ($event) answers $resultado and charges nothing', async ({ event, codigo, resultado }) => {
    agent.pinpad.control(event);
    expect(await charge('7')).toEqual({ codigo, resultado });
    expect(await agent.ledger()).toEqual([]);
    // The event was one-shot: the next customer pays.
    expect((await charge('8')).codigo).toBe('0');
  });

  test.each([
    { declined: 'NEGADA 116', codigo: '116' },
    { declined: 'MONTO NO AUTORIZADO', codigo: '5173999' },
    { declined: 'TIEMPO EXCEDIDO', codigo: '05' },
  ])('a declined fault answers «$declined» with code $codigo and charges nothing', async ({ declined, codigo }) => {
    await agent.armFault({ declined, codigo, times: 1 });
    expect(await charge('9')).toEqual({ codigo, resultado: declined });
    expect(await agent.ledger()).toEqual([]);
    expect((await charge('9')).codigo).toBe('0');
  });

  test('the sale fields the agent needs are checked before the pin pad is asked', async () => {
    const cases = [
      { body: { ...saleBody('1'), cedula: '' }, resultado: 'TODOS LOS CAMPOS SON REQUERIDOS' },
      { body: { ...saleBody('1'), cedula: 'V-123' }, resultado: 'CEDULA INVALIDA' },
      { body: { ...saleBody('1'), tipo: '7' }, resultado: 'VALIDE EL TIPO DE CUENTA' },
      { body: { ...saleBody('1'), value: 0 }, resultado: 'MONTO NO AUTORIZADO' },
    ];
    for (const { body, resultado } of cases) {
      expect(JSON.parse((await post('/api/ventaTransaccion', body)).text)).toMatchObject({ resultado });
    }
    expect((await agent.pinpad.state()).requests).toBe(0);
  });

  test('a late charge is in the ledger while the agent holds the answer, which follows on release', async () => {
    await agent.armFault({ lateMs: 600_000, times: 1 });
    const pending = charge('000200', 50);
    await vi.waitFor(async () => expect((await agent.requests()).at(-1)?.answer).toBe('retenida'), { timeout: 10_000 });
    expect(await agent.ledger()).toMatchObject([{ invoiceNumber: '000200', reference: '100001' }]);
    await agent.release();
    expect(await pending).toMatchObject({ codigo: '0', nroperac: '100001' });
    expect((await agent.requests()).at(-1)?.answer).toBe('tarde');
  });

  test('a charge with no answer is charged and the connection dropped', async () => {
    await agent.armFault({ drop: true, times: 1 });
    await expect(charge('000300', 75)).rejects.toThrow();
    expect(await agent.ledger()).toMatchObject([{ invoiceNumber: '000300', amountBs: 75, reference: '100001' }]);
    expect((await agent.requests()).at(-1)?.answer).toBe('cortada');
  });

  test('an answer that is not JSON: the text and status asked for, after the charge', async () => {
    await agent.armFault({ notJson: 'Servicio caido', status: 502, times: 1 });
    expect(await post('/api/ventaTransaccion', saleBody('000400'))).toEqual({ status: 502, text: 'Servicio caido' });
    expect(await agent.ledger()).toHaveLength(1);
  });

  test('a repeated invoice and amount is answered again without a new charge; armed, duplicate charges it again, marked', async () => {
    const first = await charge('000500', 20);
    expect(await charge('000500', 20)).toEqual(first);
    expect(await agent.ledger()).toMatchObject([{ reference: '100001', repeats: 1, duplicate: false }]);

    await agent.armFault({ duplicate: true, times: 1 });
    const again = await charge('000500', 20);
    expect(again.nroperac).toBe('100002');
    // A second card on the same invoice, for another amount, is a charge of its own.
    expect((await charge('000500', 5)).nroperac).toBe('100003');
    expect(await agent.ledger()).toMatchObject([
      { reference: '100001', duplicate: false },
      { reference: '100002', invoiceNumber: '000500', duplicate: true },
      { reference: '100003', invoiceNumber: '000500', amountBs: 5, duplicate: false },
    ]);
  });

  test('full card number and track data go in the answer only: the ledger, state file and log keep the mask', async () => {
    const pan = '5412750012341234';
    agent.pinpad.control(`card ${pan} debito`);
    await agent.armFault({ fullCard: true, fullCardInVoucher: true, times: 1 });
    const answer = await charge('000600', 10);
    expect(answer.numerotarjeta).toBe(pan);
    expect(answer.pista2).toMatch(new RegExp(`^${pan}=\\d+$`));
    expect(answer.ticket).toContain(pan);
    expect(JSON.stringify(await agent.ledger())).not.toContain(pan);
    expect(readFileSync(join(agent.folder, 'e-sitef.state.json'), 'utf8')).not.toContain(pan);
    await vi.waitFor(() => expect(agent.log).toContain('cobro aprobado: factura 000600'), { timeout: 5_000 });
    expect(agent.log).not.toContain(pan);
    expect((await charge('000601', 10)).numerotarjeta).toBe('************1234');
  });

  test('the body is recorded as sent, field order included', async () => {
    await charge('000700', 1);
    const [request] = await agent.requests();
    expect(Object.keys(JSON.parse(request?.body ?? '{}'))).toEqual([
      'continuityFlag', 'transferBuffer', 'sitefFunction', 'value', 'saleInvoice', 'invoiceDate', 'invoiceTime', 'tarjeta', 'cedula', 'tipo',
    ]);
  });
});

describe('menu operations', () => {
  test('communication test: the agent is active when the pin pad answers', async () => {
    expect(await menu({ opmenu: '1' })).toEqual({ codigo: '0', descripcion: 'SITEF ACTIVO' });
  });

  test('a void gives back a charge of the open batch once, by reference and amount', async () => {
    const sold = await charge('000800', 100);
    expect(await menu({ opmenu: '3', tarjeta: '1', doc: '999999', monto: 100 })).toEqual({ codigo: '12', descripcion: 'DOCUMENTO INCORRECTO' });
    expect(await menu({ opmenu: '3', tarjeta: '1', doc: sold.nroperac, monto: 99.99 })).toMatchObject({ descripcion: 'DOCUMENTO INCORRECTO' });
    const voided = await menu({ opmenu: '3', tarjeta: '1', doc: sold.nroperac, monto: 100 });
    expect(voided).toMatchObject({ codigo: '0', descripcion: 'ANULACION APROBADA', nroperac: '100002', lote: '1' });
    expect(voided.ticket).toContain('OPERACION ANULADA: 100001');
    expect(await agent.ledger()).toMatchObject([{ reference: '100001', voided: true, voidReference: '100002' }]);
    expect(await menu({ opmenu: '3', tarjeta: '1', doc: sold.nroperac, monto: 100 })).toMatchObject({ descripcion: 'DOCUMENTO INCORRECTO' });
  });

  test('report and close vouchers carry the batch totals in the layout the till reads; a close opens the next batch', async () => {
    await agent.setTerminal({ lote: 12 });
    agent.pinpad.control('card 4111111111111111 credito');
    await charge('1', 1000);
    agent.pinpad.control('card 6010450012345678 debito');
    await charge('2', 250.5);
    const voidMe = await charge('3', 40);
    await menu({ opmenu: '3', tarjeta: '1', doc: voidMe.nroperac, monto: 40 });

    const report = await menu({ opmenu: '11', doc: 'totales' });
    expect(report).toMatchObject({ codigo: '0', descripcion: 'REPORTE DE TOTALES', lote: '12' });
    const totals = readTotals(report.ticket as string);
    // Counts include the voided charge and its void; amounts are net.
    expect(totals).toEqual({ terminal: '12345678', batch: '12', creditBs: '1.000,00', debitBs: '250,50', totalBs: '1.250,50', creditCount: '001', debitCount: '003', verifier: expect.stringMatching(/^[0-9A-F]{6}$/) });

    const closed = await menu({ opmenu: '5', doc: '' });
    expect(closed).toMatchObject({ codigo: '0', descripcion: 'CIERRE DE LOTE APROBADO', lote: '12' });
    expect(readTotals(closed.ticket as string)).toEqual(totals);
    expect((await agent.state()).batch).toBe('13');
    // The closed batch can no longer be voided, and the new one is empty.
    const [closedCharge] = await agent.ledger();
    expect(await menu({ opmenu: '3', tarjeta: '2', doc: closedCharge?.reference, monto: 1000 })).toMatchObject({ descripcion: 'DOCUMENTO INCORRECTO' });
    expect(await menu({ opmenu: '5', doc: '' })).toEqual({ codigo: '3', descripcion: 'LOTE VACIO' });
    expect(readTotals((await menu({ opmenu: '11', doc: 'totales' })).ticket as string)).toMatchObject({ batch: '13', totalBs: '0,00' });
  });

  test('a forced close says so on its voucher; a network the terminal is not affiliated with answers "Terminal no Registrado"', async () => {
    await charge('1', 10);
    expect(await menu({ opmenu: '6', doc: '' })).toEqual({ codigo: '-5', descripcion: 'Terminal no Registrado' });
    expect(await menu({ opmenu: '12', doc: 'totales' })).toEqual({ codigo: '-5', descripcion: 'Terminal no Registrado' });
    const forced = await menu({ opmenu: '5', doc: 'FORZADO' });
    expect(forced.ticket).toContain('CIERRE FORZADO PLATCO');
    expect((await agent.state()).closes).toMatchObject([{ batch: '1', network: 'platco', forced: true }]);
    await agent.setTerminal({ redes: ['consorcio'] });
    expect((await menu({ opmenu: '12', doc: 'totales' })).codigo).toBe('0');
  });

  test('a close refused by a fault changes nothing', async () => {
    await charge('1', 10);
    await agent.armFault({ on: '5', declined: 'ERROR CIERRE DE LOTE', codigo: '9', times: 1 });
    expect(await menu({ opmenu: '5', doc: '' })).toEqual({ codigo: '9', descripcion: 'ERROR CIERRE DE LOTE' });
    expect((await agent.state()).batch).toBe('1');
  });

  test('reprint: nothing to reprint at first, then the last voucher', async () => {
    expect(await menu({ opmenu: '2' })).toEqual({ codigo: '1', descripcion: 'SIN COMPROBANTE' });
    const sold = await charge('1', 10);
    expect(await menu({ opmenu: '2' })).toEqual({ codigo: '0', descripcion: 'REIMPRESION', ticket: sold.ticket });
  });
});

describe('the process and its pin pad', () => {
  test('the running process is the executable named e-sitef in its folder', () => {
    const pid = agent.runningPid();
    expect(pid).not.toBeNull();
    expect(basename(readlinkSync(`/proc/${pid}/exe`))).toBe('e-sitef');
  });

  test.each(['/dev/pts/99999', 'COM3', ''])('with the ini naming «%s», charges and the communication test answer ERROR PINPAD', async (port) => {
    await agent.restartWithIni(port);
    expect(await charge('1')).toEqual({ codigo: '-43', resultado: 'ERROR PINPAD' });
    expect(await menu({ opmenu: '1' })).toEqual({ codigo: '-43', descripcion: 'ERROR PINPAD' });
    expect(await agent.ledger()).toEqual([]);
  });

  test('restarted after its ini names the right port again, it keeps its port and ledger and charges', async () => {
    await charge('1', 10);
    const { port } = agent;
    await agent.restartWithIni('/dev/pts/99999');
    expect((await charge('2', 10)).resultado).toBe('ERROR PINPAD');
    await agent.stopAgent();
    agent.writeIni(agent.pinpad.port);
    // As the till restarts it: no arguments, from its folder.
    await agent.startAgentAsTill();
    expect((await agent.state()).port).toBe(port);
    expect((await charge('2', 10)).nroperac).toBe('100002');
    expect((await agent.ledger()).map((c) => c.invoiceNumber)).toEqual(['1', '2']);
  });
});

/** The batch-totals lines as the till reads them back from a voucher. */
function readTotals(voucher: string) {
  const amount = (label: string) => new RegExp(`${label.replace('+', '\\+')}\\s+Bs\\s*([\\d.,]+)`).exec(voucher)?.[1];
  const head = /Terminal\s+Lote\s+S\/N POS\s*\n\s*(\S+)\s+(\S+)/.exec(voucher);
  return {
    terminal: head?.[1], batch: head?.[2],
    creditBs: amount('Total TDC'), debitBs: amount('Total TDD'), totalBs: amount('Total TDC+TDD'),
    creditCount: /(\d{3}) TOTAL CREDITO\s+Bs/.exec(voucher)?.[1], debitCount: /(\d{3}) TOTAL DEBITO\s+Bs/.exec(voucher)?.[1],
    verifier: /CODIGO VERIFICADOR:\s*(\S+)/.exec(voucher)?.[1],
  };
}
