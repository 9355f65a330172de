// The till's SiTef provider against the card agent simulator, each written on its
// own from what the other expects: what the page makes of every kind of answer the
// simulator gives, so a mismatch between the two shows here first. The host's HTTP
// client is carried out by Node's, as in the provider's own tests.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { SimulatedCardAgent } from '../../e2e/fixtures/card-agent-sim';
import type { HttpRequest } from '../../page/platform/http';
import sitef from '../../page/providers/sitef.provider';
import { httpFetchOverNode } from '../../page/providers/testing/loopback-agent';
import { useSimulatedCardAgent } from '../../page/providers/testing/simulated-agent';

const target = vi.hoisted(() => ({ origin: '' }));

vi.mock('../../page/platform/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../page/platform/http')>()),
  httpFetch: (request: HttpRequest) => httpFetchOverNode(request),
  cardAgentOrigin: () => target.origin,
}));

const simulated = useSimulatedCardAgent(target);
let agent: SimulatedCardAgent;
beforeEach(() => {
  agent = simulated();
});

const sale = (invoiceNumber: string, amountBs = 1234.56, cardType: 'debito' | 'credito' = 'debito') =>
  sitef.sale({ amountBs, cardType, customerDoc: 'V-12.345.678', invoiceNumber });

describe('charges', () => {
  test('an approval carries what the journal keeps: reference, authorisation, last four, batch, nature, voucher', async () => {
    agent.pinpad.control('card 4111111111114321 credito');
    const result = await sale('100045', 1234.56, 'debito');
    expect(result).toMatchObject({
      approved: true, outcome: 'approved', message: 'Cobro aprobado.', code: '0', reference: '100001',
      cardLast4: '4321', cardBrand: 'VISA CREDITO', batch: '1', txType: 'COMPRA CREDITO', acquirerBank: 'PLATCO',
    });
    expect(result.authCode).toMatch(/^\d{6}$/);
    expect(result.voucher).toContain('MONTO Bs: 1.234,56');
    expect(await agent.ledger()).toMatchObject([{ invoiceNumber: '100045', amountBs: 1234.56, reference: '100001' }]);
  });

  test.each([
    { name: 'declined for funds', arm: { declined: 'NEGADA 116', codigo: '116' }, outcome: 'rejected', message: 'Fondos insuficientes en la cuenta del cliente.' },
    { name: 'an amount refused', arm: { declined: 'MONTO NO AUTORIZADO', codigo: '5173999' }, outcome: 'bad_request', message: 'El monto enviado al punto de venta no es válido.' },
    { name: 'an answer that is not JSON', arm: { notJson: true }, outcome: 'unknown', message: 'El punto de venta no informó el resultado del cobro.' },
  ])('$name: $outcome', async ({ arm, outcome, message }) => {
    await agent.armFault({ ...arm, times: 1 });
    expect(await sale('7')).toMatchObject({ approved: false, outcome, message });
  });

  test.each([
    { event: 'next cancel', outcome: 'cancelled', message: 'El cliente canceló la operación desde el pinpad. No se cobró nada.' },
    { event: 'next wrongpin', outcome: 'rejected', message: 'Clave incorrecta. Pida al cliente que la introduzca de nuevo.' },
  ])('the customer at the pin pad ($event): $outcome', async ({ event, outcome, message }) => {
    agent.pinpad.control(event);
    expect(await sale('7')).toMatchObject({ approved: false, outcome, message });
  });

  test('a dropped answer may have charged: "unknown", and the agent did charge', async () => {
    await agent.armFault({ drop: true, times: 1 });
    expect(await sale('8')).toMatchObject({ approved: false, outcome: 'unknown' });
    expect(await agent.ledger()).toHaveLength(1);
  });

  test('a pin pad the agent cannot reach is a terminal error, and so is an agent that is down', async () => {
    await agent.restartWithIni('/dev/pts/99999');
    expect(await sale('9')).toMatchObject({ outcome: 'terminal_error', detail: 'ERROR PINPAD' });
    expect(await sitef.checkTerminal()).toMatchObject({ connected: false });
    await agent.stopAgent();
    expect(await sale('9')).toMatchObject({
      outcome: 'terminal_error', message: 'No se pudo contactar el punto de venta (cobro). Revise que la API Merchant esté corriendo.',
    });
  });
});

describe('menu operations', () => {
  test('the communication test finds the agent active', async () => {
    expect(await sitef.checkTerminal()).toMatchObject({ connected: true, message: 'SiTef activo: el servicio responde.' });
  });

  test('a void of a charge is approved once; again, the charge is not found', async () => {
    const charged = await sale('10', 50);
    const voided = await sitef.voidSale!({ cardType: 'debito', reference: charged.reference!, amountBs: 50 });
    expect(voided).toMatchObject({ approved: true, outcome: 'approved' });
    expect(await sitef.voidSale!({ cardType: 'debito', reference: charged.reference!, amountBs: 50 })).toMatchObject({ approved: false, outcome: 'rejected' });
  });

  test('report and close give the batch totals the page reads; the other network is not registered', async () => {
    await agent.setTerminal({ lote: 12 });
    agent.pinpad.control('card 4111111111111111 credito');
    await sale('1', 1000);
    agent.pinpad.control('card 6010450012345678 debito');
    await sale('2', 250.5);
    const totals = { terminal: '12345678', batch: '12', creditBs: 1000, creditCount: 1, debitBs: 250.5, debitCount: 1, totalBs: 1250.5 };

    const report = await sitef.batchReport!('platco');
    expect(report).toMatchObject({ approved: true, message: 'Reporte del lote (Platco).', batch: '12', batchTotals: totals });
    expect(report.batchTotals?.verifierCode).toMatch(/^[0-9A-F]{6}$/);

    const closed = await sitef.closeBatch!('platco');
    expect(closed).toMatchObject({ approved: true, batch: '12', batchTotals: totals });
    expect(await sitef.closeBatch!('platco', true)).toMatchObject({ approved: false, outcome: 'rejected', message: 'No hay transacciones en el lote.' });
    expect(await sitef.batchReport!('consorcio')).toMatchObject({ approved: false, outcome: 'terminal_error' });
    expect((await agent.requests()).at(-2)?.body).toBe('{"opmenu":"5","doc":"FORZADO"}');
  });

  test('reprint: nothing at first, then the last voucher', async () => {
    expect(await sitef.reprint!()).toMatchObject({ approved: false, message: 'No hay ningún comprobante para reimprimir.' });
    const charged = await sale('1', 10);
    expect(await sitef.reprint!()).toMatchObject({ approved: true, message: 'Comprobante reimpreso.', voucher: charged.voucher });
  });
});
