import { describe, expect, test } from 'vitest';
import { decideVoidStep, methodsAVoidCannotReturn, voidRuleMessages, VOID_UNDECIDED, type VoidQueueState, type VoidServerState } from './void-step';

const queued: VoidQueueState = { enCola: 'pending', documentoFiscal: null, subidaIncierta: false };
const gone: VoidQueueState = { enCola: null, documentoFiscal: null, subidaIncierta: false };
const registrada = (venta: Partial<NonNullable<VoidServerState['venta']>> = {}): VoidServerState => ({
  estado: 'registrada', venta: { id: 's-9', ticketNumber: 42, status: 'finalized', conFactura: false, documentoFiscal: null, ...venta },
});

describe('decideVoidStep', () => {
  test.each<{ what: string; cola: VoidQueueState; servidor: VoidServerState | null; step: object }>([
    { what: 'a printed document refuses, even before the server is asked', cola: { ...queued, documentoFiscal: '00000031' }, servidor: registrada(),
      step: { paso: 'no-se-puede', motivo: voidRuleMessages.conFactura('00000031') } },
    { what: 'an upload in progress waits', cola: { ...queued, enCola: 'syncing' }, servidor: null, step: { paso: 'esperar', porque: 'subiendo' } },
    { what: 'queued, no server: discarded here', cola: queued, servidor: null, step: { paso: 'descartar-en-la-caja' } },
    { what: 'queued after a failed upload, no server: discarded here', cola: { ...queued, enCola: 'failed' }, servidor: null, step: { paso: 'descartar-en-la-caja' } },
    { what: 'queued with an uncertain upload, no server: refused', cola: { ...queued, subidaIncierta: true }, servidor: null,
      step: { paso: 'no-se-puede', motivo: voidRuleMessages.inciertaSinRed } },
    { what: 'uploaded, no server: refused', cola: gone, servidor: null, step: { paso: 'no-se-puede', motivo: voidRuleMessages.subidaSinRed } },
    { what: 'the server still receiving it waits', cola: queued, servidor: { estado: 'en-proceso' }, step: { paso: 'esperar', porque: 'recibiendo' } },
    { what: 'registered without invoice: voided on the server', cola: gone, servidor: registrada(),
      step: { paso: 'anular-en-el-servidor', ventaId: 's-9', ticketNumber: '42' } },
    { what: 'registered with an invoice: refused with its number', cola: gone, servidor: registrada({ conFactura: true, documentoFiscal: '00000077' }),
      step: { paso: 'no-se-puede', motivo: voidRuleMessages.conFactura('00000077') } },
    { what: 'registered with an invoice of unknown number: refused', cola: gone, servidor: registrada({ conFactura: true }),
      step: { paso: 'no-se-puede', motivo: voidRuleMessages.conFactura('') } },
    { what: 'registered and voided: refused', cola: gone, servidor: registrada({ status: 'voided' }), step: { paso: 'no-se-puede', motivo: voidRuleMessages.yaAnulada } },
    { what: 'registered without the sale in the answer: undecided', cola: gone, servidor: { estado: 'registrada', venta: null },
      step: { paso: 'no-se-puede', motivo: VOID_UNDECIDED } },
    { what: 'discarded on the server: discarded here', cola: queued, servidor: { estado: 'descartada' }, step: { paso: 'descartar-en-la-caja' } },
    { what: 'unknown to the server: discarded there first', cola: queued, servidor: { estado: 'desconocida' }, step: { paso: 'descartar' } },
  ])('$what', ({ cola, servidor, step }) => {
    expect(decideVoidStep(cola, servidor)).toEqual(step);
  });
});

test.each([
  { methods: ['EFECTIVO_BS', 'EFECTIVO_USD', 'EFECTIVO_EUR', 'CREDITO', 'CREDITO_FAVOR'], text: null },
  { methods: ['EFECTIVO_BS', 'TDD', 'TDD'], text: 'tarjeta de débito' },
  { methods: ['TDC', 'PAGO_MOVIL', 'CRIPTO'], text: 'tarjeta de crédito y Pago Móvil y CRIPTO' },
])('a void refuses the methods it cannot give back: $methods', ({ methods, text }) => {
  const refusal = methodsAVoidCannotReturn(methods);
  if (text === null) expect(refusal).toBeNull();
  else expect(refusal).toBe(`Esta venta se cobró con ${text}: anularla no le devuelve ese dinero al cliente. Emita su factura y haga la devolución, que reintegra por el mismo medio.`);
});
