// The validation form's rules: the first problem that applies, the +0.01 tolerance, the
// attempt's fingerprint and UUID, how a refusal reads, and which idle payments it offers.
import { describe, expect, test } from 'vitest';
import type { PaymentValidation } from './bank-services';
import {
  attemptOf, clientUuidFor, fingerprintOf, idleForForm, passesRemaining, refusalNotice, validationProblem, type ValidationFields,
} from './bank-validation-rules';

const mobile: ValidationFields = { reference: '12345678', phone: '04141234567', doc: '', bank: '0134 - Banesco', amount: '100,00' };
const transfer: ValidationFields = { ...mobile, phone: '', doc: 'V12345678' };

describe('validationProblem', () => {
  test.each([
    { name: 'short reference, mobile', servicio: 'pago_movil' as const, f: { ...mobile, reference: '1234567' }, want: 'La referencia son al menos los últimos 8 dígitos (hasta 12).' },
    { name: 'short reference, transfer', servicio: 'transferencia' as const, f: { ...transfer, reference: '' }, want: 'La referencia completa de la transferencia (de 8 a 12 dígitos).' },
    { name: 'bad phone', servicio: 'pago_movil' as const, f: { ...mobile, phone: '0414123' }, want: 'El teléfono de quien pagó son 11 dígitos: 04…' },
    { name: 'bad document', servicio: 'transferencia' as const, f: { ...transfer, doc: 'V12' }, want: 'La cédula o el RIF de quien pagó: letra y números.' },
    { name: 'no amount', servicio: 'pago_movil' as const, f: { ...mobile, amount: '0' }, want: 'Falta el monto en Bs.' },
    { name: 'a cent over is fine', servicio: 'pago_movil' as const, f: { ...mobile, amount: '100,01' }, want: null },
    { name: 'two cents over', servicio: 'pago_movil' as const, f: { ...mobile, amount: '100,02' }, want: 'Faltan Bs. 100,00: con este medio no se puede pagar de más.' },
    { name: 'a transfer needs no phone', servicio: 'transferencia' as const, f: transfer, want: null },
  ])('$name', ({ servicio, f, want }) => expect(validationProblem(servicio, f, 100)).toBe(want));

  test('without a known remainder any amount above 0 passes', () =>
    expect(validationProblem('pago_movil', { ...mobile, amount: '99999' }, null)).toBeNull());
});

test.each([
  { bs: 100.01, remaining: 100, passes: false },
  { bs: 100.02, remaining: 100, passes: true },
  { bs: 0.3, remaining: 0.29, passes: false },
  { bs: 5, remaining: null, passes: false },
])('$bs against $remaining passes: $passes', ({ bs, remaining, passes }) => expect(passesRemaining(bs, remaining)).toBe(passes));

describe('the attempt', () => {
  test('a mobile payment is bank code, amount, reference and phone; a transfer carries the document', () => {
    expect(attemptOf('pago_movil', mobile)).toEqual({ banco: '0134', monto: 100, referencia: '12345678', telefono: '04141234567' });
    expect(attemptOf('transferencia', transfer)).toEqual({ banco: '0134', monto: 100, referencia: '12345678', documento: 'V12345678' });
  });

  test('the same figures reuse the pending UUID; other figures take a new one', () => {
    const pending = { fingerprint: fingerprintOf(attemptOf('pago_movil', mobile)), clientUuid: 'uuid-1' };
    expect(clientUuidFor(fingerprintOf(attemptOf('pago_movil', { ...mobile })), pending, () => 'uuid-2')).toBe('uuid-1');
    expect(clientUuidFor(fingerprintOf(attemptOf('pago_movil', { ...mobile, amount: '99' })), pending, () => 'uuid-2')).toBe('uuid-2');
    expect(clientUuidFor('x', null, () => 'uuid-3')).toBe('uuid-3');
  });
});

const answer = (fields: Partial<PaymentValidation>): PaymentValidation => ({ id: 'v-1', ok: false, mensaje: 'No se encontró el pago.', ...fields });

test.each([
  { name: 'the bank silent, kept for a retry', v: { estado: 'sin_respuesta', mensaje: 'SiTef no respondió.' }, pending: true,
    want: { tone: 'warning', text: 'SiTef no respondió. Puede reintentar: no se consulta dos veces el mismo pago.' } },
  { name: 'with code and bank text', v: { codigo: '05', textoDelBanco: 'NO EXISTE' }, pending: false,
    want: { tone: 'error', text: 'No se encontró el pago. (SiTef: 05 · NO EXISTE)' } },
  { name: 'configuration is a warning', v: { veredicto: 'configuracion', textoDelBanco: 'CLAVE' }, pending: false,
    want: { tone: 'warning', text: 'No se encontró el pago. (SiTef: CLAVE)' } },
])('refusalNotice: $name', ({ v, pending, want }) => expect(refusalNotice(answer(v), pending)).toEqual(want));

test('idle payments offered: not used in this sale, by method, else by service', () => {
  const list = [
    answer({ id: 'a', metodo: 'PAGO_MOVIL', tipo: 'pago_movil' }),
    answer({ id: 'b', metodo: 'PAGO_MOVIL', tipo: 'pago_movil' }),
    answer({ id: 'c', metodo: 'PAGO_MOVIL_2', tipo: 'pago_movil' }),
    answer({ id: 'd', metodo: null, tipo: 'pago_movil' }),
    answer({ id: 'e', metodo: null, tipo: 'transferencia' }),
  ];
  expect(idleForForm(list, ['b'], 'PAGO_MOVIL', 'pago_movil').map((v) => v.id)).toEqual(['a', 'd']);
});
